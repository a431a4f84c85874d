#include "templates/effects/blur_text_lab_view.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_item_view.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/lab_thumb_layout.h"
#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/metadata.h"
#include "platform/gfx/path.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/tap.h"
#include "platform/ui/touch.h"
#include "templates/effects/cover_photo.h"
#include "templates/effects/effects_photo_support.h"
#include "templates/effects/text_mask_pair.h"
#include "toolkit/date_function.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

// Pieces of the banded export: each piece being drawn holds its rows of the photo, a band and the
// two bitmaps the masked layer is drawn through. The pieces wait for the photo's one decoding,
// which runs top to bottom on one thread at a time, so four of them at once keep up with it.
constexpr BandedPhotoPieces kPieces{128, 5};

std::shared_ptr<ui::Layer> plainLayer(double scale) {
    auto layer = ui::Layer::make();
    layer->setContentsScale(scale);
    return layer;
}

gfx::Rect scaled(const gfx::Rect& r, double k) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// --- Building -----------------------------------------------------------------------------------------

void BlurTextLabView::initView() {
    ++loadGeneration_;
    blurCache.clear();
    LabBaseView::initView();
    auto& s = mutableSettingsAs<BlurTextSettings>();
    s.forbidBgImg = true;
    s.allowCanvasRatio = true;
    s.allowItemBorder = true;
    s.allowItemRatio = true;
    s.canvasRatio = -1;
    s.itemRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.itemRatioString = base::localized("Auto");
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    s.itemBlurRadius = 30;
    setBackgroundColor(s.canvasColorArray.front());

    auto node = LabNode::make();
    node->reloadWithTargetRatio(-1);
    if (thumb()) node->setupWithPhoto(labDemoImage(7), s.itemRatio);
    nodeArray = {node};

    if (contentView) contentView->removeFromSuperview();
    const double e = screenScale();
    contentView = ui::make<ui::View>(gfx::Rect{});
    addSubview(contentView);
    bodyView = ui::make<ui::View>(gfx::Rect{});
    bodyView->setClipsToBounds(true);
    contentView->addSubview(bodyView);
    srcImgView = ui::make<ui::ImageView>(gfx::Rect{});
    srcImgView->setContentMode(ui::ContentMode::ScaleAspectFill);
    bodyView->addSubview(srcImgView);
    hollowView = ui::make<ui::View>(gfx::Rect{});
    hollowView->setUserInteractionEnabled(true);
    hollowView->setMultipleTouchEnabled(true);
    bodyView->addSubview(hollowView);

    // The letter window: the blurred copy, framed like the photo, seen through the title.
    hollowItemLayer = plainLayer(e);
    hollowImgLayer = plainLayer(e);
    hollowImgLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    hollowItemLayer->addSublayer(hollowImgLayer);
    bodyView->layer()->addSublayer(hollowItemLayer);
    hollowMaskLayer = plainLayer(e);
    hollowMaskLayer->setBackgroundColor(gfx::Color::clear());
    hollowItemLayer->setMask(hollowMaskLayer);
    maskTextLayer = nullptr;
    strokeTextLayer = nullptr;

    const bool touches = !thumb();
    srcImgView->setUserInteractionEnabled(touches);
    srcImgView->setMultipleTouchEnabled(touches);
    auto weak = weakSelf<BlurTextLabView>();
    srcPinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->srcPinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
    });
    srcImgView->addGestureRecognizer(srcPinchGesture);
    srcPanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->srcPanAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    srcImgView->addGestureRecognizer(srcPanGesture);
    srcTapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->srcTapAction();
    });
    srcTapGesture->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
    srcImgView->addGestureRecognizer(srcTapGesture);
    hollowPanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->hollowPanAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    hollowView->addGestureRecognizer(hollowPanGesture);
    hollowTapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->hollowTapAction();
    });
    hollowView->addGestureRecognizer(hollowTapGesture);
    hollowView->setUserInteractionEnabled(touches);

    titleNode = TextNode::make();
    titleNode->alignment = 1;
    titleNode->fontType = FontStyleTypeBold;
    titleNode->fontSize = thumb() ? 60 : 120;
    if (!thumb()) {
        titleNode->paddingTop = 20;
        titleNode->paddingLeft = 10;
    }
    titleNode->textColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    titleNode->strokeWidth = 2;
    titleNode->strokeColor = gfx::Color::displayP3(1, 1, 1, 1);
    // The calendar year of today.
    const std::string today = PublicFunction::todayString();
    if (today.size() > 4) titleNode->wording = today.substr(0, 4);
    titleNode->setupBounds();
    if (thumb()) reloadDataAtIndex(-1);
}

std::int64_t BlurTextLabView::itemBlurRadius() const {
    const auto* s = settings().as<BlurTextSettings>();
    return s ? s->itemBlurRadius : 30;
}

void BlurTextLabView::setItemBlurRadius(std::int64_t radius) {
    editSettings<BlurTextSettings>([radius](BlurTextSettings& s) { s.itemBlurRadius = radius; });
}

gfx::ImagePtr BlurTextLabView::bluredImage() const { return blurCache.copyFor(srcImage, itemBlurRadius()); }

void BlurTextLabView::fitTitle(gfx::Size constraint) {
    if (!titleNode || !(constraint.width > 0 && constraint.height > 0)) return;
    const double f = std::trunc(PublicFunction::adjustedFontSizeForAttributedString(
        titleNode->attributedTextWithLineSpacing(0), constraint, double(titleNode->fontSize), 1));
    if (std::isfinite(f) && f > 0 && f < double(titleNode->fontSize)) {
        titleNode->fontSize = decltype(titleNode->fontSize)(f);
        titleNode->setupBounds();
    }
}

// --- Layout -------------------------------------------------------------------------------------------

void BlurTextLabView::setupViews() {
    LabBaseView::setupViews();
    if (!contentView || forbidLayoutSubviews || nodeArray.empty() || !nodeArray.front()) return;
    const LabSettings& s = settings();
    const LabNode& node = *nodeArray.front();
    const double srcRatio = node.srcRatio();
    const double r = s.itemRatio > 0 ? s.itemRatio : (std::isfinite(srcRatio) && srcRatio > 0 ? srcRatio : 1);
    const double L = double(s.paddingLeft), R = double(s.paddingRight), T = double(s.paddingTop), B = double(s.paddingBottom);
    const double W = bounds().width(), H = bounds().height();
    double w = W - L - R, h = w / r;
    if (T + h + B > H) {
        h = H - T - B;
        w = r * h;
    }
    w = std::max(0.0, w);
    h = std::max(0.0, h);
    itemFrame = {L, T, w, h};
    contentView->setFrame(itemFrame);
    bodyView->setFrame({0, 0, w, h});
    bodyView->layer()->setCornerRadius(double(s.itemCorner));
    srcImgView->setFrame(node.frameWithWidth(w));
    if (titleNode) hollowView->setCenter({w * titleNode->ratioCenter.x, h * titleNode->ratioCenter.y});
    hollowItemLayer->setFrame({0, 0, w, h});
    hollowMaskLayer->setFrame({0, 0, w, h});
    followPhoto();
    reloadTextMask();
}

void BlurTextLabView::followPhoto() {
    if (srcImgView && hollowImgLayer) hollowImgLayer->setFrame(srcImgView->frame());
}

void BlurTextLabView::reloadTextMask() {
    if (!titleNode || !hollowMaskLayer || !bodyView) return;
    if (maskTextLayer) maskTextLayer->removeFromSuperlayer();
    if (strokeTextLayer) strokeTextLayer->removeFromSuperlayer();
    maskTextLayer = nullptr;
    strokeTextLayer = nullptr;
    titleNode->setupBounds();
    const gfx::Size panel = hollowMaskLayer->bounds().size;
    TextMaskPair pair = makeTextMaskPair(*titleNode, panel);
    titleFit = pair.fit;
    maskTextLayer = pair.mask;
    maskTextLayer->setContentsScale(screenScale());
    hollowMaskLayer->addSublayer(maskTextLayer);
    strokeTextLayer = pair.outline;
    if (strokeTextLayer) {
        strokeTextLayer->setContentsScale(screenScale());
        bodyView->layer()->addSublayer(strokeTextLayer);   // above the window, not masked
    }
    const gfx::Size t = titleNode->bounds.size;
    const gfx::Point c = hollowView->center();
    hollowView->setBounds({titleNode->bounds.origin, {titleFit * t.width, titleFit * t.height}});
    hollowView->setCenter(c);
}

void BlurTextLabView::placeTitleLayers() {
    if (!hollowView) return;
    const gfx::Point c = hollowView->center();
    if (maskTextLayer) maskTextLayer->setPosition(c);
    if (strokeTextLayer) strokeTextLayer->setPosition(c);
}

void BlurTextLabView::setItemCorner(std::int64_t corner) {
    LabBaseView::setItemCorner(corner);
    if (bodyView) bodyView->layer()->setCornerRadius(double(corner));
}

void BlurTextLabView::setupShadow() {
    LabBaseView::setupShadow();
    if (!contentView) return;
    const LabSettings& s = settings();
    const auto& layer = contentView->layer();
    layer->setShadowColor(s.shadowColor);
    layer->setShadowRadius(double(s.shadowRadius));
    layer->setShadowOpacity(double(float(s.shadowOpacity)));
    layer->setShadowOffset(s.shadowOffset);
}

// --- Photo and blur -----------------------------------------------------------------------------------

void BlurTextLabView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (!allowLoadImage || nodeArray.empty() || !nodeArray.front() || !srcImgView) return;
    const LabNodePtr node = nodeArray.front();
    const std::uint64_t generation = ++loadGeneration_;
    if (node->asset()) {
        auto weak = weakSelf<BlurTextLabView>();
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *node->asset(), {kPhotoSide, kPhotoSide}, false,
            [weak, generation](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                base::DispatchQueue::main().async([weak, generation, image] {
                    auto self = weak.lock();
                    if (!self || !image || self->loadGeneration_ != generation) return;   // a newer photo was asked for
                    self->showPhoto(image);
                });
            });
    } else if (node->image() || node->demoImg()) {
        showPhoto(node->image() ? node->image() : node->demoImg());
    } else {
        srcImage = nullptr;
        srcImgView->setImage(nullptr);
        hollowImgLayer->setContents(nullptr);
    }
}

void BlurTextLabView::showPhoto(const gfx::ImagePtr& image) {
    // A blurred copy of another picture is never shown over this one.
    if (image != srcImage) hollowImgLayer->setContents(nullptr);
    srcImage = image;
    srcImgView->setImage(image);
    loadItemBlur();
}

void BlurTextLabView::clearItemBlur() { blurCache.clear(); }

void BlurTextLabView::loadItemBlur() {
    if (nodeArray.empty() || !nodeArray.front() || nodeArray.front()->emptyNode() || !srcImage) return;
    auto weak = weakSelf<BlurTextLabView>();
    const gfx::ImagePtr photo = srcImage;
    blurCache.load(photo, itemBlurRadius(), thumb(), [weak, photo](const gfx::ImagePtr& copy) {
        auto self = weak.lock();
        if (!self || self->srcImage != photo) return;
        self->hollowImgLayer->setContents(copy);
        self->reloadTextMask();
    });
}

// --- Gestures -----------------------------------------------------------------------------------------

bool BlurTextLabView::shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) {
    // The photo's tap leaves the title to its own recognisers.
    if (touch && recognizer == srcTapGesture.get() && bodyView && hollowView)
        return !hollowView->frame().contains(touch->locationInView(bodyView.get()));
    return LabBaseView::shouldReceiveTouch(recognizer, touch);
}

void BlurTextLabView::srcTapAction() {
    srcTapGesture->setEnabled(false);
    if (editingIndex() != 0)
        setEditingIndex(0);
    else
        endEditingView();
    if (selectBlock && !nodeArray.empty()) selectBlock(nodeArray.front());
    srcTapGesture->setEnabled(true);
}

void BlurTextLabView::srcPinchAction(ui::PinchGestureRecognizer& gesture) {
    const auto state = gesture.state();
    forbidLayoutSubviews = true;
    if (state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed)
        effects::coverPinchStep(*srcImgView, gesture, bodyView->bounds().size);
    else
        finishPinch();
    followPhoto();
}

void BlurTextLabView::srcPanAction(ui::PanGestureRecognizer& gesture) {
    forbidLayoutSubviews = true;
    if (gesture.state() != ui::GestureRecognizerState::Began) {
        const bool ended = panPictureStep(gesture, *srcImgView);
        followPhoto();
        if (ended) adjustImageView();
    }
    followPhoto();
}

void BlurTextLabView::finishPinch() {
    const gfx::Rect f = srcImgView ? srcImgView->frame() : gfx::Rect{};
    if (f.width() * f.height() == 0) {
        forbidLayoutSubviews = false;
        return;
    }
    adjustImageView();
}

void BlurTextLabView::adjustImageView() {
    if (!srcImgView || !bodyView) return;
    auto blurred = hollowImgLayer;
    auto weak = weakSelf<BlurTextLabView>();
    effects::settleCover(
        srcImgView, bodyView->bounds().size, [blurred](const gfx::Rect& target) { blurred->setFrame(target); },
        [weak] {
            if (auto self = weak.lock()) self->writeNode();
        });
}

void BlurTextLabView::writeNode() {
    forbidLayoutSubviews = false;
    if (nodeArray.empty() || !srcImgView || !bodyView) return;
    followPhoto();
    effects::writeCoverCrop(*nodeArray.front(), srcImgView->frame(), bodyView->bounds().size);
}

void BlurTextLabView::hollowPanAction(ui::PanGestureRecognizer& gesture) {
    forbidLayoutSubviews = true;
    const auto state = gesture.state();
    if (state != ui::GestureRecognizerState::Began && state != ui::GestureRecognizerState::Ended &&
        state != ui::GestureRecognizerState::Failed) {
        const gfx::Point t = gesture.translationInView(bodyView.get());
        const gfx::Point c = hollowView->center();
        hollowView->setCenter({c.x + t.x, c.y + t.y});
        gesture.setTranslation({0, 0}, bodyView.get());
        const gfx::Size body = bodyView->bounds().size;
        if (body.width > 0 && body.height > 0 && titleNode)
            titleNode->ratioCenter = {hollowView->center().x / body.width, hollowView->center().y / body.height};
    }
    if (state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Failed ||
        state == ui::GestureRecognizerState::Cancelled)
        forbidLayoutSubviews = false;
    placeTitleLayers();
}

void BlurTextLabView::hollowTapAction() {
    hollowTapGesture->setEnabled(false);
    if (editTitleBlock) editTitleBlock();
    hollowTapGesture->setEnabled(true);
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size BlurTextLabView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    auto& state = static_cast<BlurTextExportState&>(preparingState());
    state.pixelSize = size;
    state.itemFrame = itemFrame;
    state.blurredImage = bluredImage();
    state.shownPhoto = srcImage;
    state.blurRadius = itemBlurRadius();
    if (titleNode) {
        state.titleNode = titleNode->copiedNode();
        state.titleNode->setupBounds();
    }
    state.screenScale = screenScale();
    state.photoExpected = !nodeArray.empty() && nodeArray.front() && !nodeArray.front()->emptyNode();
    return size;
}

namespace {

struct BlurTextScene {
    double W = 0, H = 0, S = 1, k = 1;
    bool opaque = false;
    std::vector<PhotoPart> photo;   // the sharp photo's bands, in the panel
    gfx::ImagePtr blurred;
    RoundedShadow shadow;           // the panel's, made beforehand (none: the panel casts its own)
    int margin = 0;                 // how far a shadow the panel casts itself reaches, in pixels
    gfx::Rect photoFrame;           // the whole photo in the panel, root points
    // The blurred copy while it is being made beside the strips (makeScene with `lateCopy`).
    std::shared_future<gfx::ImagePtr> lateCopy;
};

// The canvas, the blurred copy and the panel's shadow; with `photoFile` (the library photo's JPEG
// file, streamed by the strips part by part), no parts of the sharp photo are made here: the photo
// covers the panel with opaque pixels wherever it covers it in place, and the photo's metadata is
// left to the caller (read from that file beside the strips).
// With `lateCopy`, a blurred copy that is not ready yet is left making in sc.lateCopy (the strips
// whose rows show no letters do not wait for it).
bool makeScene(BlurTextExportState& state, BlurTextScene* scene, const base::Value::Data* photoFile = nullptr,
               bool lateCopy = false) {
    state.missingPhotoCount = 0;
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    // The photo's own metadata, read again for every export.
    if (!photoFile) state.imageInfo = node ? effects::ownMetadata(*node) : std::nullopt;
    const LabSettings& s = *state.settings;
    BlurTextScene& sc = *scene;
    sc.W = state.pixelSize.width;
    sc.H = state.pixelSize.height;
    if (!(sc.W >= 1 && sc.H >= 1)) return false;
    sc.S = state.screenScale > 0 ? state.screenScale : 1;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    sc.k = shorter > 0 ? std::min(sc.W, sc.H) / shorter / sc.S : 1 / sc.S;
    sc.opaque = (state.allowCanvasBg && state.bgGradientImg) ||
                (!s.canvasColorArray.empty() && s.canvasColorArray.front().alpha() >= 1);
    const double A = state.itemFrame.width() * sc.k;
    const double B = state.itemFrame.height() * sc.k;
    sc.blurred = state.blurredImage;
    const double reach = (3 * double(s.shadowRadius) +
                          std::max(std::abs(s.shadowOffset.width), std::abs(s.shadowOffset.height))) * sc.k * sc.S;
    sc.margin = int(std::ceil(std::min(std::isfinite(reach) ? reach : 0.0, sc.H)));
    if (!node || !state.photoExpected || !(A > 0)) return true;
    const gfx::Rect f = node->frameWithWidth(A);
    sc.photoFrame = f;
    // Saved before the letters' copy was ready: made here as the canvas makes it, from the photo
    // the canvas shows, else from a library photo fetched as the canvas fetches it (1080 pixels,
    // never the full-size decode), else from the picture reduced to 1080 pixels. It is made while
    // the sharp part streams (and, with `lateCopy`, while the strips above the title draw).
    std::future<gfx::ImagePtr> copyMaker;
    if (!sc.blurred) {
        copyMaker = std::async(std::launch::async, [&state, node]() -> gfx::ImagePtr {
            gfx::ImagePtr source = state.shownPhoto;
            if (!source && node->asset()) {
                // The canvas's own fetch, blurred as the canvas blurs it.
                const double side = BlurTextLabView::kPhotoSide;
                ImageManager::sharedInstance().getThumbImageFromPHAsset(
                    *node->asset(), {side, side}, /*synchronous=*/true,
                    [&source](const gfx::ImagePtr& image, const std::string&, const std::string&) { source = image; });
            } else if (!source && node->image()) {
                const gfx::Size p = node->image()->pixelSize();
                const double r = std::min(1.0, BlurTextLabView::kPhotoSide / std::max({p.width, p.height, 1.0}));
                const gfx::Size points = node->image()->size();
                source = r < 1 ? PublicFunction::scaleImage(node->image(), {points.width * r, points.height * r}) : node->image();
            }
            return source ? BlurredCopyCache::blurred(source, state.blurRadius, false) : nullptr;
        });
    }
    // Only the part inside the panel, at the pixels it is drawn at.
    if (!photoFile) {
        sc.photo = photoPartInBands(*node, f, {0, 0, A, B}, sc.S, kPhotoBands);
        if (photoPartsMissing(sc.photo)) ++state.missingPhotoCount;
    }
    // A panel filled by an opaque photo casts exactly its rounded shape.
    const gfx::Rect panel{0, 0, A, B};
    if (photoFile ? f.insetBy(-0.01, -0.01).contains(panel) : photoPartsCover(sc.photo, panel))
        sc.shadow = makeRoundedShadow({A, B}, sc.k * double(s.itemCorner), s.shadowColor, double(float(s.shadowOpacity)),
                                      double(s.shadowRadius) * sc.k, {}, sc.S);
    if (copyMaker.valid()) {
        if (lateCopy)
            sc.lateCopy = copyMaker.share();
        else
            sc.blurred = copyMaker.get();
    }
    if (sc.shadow.any()) sc.margin = 0;
    return true;
}

// The letter window's box in the panel (root points from the panel's corner): the title's box and a
// little room for the smoothing of its edges, inside the panel; null when it shows nothing. `t` is
// the title's mask frame in the panel's canvas points (a panel of A / k x B / k).
gfx::Rect letterWindow(const gfx::Rect& t, double A, double B, double k, double S) {
    const gfx::Size panel{A / k, B / k};
    const double room = 4 / (k * S);
    const gfx::Rect letters = t.insetBy(-room, -room);
    const gfx::Rect box = gfx::Rect{A / 2 + k * (letters.x() - panel.width / 2), B / 2 + k * (letters.y() - panel.height / 2),
                                    k * letters.width(), k * letters.height()}
                              .intersection({0, 0, A, B});
    return box.isNull() || box.isEmpty() ? gfx::Rect{} : box;
}

// The rows (export pixels) where the title's letters put ink, their outline and its smoothing
// included: beyond them the letter window and the outline draw nothing that shows. Null when they
// are not known this way (a turned title or panel, a title that may show colour glyphs, which the
// outlines do not hold, or one with a shadow, which reaches beyond them). `mask` is the title's
// mask layer as makeTextMaskPair makes it for a panel of A / k x B / k canvas points; `item` the
// panel in root points.
std::optional<std::pair<double, double>> inkRows(const TextNode& title, const ui::TextLayer& mask, const gfx::Rect& item,
                                                 double k, double S, bool panelTurned) {
    const std::string text = title.wording.value_or(std::string());
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    if (!plain || panelTurned || title.transformAngle != 0 || !(k > 0 && S > 0)) return std::nullopt;
    // The outlines as the layer draws them: laid out at its bounds' width, from their corner, y down.
    const gfx::Rect b = mask.bounds().standardized();
    if (!(b.width() > 0 && b.height() > 0)) return std::nullopt;
    const gfx::AttributedString drawn = mask.drawnString();
    // The widest stroke of the runs, in the layer's points (a share of each run's font size).
    double strokeWidth = 0;
    for (const gfx::AttributedString::Run& run : drawn.runs()) {
        const gfx::TextAttributes& a = run.attributes;
        if (a.shadow) return std::nullopt;
        if (std::isfinite(a.strokeWidth))
            strokeWidth = std::max(strokeWidth, std::abs(a.strokeWidth) * (a.font ? a.font->pointSize() : 12) / 100);
    }
    const gfx::TextLayout layout(drawn, gfx::Size{b.width(), 0}, gfx::kTextLineFragmentsAndLeading);
    const gfx::Path outlines = layout.glyphOutlines(b, gfx::TextOrientation::YDown);
    if (outlines.isEmpty()) return std::pair<double, double>{0, 0};
    const gfx::Rect ink = outlines.boundingBox();
    if (ink.isNull()) return std::nullopt;
    // In the panel's canvas points: the layer is only scaled about its centre.
    const gfx::Rect t = mask.frame();
    const double fy = t.height() / b.height();
    double top = t.y() + fy * (ink.minY() - b.y()), bottom = t.y() + fy * (ink.maxY() - b.y());
    // The stroke reaches half its width past the outlines (allowed twice over), the smoothing a
    // pixel or two more.
    const double stroke = strokeWidth * fy;
    top -= stroke + 4 / (k * S);
    bottom += stroke + 4 / (k * S);
    const double B = item.height();
    const double y0 = item.y() + B / 2 + k * (top - B / k / 2), y1 = item.y() + B / 2 + k * (bottom - B / k / 2);
    return std::pair<double, double>{std::floor(y0 * S) - 2, std::ceil(y1 * S) + 2};
}

// The export's tree: the canvas, the panel (shadowed, rounded, turned) with the sharp photo, the
// blurred copy seen through the title, and the title's outline (without `title`, neither the
// letter window nor the outline: for rows where the letters put no ink). A fresh tree each call.
std::shared_ptr<ui::Layer> sceneTree(const BlurTextExportState& state, const BlurTextScene& sc,
                                     const std::vector<PhotoPart>& parts, const gfx::ImagePtr& blurred, bool title = true) {
    const LabSettings& s = *state.settings;
    const double S = sc.S, k = sc.k;
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    auto root = plainLayer(S);
    root->setFrame({0, 0, sc.W / S, sc.H / S});
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (state.allowCanvasBg && state.bgGradientImg)
        root->setContents(state.bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());

    auto item = plainLayer(S);
    item->setFrame(scaled(state.itemFrame, k));
    const double A = state.itemFrame.width() * k, B = state.itemFrame.height() * k;
    const gfx::AffineTransform turn = node && node->transformAngle != 0
                                          ? gfx::AffineTransform::rotation(double(node->transformAngle) * kPi / 180)
                                          : gfx::AffineTransform{};
    if (sc.shadow.any()) {
        // Turned with the panel, moved by the offset.
        auto cast = plainLayer(S);
        cast->setBounds({0, 0, A, B});
        cast->setPosition({A / 2 + s.shadowOffset.width * k, B / 2 + s.shadowOffset.height * k});
        cast->setAffineTransform(turn);
        cast->addSublayer(sc.shadow.layer(S));
        item->addSublayer(cast);
    } else {
        item->setShadowColor(s.shadowColor);
        item->setShadowOffset({s.shadowOffset.width * k, s.shadowOffset.height * k});
        item->setShadowRadius(double(s.shadowRadius) * k);
        item->setShadowOpacity(double(float(s.shadowOpacity)));
    }
    root->addSublayer(item);
    auto clip = plainLayer(S);
    clip->setMasksToBounds(true);
    clip->setFrame({0, 0, A, B});
    clip->setCornerRadius(k * double(s.itemCorner));
    if (node && node->transformAngle != 0) clip->setAffineTransform(turn);
    item->addSublayer(clip);
    const gfx::Rect photoFrame = node ? node->frameWithWidth(A) : gfx::Rect{0, 0, A, B};
    for (const PhotoPart& part : parts) {
        if (!part.picture) continue;
        auto photo = plainLayer(S);
        photo->setFrame(part.frame);
        photo->setContents(part.picture);
        clip->addSublayer(photo);
    }

    auto window = plainLayer(S);
    window->setMasksToBounds(true);
    window->setFrame({0, 0, A, B});
    clip->addSublayer(window);
    auto blur = plainLayer(S);
    blur->setFrame(photoFrame);
    blur->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (blurred) blur->setContents(blurred);
    window->addSublayer(blur);

    if (title && state.titleNode && k > 0) {
        std::shared_ptr<TextNode> copy = state.titleNode->copiedNode();
        copy->setupBounds();
        const gfx::Size panel{A / k, B / k};
        TextMaskPair pair = makeTextMaskPair(*copy, panel);
        auto holder = [&] {
            auto layer = plainLayer(S);
            layer->setBounds({0, 0, panel.width, panel.height});
            layer->setPosition({A / 2, B / 2});
            layer->setAffineTransform(gfx::AffineTransform::scale(k, k));
            return layer;
        };
        // The window only as large as the title's box (and a little room for the smoothing of
        // its edges): the blurred copy is cut by the letters there only, and no band away from
        // it draws a masked layer at all.
        const gfx::Rect box = letterWindow(pair.mask->frame(), A, B, k, S);
        if (!box.isNull()) {
            window->setFrame(box);
            blur->setFrame(photoFrame.offsetBy(-box.x(), -box.y()));
        } else {
            window->setHidden(true);
        }
        auto mask = holder();
        mask->setPosition({A / 2 - window->frame().x(), B / 2 - window->frame().y()});
        pair.mask->setContentsScale(S);
        mask->addSublayer(pair.mask);
        window->setMask(mask);
        if (pair.outline) {
            auto outline = holder();
            pair.outline->setContentsScale(S);
            outline->addSublayer(pair.outline);
            clip->addSublayer(outline);
        }
    } else {
        window->setHidden(true);
    }
    return root;
}

}  // namespace

gfx::ImagePtr BlurTextLabView::labScreenshotWithMinWidth(double) {
    auto state = std::dynamic_pointer_cast<BlurTextExportState>(exportState());
    if (!state) return nullptr;
    BlurTextScene sc;
    if (!makeScene(*state, &sc)) return nullptr;
    gfx::ImagePtr out =
        renderLayerTree([&] { return sceneTree(*state, sc, sc.photo, sc.blurred); }, int(sc.W), int(sc.H), sc.S, sc.opaque);
    state->bgGradientImg = nullptr;
    return out;
}

std::vector<std::uint8_t> BlurTextLabView::labJPEGWithMinWidth(double, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<BlurTextExportState>(exportState());
    if (!state) {
        if (error) *error = "no export was prepared";
        return {};
    }
    // A library JPEG on an opaque canvas is streamed by the strips, each strip with the part of the
    // photo its rows show, from one decoding of the file: the panel's whole photo is never in memory.
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    const bool streamable = node && node->asset() && state->photoExpected &&
                            effects::opaqueCanvas(state->allowCanvasBg ? state->bgGradientImg : nullptr,
                                                  state->settings->canvasColorArray);
    const base::Value::Data file = streamable ? photoFileBytes(*node) : base::Value::Data{};
    const bool streamed = !file.empty() && gfx::sniffFormat(file) == gfx::ImageFormat::JPEG;
    // The photo's own metadata, from the file the strips stream (the original, as the library
    // reads it), read beside the scene and the strips rather than before them.
    std::optional<base::Value> info;
    std::thread metadata;
    if (streamed)
        metadata = std::thread([&info, &file] {
            base::Value properties = gfx::readProperties(file);
            if (const auto* d = properties.dictionary(); d && !d->empty()) info = std::move(properties);
        });
    const auto withMetadata = [&] {
        if (!metadata.joinable()) return;
        metadata.join();
        state->imageInfo = std::move(info);
    };
    BlurTextScene sc;
    if (!makeScene(*state, &sc, streamed ? &file : nullptr, /*lateCopy=*/streamed)) {
        withMetadata();
        if (error) *error = "the export has no pixels";
        return {};
    }
    // Only the pieces of the streamed photo draw while the blurred copy is still being made.
    const bool inPieces = streamed && (sc.shadow.any() || sc.margin <= 0);
    if (!inPieces && sc.lateCopy.valid()) sc.blurred = sc.lateCopy.get();
    if (streamed && !inPieces) {
        // The panel casts its own shadow across the bands' edges: drawn with the margin it needs.
        sc.photo = photoPartInBands(*node, sc.photoFrame, {0, 0, state->itemFrame.width() * sc.k, state->itemFrame.height() * sc.k},
                                    sc.S, kPhotoBands);
        if (photoPartsMissing(sc.photo)) ++state->missingPhotoCount;
    } else if (inPieces) {
        const double S = sc.S, k = sc.k;
        const gfx::Rect item = scaled(state->itemFrame, k);
        const gfx::Rect panel{0, 0, item.width(), item.height()};
        const gfx::AffineTransform back = node->transformAngle != 0
                                              ? gfx::AffineTransform::rotation(double(node->transformAngle) * kPi / 180).inverted()
                                              : gfx::AffineTransform{};
        // The rows (export pixels) that the letter window can touch: a piece away from them is drawn
        // without the blurred copy, so the pieces above the title go ahead while it is being made.
        // Laid out beside the first pieces' decoding (a piece asks for them when it makes its tree).
        // The rows where the letters put ink, where known: a piece away from them draws neither
        // the letter window nor the outline.
        using Rows = std::pair<double, double>;   // [top, bottom); empty: none
        struct TitleRows {
            Rows window{0, 0};
            std::optional<Rows> ink;
        };
        std::shared_future<TitleRows> titleRows;
        if (state->titleNode && k > 0)
            titleRows = std::async(std::launch::async, [&]() -> TitleRows {
                            std::shared_ptr<TextNode> copy = state->titleNode->copiedNode();
                            copy->setupBounds();
                            const double A = panel.width(), B = panel.height();
                            const TextMaskPair pair = makeTextMaskPair(*copy, {A / k, B / k});
                            TitleRows rows;
                            rows.ink = inkRows(*copy, *pair.mask, item, k, S, node->transformAngle != 0);
                            const gfx::Rect box = letterWindow(pair.mask->frame(), A, B, k, S);
                            if (box.isNull()) return rows;
                            const gfx::AffineTransform turn = back.inverted();
                            const gfx::Rect inRoot =
                                turn.apply(box.offsetBy(-A / 2, -B / 2)).offsetBy(item.x() + A / 2, item.y() + B / 2);
                            rows.window = {std::floor(inRoot.minY() * S) - 2, std::ceil(inRoot.maxY() * S) + 2};
                            return rows;
                        }).share();
        // The rows of the piece whose tree this thread makes next (partFor comes first, then makeRoot).
        static thread_local double pieceTop = 0, pieceBottom = 0;
        const auto source = gfx::JPEGAreaSource::make(file.data(), file.size());
        bool missing = false;
        std::vector<std::uint8_t> out = effects::bandedPhotoJPEG(
            [&](double top, double bottom, bool streamedOnly) -> PhotoPart {
                pieceTop = top * S;
                pieceBottom = bottom * S;
                // The rows in the panel's own space (turned about its centre), as a box.
                gfx::Rect rows{-item.x() - panel.width() / 2, top - item.y() - panel.height() / 2, sc.W / S, bottom - top};
                rows = back.apply(rows).offsetBy(panel.width() / 2, panel.height() / 2);
                const gfx::Rect visible = rows.intersection(panel);
                if (visible.isNull() || visible.isEmpty()) return {nullptr, sc.photoFrame, false, false, true};
                return photoPart(*node, sc.photoFrame, visible, S, 2, streamedOnly, streamedOnly ? &file : nullptr, false,
                                 streamedOnly ? source.get() : nullptr);
            },
            [&](const PhotoPart& part) {
                const auto meets = [](const Rows& r) { return pieceBottom > r.first && pieceTop < r.second; };
                const TitleRows* rows = titleRows.valid() ? &titleRows.get() : nullptr;
                const bool title = !rows || !rows->ink || meets(*rows->ink);
                if (!sc.lateCopy.valid()) return sceneTree(*state, sc, {part}, sc.blurred, title);
                const bool letters = rows && meets(rows->window);
                return sceneTree(*state, sc, {part}, letters ? sc.lateCopy.get() : nullptr, title);
            },
            int(sc.W), int(sc.H), S, quality, &missing, error, source.get(), kPieces);
        if (titleRows.valid()) titleRows.wait();
        if (sc.lateCopy.valid()) sc.lateCopy.wait();
        withMetadata();
        state->missingPhotoCount = missing ? 1 : 0;
        state->bgGradientImg = nullptr;
        return out;
    }
    std::vector<std::uint8_t> out = layerTreeJPEG([&] { return sceneTree(*state, sc, sc.photo, sc.blurred); }, int(sc.W),
                                                  int(sc.H), sc.S, sc.opaque, sc.margin, quality, error, kSlimBandRows);
    withMetadata();
    state->bgGradientImg = nullptr;
    return out;
}

// --- Editor -------------------------------------------------------------------------------------------

size_rules::Result BlurTextLabView::canvasSize(const size_rules::Input& in) {
    return size_rules::ratioStringOr(in, [](const size_rules::Input& i) { return size_rules::centredSingleSlot(i); });
}

void BlurTextLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<BlurTextLabView>(gfx::Rect{}, thumb));
    });
    // The catalogue's tile: the title made small enough for the tile, before the layout pass.
    if (const LabThumbRow* known = LabThumbLayout::shared().row(kLabType)) {
        LabThumbRow row = *known;
        row.settings = [](LabBaseView& thumb, const LabThumbInput&, gfx::Size frame) {
            if (auto* blur = dynamic_cast<BlurTextLabView*>(&thumb)) blur->fitTitle({frame.width - 20, frame.height - 20});
        };
        LabThumbLayout::shared().setRow(kLabType, std::move(row));
    }
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "blurTextView";
    setup.create = [](LabSetupContext&) { return std::static_pointer_cast<LabBaseView>(ui::make<BlurTextLabView>(gfx::Rect{}, false)); };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        const gfx::Size size = canvasSize(labSizeInput(view, context)).size();
        if (auto* blur = dynamic_cast<BlurTextLabView*>(&view); blur && size.width > 0 && size.height > 0)
            blur->fitTitle({2 * size.width - 20, 2 * size.height - 20});
        return size;
    };
    // A tap on the title opens the text-mask tool, or takes the keyboard from it.
    setup.wire = [](LabBaseView& view, const std::weak_ptr<LabEditorHost>& host) {
        if (auto* blur = dynamic_cast<BlurTextLabView*>(&view))
            blur->editTitleBlock = [host] {
                if (auto h = host.lock()) h->editMaskText();
            };
    };
    setup.hooks.clearItemBlur = [](LabBaseView& view) {
        if (auto* blur = dynamic_cast<BlurTextLabView*>(&view)) blur->clearItemBlur();
    };
    auto& hooks = setup.hooks.panel;
    hooks.itemBlurRadius = [](const LabBaseView& view) -> std::int64_t {
        const auto* blur = dynamic_cast<const BlurTextLabView*>(&view);
        return blur ? blur->itemBlurRadius() : 30;
    };
    hooks.setItemBlurRadius = [](LabBaseView& view, std::int64_t radius) {
        auto* blur = dynamic_cast<BlurTextLabView*>(&view);
        if (!blur) return;
        blur->clearItemBlur();
        blur->setItemBlurRadius(radius);
    };
    hooks.loadItemBlur = [](LabBaseView& view) {
        if (auto* blur = dynamic_cast<BlurTextLabView*>(&view)) blur->loadItemBlur();
    };
    hooks.maskTextNode = [](LabBaseView& view) -> TextNodePtr {
        auto* blur = dynamic_cast<BlurTextLabView*>(&view);
        return blur ? blur->titleNode : nullptr;
    };
    hooks.maskTextChanged = [](LabBaseView& view, const TextNodePtr&) {
        auto* blur = dynamic_cast<BlurTextLabView*>(&view);
        if (!blur) return false;
        if (blur->titleNode) blur->titleNode->setupBounds();
        blur->reloadTextMask();
        return true;
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
