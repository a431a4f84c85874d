#include "templates/effects/half_black_view.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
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
#include "platform/photos/image_manager.h"
#include "platform/photos/rendition.h"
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
// (its frame in the filtered layer's space), and `shownPiece` likewise a part of the shown picture
// (in the photo layer's space). Without `maskedPanel`, the panel is drawn without its mask: for
// rows where the mask is opaque throughout and the filtered copy covers the panel, which come out
// the same.
std::shared_ptr<ui::Layer> halfBlackRoot(const HalfBlackExportState& state, const HalfBlackPictures& p, double minWidth,
                                         const PhotoPart* piece = nullptr, const PhotoPart* shownPiece = nullptr,
                                         bool maskedPanel = true) {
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
    if (shownPiece && shownPiece->picture) {
        auto part = ui::Layer::make();
        part->setContentsScale(scale);
        part->setFrame(shownPiece->frame);
        part->setContents(shownPiece->picture);
        photo->addSublayer(part);
    }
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

    if (maskedPanel)
        panel->setMask(makeMaskLayer(state.mask, {0, 0, panel->bounds().width(), panel->bounds().height()}, scale));
    return root;
}

// --- The shown picture read from the photo's file, run by run ---------------------------------------

// The picture the canvas shows of a library photo (fetchPhoto's: the original averaged down to the
// fetch size), made from the file's rows as the pieces of an export take them instead of whole
// before the drawing starts. A JPEG without restart markers decodes on one thread; here a few
// readers decode it at once, each a run of the rows on a thread of its own (a reader below the
// first passes over the rows above its run without decoding them), and the pieces draw the rows as
// they come. A reader keeps at most a quarter of the picture (or a few pieces' rows) decoded beyond
// the rows every piece still to come needs; the rows above those are let go, so that the whole
// picture is never in memory at once.
class ShownRows {
public:
    static constexpr int kChunkRows = 16;

    // The size of the picture fetchPhoto delivers at `drawnPixels` where these readers can make it
    // (it is the original's, averaged down); empty where they cannot: no library photo, a photo
    // that one of the library's renditions covers, or one fetched at its own size.
    static gfx::Size size(const LabNode& node, gfx::Size drawnPixels) {
        if (!node.asset() || node.asset()->mediaType == photos::MediaType::Video) return {};
        const photos::Asset& asset = *node.asset();
        // fetchPhoto's request: the drawn pixels over the crop's fractions, aspect fill.
        const double wr = node.widthRatio > 0 ? node.widthRatio : 1, hr = node.heightRatio > 0 ? node.heightRatio : 1;
        const gfx::Size target{std::max(1.0, std::ceil(drawnPixels.width / wr)), std::max(1.0, std::ceil(drawnPixels.height / hr))};
        const gfx::Size source{double(asset.pixelWidth), double(asset.pixelHeight)};
        const gfx::Size out = photos::imageResultSize(source, target, photos::ImageContentMode::AspectFill);
        if (out.isEmpty() || out == source || photos::renditionSideCovering(source, out) > 0) return {};
        return out;
    }

    // Starts `runs` readers. nullptr where fetchPhoto would not deliver exactly these rows: where
    // size() is empty, no JPEG stored upright that the row reader takes, or a file whose size is not
    // the indexed one.
    static std::unique_ptr<ShownRows> open(const LabNode& node, gfx::Size drawnPixels, int runs) {
        const gfx::Size out = size(node, drawnPixels);
        if (out.isEmpty()) return nullptr;
        std::unique_ptr<ShownRows> self(new ShownRows);
        self->bytes_ = photoFileBytes(node);
        if (self->bytes_.empty() || gfx::sniffFormat(self->bytes_) != gfx::ImageFormat::JPEG) return nullptr;
        self->longest_ = int(std::max(out.width, out.height));
        std::string why;
        auto first = gfx::JPEGThumbnailRows::open(self->bytes_.data(), self->bytes_.size(), self->longest_, &why);
        if (!first || first->width() != int(out.width) || first->height() != int(out.height)) return nullptr;
        self->width_ = first->width();
        self->height_ = first->height();
        self->space_ = first->colorSpace();
        self->cap_ = std::max(64, self->height_ / 4);
        runs = std::clamp(runs, 1, std::max(1, self->height_ / 256));
        self->runs_.resize(std::size_t(runs));
        for (int r = 0; r < runs; ++r) {
            Run& run = self->runs_[std::size_t(r)];
            run.begin = int(std::lround(double(self->height_) * r / runs));
            run.end = int(std::lround(double(self->height_) * (r + 1) / runs));
            run.decoded = run.begin;
        }
        self->runs_.front().reader = std::move(first);
        for (Run& run : self->runs_) run.thread = std::thread([raw = self.get(), &run] { raw->decode(run); });
        return self;
    }

    ~ShownRows() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        changed_.notify_all();
        for (Run& run : runs_)
            if (run.thread.joinable()) run.thread.join();
    }

    int width() const { return width_; }
    int height() const { return height_; }

    // The rows [y0, y1) of the picture, every column, as the whole picture has them; blocks until
    // they are decoded. Rows let go already are decoded again on this thread. nullptr when the
    // file breaks off or cannot be read (failed() then tells).
    gfx::ImagePtr rows(int y0, int y1) {
        y0 = std::clamp(y0, 0, height_);
        y1 = std::clamp(y1, y0, height_);
        if (y1 <= y0) return nullptr;
        gfx::BitmapPtr out = gfx::Bitmap::createUninitialized(width_, y1 - y0, gfx::AlphaInfo::NoneSkipFirst, space_);
        if (!out) return fail();
        std::vector<std::pair<gfx::ConstBitmapPtr, int>> chunks;   // and their first rows
        {
            std::unique_lock lock(m_);
            for (Run& run : runs_) {
                if (run.end <= y0 || run.begin >= y1) continue;
                const int need = std::min(y1, run.end);
                changed_.wait(lock, [&] { return failed_ || stop_ || run.decoded >= need; });
                if (failed_ || stop_) return nullptr;
                const int c0 = (std::max(y0, run.begin) - run.begin) / kChunkRows, c1 = (need - 1 - run.begin) / kChunkRows;
                for (int c = c0; c <= c1; ++c) {
                    const gfx::ConstBitmapPtr& chunk = run.chunks[std::size_t(c)];
                    if (!chunk) {
                        lock.unlock();
                        return decodeAlone(out, y0);
                    }
                    chunks.emplace_back(chunk, run.begin + c * kChunkRows);
                }
            }
        }
        for (const auto& [chunk, top] : chunks) {
            const int a = std::max(y0, top), b = std::min(y1, top + chunk->height());
            std::memcpy(out->row(a - y0), chunk->row(a - top), std::size_t(b - a) * out->bytesPerRow());
        }
        return gfx::Image::make(std::move(out), 1.0);
    }

    // No piece still to come reads a row above `y`.
    void release(int y) {
        {
            std::lock_guard lock(m_);
            if (y <= low_) return;
            low_ = y;
            for (Run& run : runs_)
                for (std::size_t c = 0; c < run.chunks.size(); ++c)
                    if (run.begin + int(c + 1) * kChunkRows <= low_) run.chunks[c].reset();
        }
        changed_.notify_all();
    }

    bool failed() const {
        std::lock_guard lock(m_);
        return failed_;
    }

    // Lets each reader keep at least `rows` rows decoded beyond those let go: more than the rows
    // of the lowest piece still waiting, so that it never waits for a reader that waits for it.
    void keepAhead(int rows) {
        {
            std::lock_guard lock(m_);
            cap_ = std::max(cap_, rows);
        }
        changed_.notify_all();
    }

private:
    struct Run {
        int begin = 0, end = 0;   // the run's rows
        int decoded = 0;          // rows [begin, decoded) are decoded
        std::unique_ptr<gfx::JPEGThumbnailRows> reader;
        std::vector<gfx::ConstBitmapPtr> chunks;   // kChunkRows rows each from begin; null once let go
        std::thread thread;
    };

    ShownRows() = default;

    gfx::ImagePtr fail() {
        {
            std::lock_guard lock(m_);
            failed_ = true;
        }
        changed_.notify_all();
        return nullptr;
    }

    // The reader of one run, on its own thread.
    void decode(Run& run) {
        std::string why;
        std::unique_ptr<gfx::JPEGThumbnailRows> reader = std::move(run.reader);
        if (!reader) reader = gfx::JPEGThumbnailRows::open(bytes_.data(), bytes_.size(), longest_, &why);
        if (!reader || reader->width() != width_ || reader->height() != height_ ||
            !reader->start(0, run.begin, width_, run.end - run.begin, nullptr, &why)) {
            fail();
            return;
        }
        for (int y = run.begin; y < run.end;) {
            {
                std::unique_lock lock(m_);
                changed_.wait(lock, [&] { return stop_ || failed_ || y - std::max(run.begin, low_) < cap_; });
                if (stop_ || failed_) return;
            }
            const int n = std::min(kChunkRows, run.end - y);
            gfx::BitmapPtr chunk = gfx::Bitmap::createUninitialized(width_, n, gfx::AlphaInfo::NoneSkipFirst, space_);
            if (!chunk || reader->read(chunk->data(), chunk->bytesPerRow(), n, &why) != n) {
                fail();
                return;
            }
            y += n;
            {
                std::lock_guard lock(m_);
                run.chunks.push_back(std::move(chunk));
                run.decoded = y;
            }
            changed_.notify_all();
        }
    }

    // Rows let go already, read again by a reader of their own into `out` (from row y0).
    gfx::ImagePtr decodeAlone(const gfx::BitmapPtr& out, int y0) {
        std::string why;
        auto reader = gfx::JPEGThumbnailRows::open(bytes_.data(), bytes_.size(), longest_, &why);
        const int rows = out->height();
        if (!reader || reader->width() != width_ || reader->height() != height_ ||
            !reader->start(0, y0, width_, rows, nullptr, &why) || reader->read(out->data(), out->bytesPerRow(), rows, &why) != rows)
            return fail();
        return gfx::Image::make(out, 1.0);
    }

    base::Value::Data bytes_;
    int longest_ = 0, width_ = 0, height_ = 0, cap_ = 0;
    gfx::ColorSpacePtr space_;
    std::vector<Run> runs_;
    mutable std::mutex m_;
    std::condition_variable changed_;
    int low_ = 0;   // rows above it are let go
    bool failed_ = false, stop_ = false;
};

// How far down the export the pieces taken so far reach without a gap. The pieces come top to
// bottom, each overlapping the one above it, but the threads that draw them may take them a
// little out of order.
class TakenRows {
public:
    int take(int first, int end) {
        auto [it, added] = pending_.emplace(first, end);
        if (!added) it->second = std::max(it->second, end);
        for (auto p = pending_.begin(); p != pending_.end() && p->first <= reach_; p = pending_.erase(p))
            reach_ = std::max(reach_, p->second);
        return reach_;
    }

private:
    std::map<int, int> pending_;   // first row -> end row of pieces below a gap
    int reach_ = 0;
};

// Readers of the shown picture's rows at once, and pieces of the export drawn at once.
constexpr int kShownRuns = 2;
constexpr BandedPhotoPieces kStreamedPieces{128, 7};

// The rows of the panel (root points) where its mask is opaque throughout and it covers the
// picture's width with the filtered copy under it: the top or bottom panel but for its fade's part
// (alpha 1 up to 85 % of the panel's depth; a fifth is left to the fade, to keep clear of the mask's
// rounding). Empty for a side panel, or one that leaves the photo beside it.
gfx::Rect opaquePanelRows(const HalfBlackMask& mask, const gfx::Rect& panel, const gfx::Rect& span, double width) {
    const bool vertical = mask.endPoint == gfx::Point{0, 1};
    const bool solidFirst = mask.alphas == std::vector<double>{1, 1, 0} && mask.locations.size() == 3 && mask.locations[1] > 0.8;
    const bool solidLast = mask.alphas == std::vector<double>{0, 1, 1} && mask.locations.size() == 3 && mask.locations[1] < 0.2;
    if (!vertical || !(solidFirst || solidLast) || !(panel.width() > 0 && panel.height() > 0)) return {};
    if (!(panel.minX() <= 0 && panel.maxX() >= width && span.minX() <= 0 && span.maxX() >= width)) return {};
    const double top = solidFirst ? panel.minY() : panel.minY() + 0.2 * panel.height();
    const double bottom = solidFirst ? panel.minY() + 0.8 * panel.height() : panel.maxY();
    const double from = std::max(top, span.minY()), to = std::min(bottom, span.maxY());
    if (!(to > from)) return {};
    return {0, from, width, to - from};
}

// The export's JPEG with the shown picture streamed (ShownRows) and each piece's part of the panel
// filtered on its own (a look that works pixel by pixel): each piece draws its own rows of the
// shown picture and its filtered part. *broke when the photo's rows did not all come; the bytes are
// then of no use.
std::vector<std::uint8_t> streamedHalfBlackJPEG(const HalfBlackExportState& state, ShownRows& shown, std::int64_t look,
                                                double minWidth, double quality, bool* broke, std::string* error) {
    const gfx::Size px = state.pixelSize;
    const double scale = state.screenScale > 0 ? state.screenScale : 1;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    const double k = shorter > 0 ? minWidth / shorter / scale : 1;
    const gfx::Rect photo = scaled(state.srcImgRect, k);
    // The filtered layer spans the photo's frame; both pictures have the shown picture's pixels.
    const gfx::Rect panel = scaled(state.blackMaskRect, k).offsetBy(photo.x(), photo.y());
    const gfx::Rect layer = scaled(state.blackImgRect, k);
    const gfx::Rect span = layer.offsetBy(panel.x(), panel.y());
    const double iw = shown.width(), ih = shown.height();
    constexpr double kMargin = 4;   // rows and columns around a part for the drawing's filter
    if (!(photo.width() > 0 && photo.height() > 0)) {
        *broke = true;
        return {};
    }
    // The pieces inside these rows draw no photo (the panel covers it) and the panel unmasked.
    const gfx::Rect solid = opaquePanelRows(state.mask, panel, span, px.width / scale);
    // A piece's rows at most (a last piece takes a remainder of under a band), with their overlap.
    const double pieceRows = (kStreamedPieces.rows + 64 + 16) / scale * ih / photo.height();
    shown.keepAhead(int(std::ceil(2 * pieceRows + 4 * kMargin)) + 64);
    // The first row of the picture that the export's rows from `y` (root points) read.
    const auto firstRowAt = [&](double y) {
        double row = std::floor((y - photo.y()) * ih / photo.height());
        if (span.height() > 0) row = std::min(row, std::floor((y - span.y()) * ih / span.height()));
        return row - kMargin;
    };
    std::mutex m;
    TakenRows taken;
    // The filtered part of each piece, by the rows of its shown part.
    std::map<std::pair<double, double>, PhotoPart> filteredParts;
    bool lost = false;
    const auto partFor = [&](double top, double bottom, bool streamedOnly) {
        PhotoPart part;
        part.missing = true;
        // Asked for the whole photo: a piece's rows did not come.
        if (!streamedOnly) return part;
        const bool underSolid = !solid.isEmpty() && top >= solid.minY() + 2 / scale && bottom <= solid.maxY() - 2 / scale;
        double r0 = std::max(0.0, std::floor((top - photo.y()) * ih / photo.height()) - kMargin);
        double r1 = std::min(ih, std::ceil((bottom - photo.y()) * ih / photo.height()) + kMargin);
        // The part of the panel in these rows, in the filtered copy's pixels.
        PhotoPart filtered;
        filtered.hidden = true;
        const gfx::Rect rows = panel.intersection({panel.x(), top, panel.width(), bottom - top});
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        if (!rows.isNull() && !rows.isEmpty() && span.width() > 0 && span.height() > 0) {
            x0 = std::max(0.0, std::floor((rows.minX() - span.x()) * iw / span.width()) - kMargin);
            x1 = std::min(iw, std::ceil((rows.maxX() - span.x()) * iw / span.width()) + kMargin);
            y0 = std::max(0.0, std::floor((rows.minY() - span.y()) * ih / span.height()) - kMargin);
            y1 = std::min(ih, std::ceil((rows.maxY() - span.y()) * ih / span.height()) + kMargin);
        }
        const bool panelShows = x1 > x0 && y1 > y0;
        const double a = panelShows ? (underSolid ? y0 : std::min(r0, y0)) : r0;
        const double b = panelShows ? (underSolid ? y1 : std::max(r1, y1)) : r1;
        const gfx::ImagePtr picture = b > a ? shown.rows(int(a), int(b)) : nullptr;
        {
            std::lock_guard lock(m);
            const int reach = taken.take(int(std::lround(top * scale)), int(std::lround(bottom * scale)));
            // A piece still to come starts no higher than a few rows above the reach.
            if (reach > 0) shown.release(int(std::max(0.0, firstRowAt((reach - 32) / scale) - 2)));
        }
        if (!picture) return part;
        if (panelShows) {
            gfx::ImagePtr crop = picture->cropped({x0, y0 - a, x1 - x0, y1 - y0});
            filtered.picture = crop ? FilterHelper::filterImageWithType(look, crop) : nullptr;
            filtered.frame = {x0 * layer.width() / iw, y0 * layer.height() / ih, (x1 - x0) * layer.width() / iw,
                              (y1 - y0) * layer.height() / ih};
        }
        part.missing = false;
        part.streamed = true;
        part.frame = {0, r0 * photo.height() / ih, photo.width(), (r1 - r0) * photo.height() / ih};
        if (underSolid) part.hidden = true;
        else part.picture = a == r0 && b == r1 ? picture : picture->cropped({0, r0 - a, iw, r1 - r0});
        std::lock_guard lock(m);
        filteredParts[{part.frame.y(), part.frame.height()}] = std::move(filtered);
        return part;
    };
    const HalfBlackPictures none;
    std::vector<std::uint8_t> bytes = bandedPhotoJPEG(
        partFor,
        [&](const PhotoPart& part) {
            PhotoPart filtered;
            {
                std::lock_guard lock(m);
                if (auto it = filteredParts.find({part.frame.y(), part.frame.height()}); it != filteredParts.end()) {
                    filtered = std::move(it->second);
                    filteredParts.erase(it);
                }
            }
            // A piece that draws no photo lies under the panel's opaque rows.
            return halfBlackRoot(state, none, minWidth, &filtered, &part, /*maskedPanel=*/!part.hidden);
        },
        int(px.width), int(px.height), scale, quality, &lost, error, nullptr, kStreamedPieces);
    *broke = lost || shown.failed();
    return bytes;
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
    std::vector<std::uint8_t> bytes;
    // Nor the shown picture yet: the pieces draw its rows as they are read from the photo's file.
    // Not where the drawing reduces it by more than half (a reduction averages the part of the
    // picture a band shows, and a part of its own would be averaged on other pixels).
    const gfx::Size streamedSize =
        inPieces && !state->srcImage && state->photoExpected && !state->nodeArray.empty()
            ? ShownRows::size(*state->nodeArray.front(), {kPhotoSide, kPhotoSide})
            : gfx::Size{};
    if (!streamedSize.isEmpty() && photo.width() * scale >= streamedSize.width / 2 + 1 &&
        photo.height() * scale >= streamedSize.height / 2 + 1)
        if (std::unique_ptr<ShownRows> rows = ShownRows::open(*state->nodeArray.front(), {kPhotoSide, kPhotoSide}, kShownRuns)) {
            bool broke = false;
            std::string why;
            bytes = streamedHalfBlackJPEG(*state, *rows, look, minWidth, quality, &broke, &why);
            // Rows that did not come: the export is made again from the photo fetched whole, as
            // it would have been.
            if (broke || bytes.empty()) bytes.clear();
            else state->missingPhotoCount = 0;
        }
    if (!bytes.empty()) {
        metadata.join();
        state->imageInfo = std::move(info);
        state->bgGradientImg = nullptr;
        return bytes;
    }
    HalfBlackPictures pictures = halfBlackPictures(*state, !inPieces);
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
