#include "templates/effects/half_black_view.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "app/shell/window_manager.h"
#include "canvas/lab_demo_images.h"
#include "canvas/lab_item_view.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "editor/lab_size_rules.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/metadata.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/screen.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"
#include "templates/effects/effects_photo_support.h"
#include "toolkit/filter_helper.h"
#include "toolkit/image_category.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

constexpr double kPhotoSide = 2000;   // the shown (and exported) picture, aspect fill

double currentScreenScale() {
    const double s = ui::Screen::main().scale();
    return s > 0 ? s : 1;
}

std::vector<gfx::Color> maskColors(const HalfBlackMask& mask) {
    std::vector<gfx::Color> colors;
    for (double a : mask.alphas) colors.push_back(gfx::Color::displayP3(0, 0, 0, a));
    return colors;
}

std::shared_ptr<ui::GradientLayer> makeMaskLayer(const HalfBlackMask& mask, const gfx::Rect& bounds, double scale) {
    auto layer = ui::GradientLayer::make();
    layer->setContentsScale(scale);
    layer->setColors(maskColors(mask));
    layer->setLocations(mask.locations);
    layer->setStartPoint({0, 0});
    layer->setEndPoint(mask.endPoint);
    layer->setFrame(bounds);
    return layer;
}

gfx::Rect scaled(const gfx::Rect& r, double k) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }

// The library photo's own properties (none for a picture, or when its data cannot be read).
std::optional<base::Value> ownMetadata(const LabNode& node) {
    if (!node.asset()) return std::nullopt;
    std::optional<base::Value> info;
    ImageManager::sharedInstance().getOriginalFromAsset(
        *node.asset(), /*synchronous=*/true, [&info](const base::Value::Data& data, const std::string&, const base::Value&) {
            if (data.empty()) return;
            base::Value properties = gfx::readProperties(data);
            if (const auto* d = properties.dictionary(); d && !d->empty()) info = std::move(properties);
        });
    return info;
}

}  // namespace

// --- Settings ------------------------------------------------------------------------------------------

std::int64_t HalfBlackView::blackPosition() const {
    const auto* s = settings().as<HalfBlackSettings>();
    return s ? s->blackPosition : 0;
}

double HalfBlackView::blackRatio() const {
    const auto* s = settings().as<HalfBlackSettings>();
    return s ? s->blackRatio : 0.5;
}

std::int64_t HalfBlackView::filterType() const {
    const auto* s = settings().as<HalfBlackSettings>();
    return s ? s->filterType : 6;
}

void HalfBlackView::setBlackPosition(std::int64_t position) {
    if (position == blackPosition()) return;
    editSettings<HalfBlackSettings>([position](HalfBlackSettings& s) { s.blackPosition = position; });
    updateBlackView();
}

void HalfBlackView::setBlackRatio(double ratio) {
    if (!std::isfinite(ratio)) return;
    mutableSettingsAs<HalfBlackSettings>().blackRatio = ratio;
    updateBlackView();
}

void HalfBlackView::setFilterType(std::int64_t type) {
    if (type == filterType()) return;
    blackImage = nullptr;
    if (blackImgView) blackImgView->setImage(nullptr);
    editSettings<HalfBlackSettings>([type](HalfBlackSettings& s) { s.filterType = type; });
    loadBlackImage();
}

// --- Geometry ------------------------------------------------------------------------------------------

gfx::Rect HalfBlackView::panelFrame(std::int64_t position, double r, gfx::Size size) {
    const double W = size.width, H = size.height;
    switch (position) {
    case 1: return {0, 0, W * r, H};
    case 2: return {W * (1 - r), 0, W * r, H};
    case 3: return {0, H * (1 - r), W, H * r};
    default: return {0, 0, W, H * r};
    }
}

HalfBlackMask HalfBlackView::panelMask(std::int64_t position) {
    // The fade is the 15 % of the panel next to the unfiltered photo.
    const double edge = double(0.85f), inner = double(0.15f);
    switch (position) {
    case 1: return {{1, 1, 0}, {0, edge, 1}, {1, 0}};
    case 2: return {{0, 1, 1}, {0, inner, 1}, {1, 0}};
    case 3: return {{0, 1, 1}, {0, inner, 1}, {0, 1}};
    default: return {{1, 1, 0}, {0, edge, 1}, {0, 1}};
    }
}

// --- Building ------------------------------------------------------------------------------------------

void HalfBlackView::initView() {
    blackImage = nullptr;
    ++filterGeneration_;
    ++loadGeneration_;
    filterPending_ = false;
    LabBaseView::initView();
    auto& s = mutableSettingsAs<HalfBlackSettings>();
    s.canvasRatio = 1;
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.allowItemRatio = true;
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    s.blackRatio = 0.5;
    s.filterType = 6;
    s.blackPosition = initialPosition_;
    setBackgroundColor(s.canvasColorArray.front());

    auto node = LabNode::make();
    if (thumb()) {
        node->setupWithPhoto(labDemoImage(7), 1);
    } else {
        node->reloadWithTargetRatio(-1);
    }
    nodeArray = {node};

    if (srcImgView) srcImgView->removeFromSuperview();
    srcImgView = ui::make<ui::ImageView>(gfx::Rect{});
    srcImgView->setBackgroundColor(gfx::Color::displayP3(1, 1, 1, 1));
    srcImgView->setContentMode(ui::ContentMode::ScaleAspectFill);
    srcImgView->setUserInteractionEnabled(true);
    srcImgView->setMultipleTouchEnabled(true);
    addSubview(srcImgView);

    blackView = ui::make<ui::View>(gfx::Rect{});
    blackView->setClipsToBounds(true);
    blackView->setBackgroundColor(gfx::Color::displayP3(0.2, 0.2, 0.2, 1));
    blackView->layer()->setBorderColor(gfx::Color::displayP3(4 / 255.0, 178 / 255.0, 106 / 255.0, 1));
    blackView->layer()->setBorderWidth(0);
    blackView->setUserInteractionEnabled(true);
    blackView->setMultipleTouchEnabled(true);
    srcImgView->addSubview(blackView);
    blackImgView = ui::make<ui::ImageView>(gfx::Rect{});
    blackImgView->setContentMode(ui::ContentMode::ScaleAspectFill);
    blackView->addSubview(blackImgView);

    auto weak = weakSelf<HalfBlackView>();
    blackPanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->blackPanAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    blackView->addGestureRecognizer(blackPanGesture);
    srcPinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->srcPinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
    });
    srcImgView->addGestureRecognizer(srcPinchGesture);
    srcPanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->srcPanAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    srcImgView->addGestureRecognizer(srcPanGesture);
    // A tap on the photo does nothing (it keeps taps from reaching the canvas).
    srcTapGesture = std::make_shared<ui::TapGestureRecognizer>([](ui::GestureRecognizer&) {});
    srcImgView->addGestureRecognizer(srcTapGesture);

    const HalfBlackMask mask = panelMask(s.blackPosition);
    blackMaskLayer = makeMaskLayer(mask, {}, currentScreenScale());
    blackView->layer()->setMask(blackMaskLayer);
    // A thumbnail shows its demo photo from the start; the catalogue loads it again after its
    // layout.
    if (thumb()) reloadDataAtIndex(-1);
}

void HalfBlackView::enableSubviews(bool enable) {
    LabBaseView::enableSubviews(enable);
    if (!srcImgView) return;
    srcImgView->setUserInteractionEnabled(enable);
    srcImgView->setMultipleTouchEnabled(enable);
}

gfx::Size HalfBlackView::canvasSizeForWidth(double width, double maxHeight) const {
    size_rules::Input in = labSizeInput(*this, width, maxHeight, width);
    return size_rules::photoRatio(in).size();
}

// --- Layout --------------------------------------------------------------------------------------------

void HalfBlackView::setupViews() {
    LabBaseView::setupViews();
    if (!srcImgView || forbidLayoutSubviews) return;
    // A look restored by undo makes its copy again.
    if (blackImage && blackImageType_ != filterType()) {
        blackImage = nullptr;
        if (blackImgView) blackImgView->setImage(nullptr);
        loadBlackImage();
    }
    if (!nodeArray.empty()) srcImgView->setFrame(nodeArray.front()->frameWithWidth(bounds().width()));
    updateBlackView();
}

void HalfBlackView::updateBlackView() {
    if (!srcImgView || !blackView || !blackImgView) return;
    const gfx::Size photo = srcImgView->bounds().size;
    const std::int64_t position = blackPosition();
    const gfx::Rect panel = panelFrame(position, blackRatio(), photo);
    blackView->setFrame(panel);
    const HalfBlackMask mask = panelMask(position);
    if (blackMaskLayer) {
        blackMaskLayer->setColors(maskColors(mask));
        blackMaskLayer->setLocations(mask.locations);
        blackMaskLayer->setStartPoint({0, 0});
        blackMaskLayer->setEndPoint(mask.endPoint);
        blackMaskLayer->setFrame({0, 0, panel.width(), panel.height()});
    }
    blackImgView->setFrame({-panel.x(), -panel.y(), photo.width, photo.height});
}

// --- Gestures ------------------------------------------------------------------------------------------

void HalfBlackView::blackPanAction(ui::PanGestureRecognizer& gesture) {
    const auto state = gesture.state();
    if (state == ui::GestureRecognizerState::Began) {
        blackView->layer()->setBorderWidth(2);
    } else if (state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Failed) {
        blackView->layer()->setBorderWidth(0);
    } else {
        const gfx::Point t = gesture.translationInView(blackView.get());
        const gfx::Size photo = srcImgView->bounds().size;
        const double W = photo.width, H = photo.height, r = blackRatio();
        double next = r;
        switch (blackPosition()) {
        case 1: next = W > 0 ? (t.x + W * r) / W : r; break;
        case 2: next = W > 0 ? (W * r - t.x) / W : r; break;
        case 3: next = H > 0 ? (H * r - t.y) / H : r; break;
        default: next = H > 0 ? (t.y + H * r) / H : r; break;
        }
        gesture.setTranslation({0, 0}, blackView.get());
        if (std::isfinite(next)) mutableSettingsAs<HalfBlackSettings>().blackRatio = next;
    }
    updateBlackView();
}

void HalfBlackView::srcPinchAction(ui::PinchGestureRecognizer& gesture) {
    const auto state = gesture.state();
    if (state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed) {
        forbidLayoutSubviews = true;
        const gfx::Rect b = srcImgView->bounds();
        const gfx::Point center = srcImgView->center();
        srcImgView->setBounds({b.origin, pinchedCoverSize(b.size, gesture.scale(), bounds().size)});
        srcImgView->setCenter(center);
        gesture.setScale(1);
    } else {
        finishPinch();
    }
    updateBlackView();
}

void HalfBlackView::srcPanAction(ui::PanGestureRecognizer& gesture) {
    if (gesture.state() == ui::GestureRecognizerState::Began) {
        forbidLayoutSubviews = true;
        return;
    }
    if (panPictureStep(gesture, *srcImgView)) adjustImageView();
}

void HalfBlackView::finishPinch() {
    const gfx::Rect f = srcImgView ? srcImgView->frame() : gfx::Rect{};
    if (f.width() == 0 || f.height() == 0) {
        forbidLayoutSubviews = false;
        return;
    }
    adjustImageView();
}

void HalfBlackView::adjustImageView() {
    if (!srcImgView) return;
    const gfx::Rect f = srcImgView->frame();
    const std::optional<gfx::Point> settled = coverSettledOrigin(f, bounds().size);
    if (!settled) {
        writeNode();
        return;
    }
    const double nx = settled->x, ny = settled->y, w = f.width(), h = f.height();
    auto picture = srcImgView;
    auto weak = weakSelf<HalfBlackView>();
    ui::animate(
        0.3, 0, ui::AnimationOptions::CurveEaseOut, [picture, nx, ny, w, h] { picture->setCenter({nx + w / 2, ny + h / 2}); },
        [weak](bool) {
            if (auto self = weak.lock()) self->writeNode();
        });
}

void HalfBlackView::writeNode() {
    forbidLayoutSubviews = false;
    if (nodeArray.empty() || !srcImgView) return;
    const gfx::Rect f = srcImgView->frame();
    if (f.width() <= 0 || f.height() <= 0) return;
    LabNode& node = *nodeArray.front();
    const gfx::Size canvas = bounds().size;
    node.xRatio = f.x() / f.width();
    node.yRatio = f.y() / f.height();
    node.widthRatio = canvas.width / f.width();
    node.heightRatio = canvas.height / f.height();
}

// --- Photo and filter ----------------------------------------------------------------------------------

void HalfBlackView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    blackImage = nullptr;
    ++filterGeneration_;
    filterPending_ = false;
    if (!allowLoadImage || nodeArray.empty() || !srcImgView) return;
    const LabNodePtr node = nodeArray.front();
    const std::uint64_t generation = ++loadGeneration_;
    if (node->asset()) {
        auto weak = weakSelf<HalfBlackView>();
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *node->asset(), {kPhotoSide, kPhotoSide}, false,
            [weak, generation](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                base::DispatchQueue::main().async([weak, generation, image] {
                    auto self = weak.lock();
                    if (!self || !image || self->loadGeneration_ != generation) return;
                    self->showPhoto(image);
                });
            });
    } else if (node->image()) {
        showPhoto(node->image());
    } else {
        srcImage = nullptr;
        srcImgView->setImage(nullptr);
        blackImgView->setImage(nullptr);
    }
}

void HalfBlackView::showPhoto(const gfx::ImagePtr& image) {
    srcImage = image;
    srcImgView->setImage(image);
    blackImage = nullptr;
    blackImgView->setImage(nullptr);
    loadBlackImage();
}

void HalfBlackView::loadBlackImage() {
    if (!srcImage || blackImage) return;
    const std::uint64_t generation = ++filterGeneration_;
    filterPending_ = true;
    ++filterRuns_;
    WindowManager::sharedInstance().showLoadingView();
    const gfx::ImagePtr source = srcImage;
    const std::int64_t type = filterType();
    auto weak = weakSelf<HalfBlackView>();
    base::DispatchQueue::global().async([weak, source, type, generation] {
        gfx::ImagePtr filtered = FilterHelper::filterImageWithType(type, source);
        base::DispatchQueue::main().async([weak, filtered, type, generation] {
            auto self = weak.lock();
            if (!self) {
                WindowManager::sharedInstance().hideLoadingView();
                return;
            }
            // A result for an earlier photo or look is dropped; the overlay stays while a newer
            // run is still going.
            if (self->filterGeneration_ != generation) {
                if (!self->filterPending_) WindowManager::sharedInstance().hideLoadingView();
                return;
            }
            self->filterPending_ = false;
            self->blackImage = filtered;
            self->blackImageType_ = type;
            if (self->blackImgView) self->blackImgView->setImage(filtered);
            WindowManager::sharedInstance().hideLoadingView();
        });
    });
}

// --- Export --------------------------------------------------------------------------------------------

gfx::Size HalfBlackView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    auto& state = static_cast<HalfBlackExportState&>(preparingState());
    state.pixelSize = size;
    if (srcImgView) state.srcImgRect = srcImgView->frame();
    if (blackView) state.blackMaskRect = blackView->frame();
    if (blackImgView) state.blackImgRect = blackImgView->frame();
    state.srcImage = srcImage;
    state.blackImage = blackImage;
    state.mask = panelMask(blackPosition());
    state.screenScale = currentScreenScale();
    if (!nodeArray.empty()) {
        const LabNode& node = *nodeArray.front();
        state.photoExpected = node.asset().has_value() || node.image() != nullptr;
    }
    return size;
}

namespace {

// The pictures the export draws: the photo as the canvas shows it (fetched as the canvas would
// have shown it when it has not yet) and its filtered copy (made here when the canvas has none).
struct HalfBlackPictures {
    gfx::ImagePtr shown, filtered;
};

HalfBlackPictures halfBlackPictures(HalfBlackExportState& state, bool filterWhole = true) {
    HalfBlackPictures p{state.srcImage, state.blackImage};
    if (!p.shown && state.photoExpected && !state.nodeArray.empty()) {
        bool missing = false;
        p.shown = LabSlotScreenshot::fetchPhoto(*state.nodeArray.front(), {kPhotoSide, kPhotoSide}, &missing);
    }
    if (p.shown && !p.filtered && filterWhole) {
        const auto* s = state.settingsAs<HalfBlackSettings>();
        p.filtered = FilterHelper::filterImageWithType(s ? s->filterType : 6, p.shown);
    }
    state.missingPhotoCount = state.photoExpected && !p.shown ? 1 : 0;
    return p;
}

// Looks that change each pixel by its own colour alone: a part of the photo filtered on its own
// comes out as that part of the whole photo filtered.
bool pointwiseLook(std::int64_t type) { return type == 2 || type == 3 || type == 4 || type == 6 || type == 11; }

// The export's layer tree: (W / scale) x (H / scale) points; one tree per thread that draws it.
// `piece`, when given, is a filtered part of the photo drawn in place of the whole filtered copy
// (its frame in the filtered layer's space).
std::shared_ptr<ui::Layer> halfBlackRoot(const HalfBlackExportState& state, const HalfBlackPictures& p, double minWidth,
                                         const PhotoPart* piece = nullptr) {
    const double scale = state.screenScale > 0 ? state.screenScale : 1;
    const gfx::Size px = state.pixelSize;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    // Root points per canvas point: the root is (W / scale) x (H / scale) points.
    const double k = shorter > 0 ? minWidth / shorter / scale : 1;

    auto root = ui::Layer::make();
    root->setContentsScale(scale);
    root->setBounds({0, 0, px.width / scale, px.height / scale});
    root->setMasksToBounds(true);

    auto photo = ui::Layer::make();
    photo->setContentsScale(scale);
    photo->setFrame(scaled(state.srcImgRect, k));
    if (p.shown) photo->setContents(p.shown);
    root->addSublayer(photo);

    auto panel = ui::Layer::make();
    panel->setContentsScale(scale);
    panel->setFrame(scaled(state.blackMaskRect, k));
    panel->setMasksToBounds(true);
    photo->addSublayer(panel);

    auto filtered = ui::Layer::make();
    filtered->setContentsScale(scale);
    filtered->setFrame(scaled(state.blackImgRect, k));
    if (p.filtered) filtered->setContents(p.filtered);
    if (piece && piece->picture) {
        auto part = ui::Layer::make();
        part->setContentsScale(scale);
        part->setFrame(piece->frame);
        part->setContents(piece->picture);
        filtered->addSublayer(part);
    }
    panel->addSublayer(filtered);

    panel->setMask(makeMaskLayer(state.mask, {0, 0, panel->bounds().width(), panel->bounds().height()}, scale));
    return root;
}

}  // namespace

gfx::ImagePtr HalfBlackView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<HalfBlackExportState>(exportState());
    if (!state) return nullptr;
    state->imageInfo = state->nodeArray.empty() ? std::nullopt : ownMetadata(*state->nodeArray.front());
    const HalfBlackPictures pictures = halfBlackPictures(*state);
    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    gfx::ImagePtr out = PublicFunction::screenshotWithLayer(halfBlackRoot(*state, pictures, minWidth), scale);
    state->bgGradientImg = nullptr;
    return out;
}

std::vector<std::uint8_t> HalfBlackView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<HalfBlackExportState>(exportState());
    if (!state) return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    const gfx::Size px = state->pixelSize;
    const double scale = state->screenScale > 0 ? state->screenScale : 1;
    const double shorter = std::min(state->viewSize.width, state->viewSize.height);
    const double k = shorter > 0 ? minWidth / shorter / scale : 1;
    const gfx::Rect photo = scaled(state->srcImgRect, k);
    // Drawn in strips only where the photo covers the whole picture (nothing shows through).
    const gfx::Rect all{0, 0, px.width / scale, px.height / scale};
    constexpr double kSlack = 1e-6;
    if (!(px.width >= 1 && px.height >= 1) || !(photo.minX() <= kSlack && photo.minY() <= kSlack &&
                                                 photo.maxX() >= all.maxX() - kSlack && photo.maxY() >= all.maxY() - kSlack))
        return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    std::optional<base::Value> info;
    std::thread metadata([&] { info = state->nodeArray.empty() ? std::nullopt : ownMetadata(*state->nodeArray.front()); });
    const auto* settings = state->settingsAs<HalfBlackSettings>();
    const std::int64_t look = settings ? settings->filterType : 6;
    // Without the canvas's filtered copy, a look that works pixel by pixel is applied to the
    // panel's rows piece by piece as the strips draw them, not to the whole photo at once.
    const bool inPieces = !state->blackImage && pointwiseLook(look);
    HalfBlackPictures pictures = halfBlackPictures(*state, !inPieces);
    std::vector<std::uint8_t> bytes;
    const gfx::ImagePtr shown = pictures.shown;
    const bool piecewise = inPieces && shown && !shown->hasAlpha() && shown->orientation() == gfx::Orientation::Up;
    // A picture this way does not take: the whole filtered copy after all.
    if (inPieces && shown && !piecewise) pictures.filtered = FilterHelper::filterImageWithType(look, shown);
    if (piecewise) {
        // The filtered layer spans the photo's frame; its rows [top, bottom) inside the panel, in
        // the shown picture's pixels, with a few more around for the drawing's filter.
        const gfx::Rect panel = scaled(state->blackMaskRect, k).offsetBy(photo.x(), photo.y());
        const gfx::Rect layer = scaled(state->blackImgRect, k);
        const gfx::Rect span = layer.offsetBy(panel.x(), panel.y());
        const double iw = shown->bitmapWidth(), ih = shown->bitmapHeight();
        constexpr double kMargin = 4;
        // Four pieces at once: each holds a band of the whole width and its part of the panel.
        constexpr BandedPhotoPieces kPieces{128, 4};
        const auto partFor = [&](double top, double bottom, bool) {
            PhotoPart part;
            part.hidden = true;
            const gfx::Rect rows = panel.intersection({panel.x(), top, panel.width(), bottom - top});
            if (rows.isNull() || rows.isEmpty() || !(span.width() > 0 && span.height() > 0)) return part;
            const double x0 = std::max(0.0, std::floor((rows.minX() - span.x()) * iw / span.width()) - kMargin);
            const double x1 = std::min(iw, std::ceil((rows.maxX() - span.x()) * iw / span.width()) + kMargin);
            const double y0 = std::max(0.0, std::floor((rows.minY() - span.y()) * ih / span.height()) - kMargin);
            const double y1 = std::min(ih, std::ceil((rows.maxY() - span.y()) * ih / span.height()) + kMargin);
            if (!(x1 > x0 && y1 > y0)) return part;
            gfx::ImagePtr crop = shown->cropped({x0, y0, x1 - x0, y1 - y0});
            part.picture = crop ? FilterHelper::filterImageWithType(look, crop) : nullptr;
            part.frame = {x0 * layer.width() / iw, y0 * layer.height() / ih, (x1 - x0) * layer.width() / iw,
                          (y1 - y0) * layer.height() / ih};
            return part;
        };
        bool lost = false;
        bytes = bandedPhotoJPEG(partFor, [&](const PhotoPart& part) { return halfBlackRoot(*state, pictures, minWidth, &part); },
                                int(px.width), int(px.height), scale, quality, &lost, error, nullptr, kPieces);
    } else if (pictures.shown && !pictures.shown->hasAlpha()) {
        // Strips drawn and encoded at once, band by band: the whole picture is never in memory.
        bytes = effects::bandedLayerJPEG([&] { return halfBlackRoot(*state, pictures, minWidth); }, int(px.width),
                                         int(px.height), scale, quality, error);
    } else {
        gfx::ImagePtr out = PublicFunction::screenshotWithLayer(halfBlackRoot(*state, pictures, minWidth), scale);
        if (out && out->pixelSize() != px) out = ImageCategory::resizedImage(out, px, gfx::InterpolationQuality::High);
        bytes = out ? gfx::encodeJPEG(*out, quality) : std::vector<std::uint8_t>{};
        if (bytes.empty() && error) *error = "the export could not be drawn or encoded";
    }
    metadata.join();
    state->imageInfo = std::move(info);
    state->bgGradientImg = nullptr;
    return bytes;
}

// --- Registration --------------------------------------------------------------------------------------

void HalfBlackView::registerLabs() {
    // The editor makes it with the panel on top.
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<HalfBlackView>(gfx::Rect{}, thumb, 0));
    });

    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "halfBlackView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<HalfBlackView>(gfx::Rect{}, false, 0));
    };
    // The photo's ratio at the editor's width, capped at its height limit.
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return size_rules::photoRatio(labSizeInput(view, context)).size();
    };
    setup.hooks.panel.filterType = [](const LabBaseView& view) -> std::int64_t {
        const auto* half = dynamic_cast<const HalfBlackView*>(&view);
        return half ? half->filterType() : 6;
    };
    setup.hooks.panel.setFilterType = [](LabBaseView& view, std::int64_t type) {
        if (auto* half = dynamic_cast<HalfBlackView*>(&view)) half->setFilterType(type);
    };
    // The side strip: picture i puts the panel on side i.
    setup.hooks.panel.applyVariant = [](LabBaseView& view, long i) {
        if (auto* half = dynamic_cast<HalfBlackView*>(&view)) half->setBlackPosition(i);
        return false;
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
