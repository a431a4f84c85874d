/*
 * Draws one photo whose left half is blurred and veiled, with a caption that shows the sharp photo
 * through its glyphs on the left and is painted plainly on the right. initView builds the views
 * and layers, setupViews sizes them, and reloadDataAtIndex passes a photo to showPhoto, which gets
 * its blur made on a background queue. Generation counters drop results that a newer request has
 * overtaken. Gestures move live frames while forbidLayoutSubviews holds layout back, then store
 * the outcome in the nodes. For export, prepareWithMinWidth must first snapshot the view into a
 * state object, from which labScreenshotWithMinWidth rebuilds the picture as a scaled layer tree.
 */
#include "templates/effects/half_blur_lab_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/glyph_mask.h"
#include "canvas/lab_demo_images.h"
#include "canvas/lab_item_view.h"
#include "canvas/lab_slot_screenshot.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/tap.h"
#include "templates/effects/cover_photo.h"
#include "templates/effects/effects_photo_support.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

// Side in pixels of the square requested for the on-screen photo; the export asks for its own
// size, worked out from the output frame.
constexpr double kPhotoSide = 1080;
const gfx::Color kVeil = gfx::Color::displayP3(1, 1, 1, 0.18);

gfx::Rect scaled(const gfx::Rect& r, double k) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }

std::shared_ptr<ui::Layer> plainLayer(double scale) {
    auto layer = ui::Layer::make();
    layer->setContentsScale(scale);
    return layer;
}

}  // namespace

// Falls back to 30, the value initView also sets, when the settings are not HalfBlurSettings. The
// export uses the same fallback, so a changed default has to be changed in all three places.
std::int64_t HalfBlurLabView::itemBlurRadius() const {
    const auto* s = settings().as<HalfBlurSettings>();
    return s ? s->itemBlurRadius : 30;
}

void HalfBlurLabView::setItemBlurRadius(std::int64_t radius) {
    // An unchanged radius returns early, which spares a needless blur pass.
    if (radius == itemBlurRadius()) return;
    editSettings<HalfBlurSettings>([radius](HalfBlurSettings& s) { s.itemBlurRadius = radius; });
    // loadItemBlur shows bluredImage again whenever it is set, so reloading without this clear
    // would keep the picture made with the old radius.
    clearItemBlur();
    loadItemBlur();
}

// Returns a factor that shrinks a caption to leave 10 points of the body free, and never enlarges
// it. Width is tested first: a 500 wide caption in a 400 wide body gives 390 / 500 = 0.78. Height
// is looked at only when the width already fits. The checks for a size above 0 keep an empty
// caption from causing a division by zero.
double HalfBlurLabView::captionFit(gfx::Size caption, gfx::Size body) {
    if (caption.width > body.width - 10 && caption.width > 0) return (body.width - 10) / caption.width;
    if (caption.height > body.height - 10 && caption.height > 0) return (body.height - 10) / caption.height;
    return 1;
}

// --- Building --------------------------------------------------------------------------------------------

void HalfBlurLabView::initView() {
    // Advancing both counters makes photo and blur callbacks still in flight from an earlier build
    // fail their generation check, so they cannot write into the views created below.
    ++loadGeneration_;
    ++blurGeneration_;
    blurPending_ = false;
    bluredImage = nullptr;
    LabBaseView::initView();
    auto& s = mutableSettingsAs<HalfBlurSettings>();
    s.forbidBgImg = true;
    s.allowCanvasRatio = true;
    s.allowItemBorder = true;
    s.allowItemRatio = true;
    // A ratio that is not positive makes setupViews take the photo's own ratio instead.
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    s.itemBlurRadius = 30;
    setBackgroundColor(s.canvasColorArray.front());

    auto node = LabNode::make();
    node->reloadWithTargetRatio(-1);
    if (thumb()) node->setupWithPhoto(labDemoImage(12), s.itemRatio);
    nodeArray = {node};

    // initView can run again on the same view, so the previous tree is detached before a new one
    // is added.
    if (contentView) contentView->removeFromSuperview();
    const double e = screenScale();
    contentView = ui::make<ui::View>(gfx::Rect{});
    addSubview(contentView);
    bodyView = ui::make<ui::View>(gfx::Rect{});
    // Clipping happens on bodyView and the shadow goes on its parent contentView, because a layer
    // that clips its content would cut off its own shadow.
    bodyView->setClipsToBounds(true);
    contentView->addSubview(bodyView);
    srcImgView = ui::make<ui::ImageView>(gfx::Rect{});
    srcImgView->setContentMode(ui::ContentMode::ScaleAspectFill);
    bodyView->addSubview(srcImgView);
    // The blur sits inside srcImgView, so it moves along with the photo. This view clips to the
    // left half while blurImgView keeps the full photo size, so blurred and sharp pixels line up
    // at the edge.
    blurView = ui::make<ui::View>(gfx::Rect{});
    blurView->setClipsToBounds(true);
    srcImgView->addSubview(blurView);
    blurImgView = ui::make<ui::ImageView>(gfx::Rect{});
    blurImgView->setContentMode(ui::ContentMode::ScaleAspectFill);
    blurView->addSubview(blurImgView);
    whiteLayer = plainLayer(e);
    whiteLayer->setBackgroundColor(kVeil);
    blurView->layer()->addSublayer(whiteLayer);
    titleHollowView = ui::make<ui::View>(gfx::Rect{});
    titleHollowView->setUserInteractionEnabled(true);
    titleHollowView->setMultipleTouchEnabled(true);
    bodyView->addSubview(titleHollowView);

    // A second, sharp copy of the photo lies over the blurred one and is visible only where its
    // mask has glyphs. In the mask, titleItemLayer clips to the left half of the body and
    // titleHollowLayer carries the glyph layer that reloadTextMask builds.
    hollowLayer = plainLayer(e);
    srcImgLayer = plainLayer(e);
    srcImgLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    hollowLayer->addSublayer(srcImgLayer);
    blurMaskLayer = plainLayer(e);
    blurMaskLayer->setBackgroundColor(gfx::Color::clear());
    titleItemLayer = plainLayer(e);
    titleItemLayer->setMasksToBounds(true);
    titleItemLayer->setBackgroundColor(gfx::Color::clear());
    titleHollowLayer = plainLayer(e);
    titleHollowLayer->setBackgroundColor(gfx::Color::clear());
    titleItemLayer->addSublayer(titleHollowLayer);
    blurMaskLayer->addSublayer(titleItemLayer);
    hollowLayer->setMask(blurMaskLayer);
    bodyView->layer()->addSublayer(hollowLayer);
    // Holds the plainly painted caption and clips it to the right half of the body, so the two
    // caption versions meet at the middle.
    titleSrcLayer = plainLayer(e);
    titleSrcLayer->setMasksToBounds(true);
    titleSrcLayer->setBackgroundColor(gfx::Color::clear());
    bodyView->layer()->addSublayer(titleSrcLayer);
    // The caption's touch target stays above the caption layers.
    titleHollowView->removeFromSuperview();
    bodyView->addSubview(titleHollowView);

    // A thumbnail ignores touches on the photo.
    const bool touches = !thumb();
    srcImgView->setUserInteractionEnabled(touches);
    srcImgView->setMultipleTouchEnabled(touches);
    // The view owns the recognizers and they own these closures, so capturing a strong pointer
    // would form a cycle and keep the view alive forever.
    auto weak = weakSelf<HalfBlurLabView>();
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
    srcImgView->addGestureRecognizer(srcTapGesture);
    titleHollowPanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->titleHollowPanAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    titleHollowView->addGestureRecognizer(titleHollowPanGesture);
    titleHollowTapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->titleHollowTapAction();
    });
    titleHollowView->addGestureRecognizer(titleHollowTapGesture);

    titleNode = TextNode::make();
    titleNode->alignment = 1;
    titleNode->fontType = FontStyleTypeBold;
    titleNode->fontSize = thumb() ? 60 : 120;
    if (!thumb()) {
        titleNode->paddingTop = 20;
        titleNode->paddingLeft = 10;
    }
    titleNode->textColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    titleNode->wording = base::localized("Vistaloom");
    // Bounds depend on the font, padding and wording, so they are measured after all of these are
    // set.
    titleNode->setupBounds();
    // Only a thumbnail loads its photo from here.
    if (thumb()) reloadDataAtIndex(-1);
}

// --- Layout ----------------------------------------------------------------------------------------------

void HalfBlurLabView::setupViews() {
    LabBaseView::setupViews();
    // During a gesture the live frames are ahead of the crop stored in the node. A layout pass now
    // would put the photo back to the old crop, so it is skipped until the flag is released.
    if (!contentView || forbidLayoutSubviews || nodeArray.empty()) return;
    const LabSettings& s = settings();
    const LabNode& node = *nodeArray.front();
    const double a = s.itemRatio > 0 ? s.itemRatio : node.srcRatio();
    const double pL = double(s.paddingLeft), pR = double(s.paddingRight), pT = double(s.paddingTop), pB = double(s.paddingBottom);
    const double W = bounds().width(), H = bounds().height();
    // Fits the item to the width first and falls back to the height when that is too tall. With a
    // 400 x 300 view, paddings of 10 and ratio 1, w and h start at 380; 300 is less than 380 + 20,
    // so h becomes 280 and w becomes 280.
    double w = W - pL - pR, h = a > 0 ? w / a : w;
    if (H < h + pT + pB) {
        h = H - pT - pB;
        w = a * h;
    }
    itemFrame = {pL, pT, w, h};
    contentView->setFrame(itemFrame);
    bodyView->setFrame({0, 0, w, h});
    bodyView->layer()->setCornerRadius(double(s.itemCorner));
    // The node keeps the crop independent of the view size, and this turns it into a frame for the
    // current width; writeNode stores it the other way round.
    srcImgView->setFrame(node.frameWithWidth(w));
    const gfx::Rect body{0, 0, w, h};
    hollowLayer->setFrame(body);
    blurMaskLayer->setFrame(body);
    titleItemLayer->setFrame({0, 0, w / 2, h});
    titleHollowLayer->setFrame(body);
    // Both calls read sizes set above: followPhoto needs the frame of srcImgView and
    // reloadTextMask the bounds of bodyView.
    followPhoto();
    reloadTextMask();
}

// Has to run after each change to the frame of srcImgView, since the blur and the sharp copy are
// placed by hand.
void HalfBlurLabView::followPhoto() {
    if (!srcImgView) return;
    const gfx::Size b = srcImgView->bounds().size;
    blurView->setFrame({0, 0, b.width / 2, b.height});
    whiteLayer->setFrame({0, 0, b.width / 2, b.height});
    blurImgView->setFrame({0, 0, b.width, b.height});
    // The blur views use the photo's own coordinates and start at 0, but this layer lives in body
    // coordinates and so takes the photo's frame with its offset.
    srcImgLayer->setFrame(srcImgView->frame());
}

// Rebuilds both glyph layers from titleNode, needed when the text, its style or the body size
// changes. For a mere move, placeCaptionLayers is enough.
void HalfBlurLabView::reloadTextMask() {
    if (!titleNode || !bodyView) return;
    titleNode->setupBounds();
    const gfx::Size body = bodyView->bounds().size;
    const gfx::Size caption = titleNode->bounds.size;
    titleFit = captionFit(caption, body);
    // The caption centre is stored as a share of the body, so it survives a resize: a ratio of
    // 0.25 in a 400 wide body gives x = 100.
    const gfx::Point center{body.width * titleNode->ratioCenter.x, body.height * titleNode->ratioCenter.y};
    if (titleMaskLayer) titleMaskLayer->removeFromSuperlayer();
    titleMaskLayer = makeGlyphMask(*titleNode, titleFit, double(titleNode->transformAngle), center);
    titleHollowLayer->addSublayer(titleMaskLayer);
    // The touch target takes the fitted size, so it matches the caption as drawn rather than its
    // natural size.
    titleHollowView->setBounds({0, 0, titleFit * caption.width, titleFit * caption.height});
    titleHollowView->setCenter(center);
    titleSrcLayer->setFrame({body.width / 2, 0, body.width / 2, body.height});
    if (titleTextLayer) titleTextLayer->removeFromSuperlayer();
    TextNodePtr copy = titleNode->copiedNode();
    // titleSrcLayer starts at the middle of the body, so half the width is taken off x. In a 400
    // wide body a centre at 250 becomes 50 here, which puts both caption halves on the same spot.
    titleTextLayer = makeGlyphMask(*copy, titleFit, double(titleNode->transformAngle), {center.x - body.width / 2, center.y});
    titleSrcLayer->addSublayer(titleTextLayer);
}

// Moves the existing glyph layers to the centre of the touch target without rebuilding them, which
// keeps dragging cheap. The right-hand layer needs the same half-width shift as in reloadTextMask.
void HalfBlurLabView::placeCaptionLayers() {
    const gfx::Point c = titleHollowView->center();
    const double half = bodyView->bounds().width() / 2;
    if (titleMaskLayer) titleMaskLayer->setPosition(c);
    if (titleTextLayer) titleTextLayer->setPosition({c.x - half, c.y});
}

void HalfBlurLabView::setItemCorner(std::int64_t corner) {
    LabBaseView::setItemCorner(corner);
    if (bodyView) bodyView->layer()->setCornerRadius(double(corner));
}

void HalfBlurLabView::setupShadow() {
    LabBaseView::setupShadow();
    if (!contentView) return;
    const LabSettings& s = settings();
    const auto& layer = contentView->layer();
    layer->setShadowColor(s.shadowColor);
    layer->setShadowRadius(double(s.shadowRadius));
    layer->setShadowOpacity(double(float(s.shadowOpacity)));
    layer->setShadowOffset(s.shadowOffset);
}

// --- Photo and blur ----------------------------------------------------------------------------------------

void HalfBlurLabView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (!allowLoadImage || nodeArray.empty() || !srcImgView) return;
    const LabNodePtr node = nodeArray.front();
    // Counted up for every kind of source, so a photo request still under way cannot replace a
    // picture that was set directly afterwards.
    const std::uint64_t generation = ++loadGeneration_;
    if (node->asset()) {
        auto weak = weakSelf<HalfBlurLabView>();
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *node->asset(), {kPhotoSide, kPhotoSide}, false,
            [weak, generation](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                // The views are touched on the main queue only. The checks there drop the result
                // if the view is gone, the image is null or a newer load has begun; a null image
                // leaves the current photo in place.
                base::DispatchQueue::main().async([weak, generation, image] {
                    auto self = weak.lock();
                    if (!self || !image || self->loadGeneration_ != generation) return;
                    self->showPhoto(image);
                });
            });
    } else if (node->image() || node->demoImg()) {
        showPhoto(node->image() ? node->image() : node->demoImg());
    } else {
        srcImage = nullptr;
        bluredImage = nullptr;
        srcImgView->setImage(nullptr);
        blurImgView->setImage(nullptr);
        srcImgLayer->setContents(nullptr);
    }
}

void HalfBlurLabView::showPhoto(const gfx::ImagePtr& image) {
    // A blurred copy of another picture is never shown over this one.
    if (image != srcImage) {
        bluredImage = nullptr;
        blurImgView->setImage(nullptr);
    }
    srcImage = image;
    srcImgView->setImage(image);
    srcImgLayer->setContents(image);
    // Must follow the assignment of srcImage, which loadItemBlur reads as its source.
    loadItemBlur();
}

// Shows the blur already held, or makes a new one on a background queue. Without a photo it does
// nothing.
void HalfBlurLabView::loadItemBlur() {
    if (!srcImage) return;
    if (bluredImage) {
        blurImgView->setImage(bluredImage);
        return;
    }
    const std::uint64_t generation = ++blurGeneration_;
    blurPending_ = true;
    // Everything the background job needs is read here and captured by value, so the job never
    // reads the view while the main thread changes it.
    const gfx::ImagePtr source = srcImage;
    const std::int64_t radius = itemBlurRadius();
    const bool processor = thumb();
    auto weak = weakSelf<HalfBlurLabView>();
    base::DispatchQueue::global().async([weak, source, radius, processor, generation] {
        gfx::ImagePtr blurred = blurredBackground(source, radius, processor);
        base::DispatchQueue::main().async([weak, blurred, generation] {
            auto self = weak.lock();
            // An overtaken job leaves blurPending_ alone too, because the flag now belongs to the
            // newer job.
            if (!self || self->blurGeneration_ != generation) return;   // a newer blur runs
            self->blurPending_ = false;
            self->bluredImage = blurred;
            self->blurImgView->setImage(blurred);
        });
    });
}

// --- Gestures ----------------------------------------------------------------------------------------------

void HalfBlurLabView::srcTapAction() {
    // The recognizer is off while the callbacks run, so a second tap cannot start this method
    // again midway.
    srcTapGesture->setEnabled(false);
    // Index 0 stands for the photo: the first tap selects it and a tap on the selected photo ends
    // editing. selectBlock is called in both cases.
    if (editingIndex() != 0)
        setEditingIndex(0);
    else
        endEditingView();
    if (selectBlock && !nodeArray.empty()) selectBlock(nodeArray.front());
    srcTapGesture->setEnabled(true);
}

void HalfBlurLabView::srcPinchAction(ui::PinchGestureRecognizer& gesture) {
    const auto state = gesture.state();
    // Set on every step and released only in writeNode or in the early exit of finishPinch, so
    // layout stays blocked while the photo settles.
    forbidLayoutSubviews = true;
    if (state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed) {
        effects::coverPinchStep(*srcImgView, gesture, bodyView->bounds().size);
        followPhoto();
    } else {
        finishPinch();
    }
}

void HalfBlurLabView::srcPanAction(ui::PanGestureRecognizer& gesture) {
    forbidLayoutSubviews = true;
    // The first event only blocks layout; the photo starts to move with the next one.
    if (gesture.state() == ui::GestureRecognizerState::Began) return;
    const bool ended = panPictureStep(gesture, *srcImgView);
    followPhoto();
    if (ended) adjustImageView();
}

void HalfBlurLabView::finishPinch() {
    const gfx::Rect f = srcImgView ? srcImgView->frame() : gfx::Rect{};
    // A photo frame without area cannot be settled, so the layout block is lifted here, as
    // writeNode will not be reached.
    if (f.width() == 0 || f.height() == 0) {
        forbidLayoutSubviews = false;
        return;
    }
    adjustImageView();
}

// Lets settleCover bring the photo to rest over the body after a gesture. The first callback gives
// the sharp copy the target frame, so the glyphs keep matching the photo; the second stores the
// result through writeNode.
void HalfBlurLabView::adjustImageView() {
    if (!srcImgView || !bodyView) return;
    auto sharp = srcImgLayer;
    auto weak = weakSelf<HalfBlurLabView>();
    effects::settleCover(
        srcImgView, bodyView->bounds().size, [sharp](const gfx::Rect& target) { sharp->setFrame(target); },
        [weak] {
            if (auto self = weak.lock()) self->writeNode();
        });
}

void HalfBlurLabView::writeNode() {
    // Released before the checks, so an early return cannot leave layout blocked for good.
    forbidLayoutSubviews = false;
    if (nodeArray.empty() || !srcImgView || !bodyView) return;
    followPhoto();
    effects::writeCoverCrop(*nodeArray.front(), srcImgView->frame(), bodyView->bounds().size);
}

void HalfBlurLabView::titleHollowPanAction(ui::PanGestureRecognizer& gesture) {
    forbidLayoutSubviews = true;
    const auto state = gesture.state();
    if (state != ui::GestureRecognizerState::Began && state != ui::GestureRecognizerState::Ended &&
        state != ui::GestureRecognizerState::Failed) {
        const gfx::Point t = gesture.translationInView(bodyView.get());
        const gfx::Point c = titleHollowView->center();
        titleHollowView->setCenter({c.x + t.x, c.y + t.y});
        // Resetting the translation makes each event report only the movement since the last one.
        // Without it the whole distance would be added again on every step.
        gesture.setTranslation({0, 0}, bodyView.get());
        const gfx::Size body = bodyView->bounds().size;
        // Guards the division for a body without area. A centre at {100, 150} in a 400 x 300 body
        // is stored as {0.25, 0.5}, which reloadTextMask and the export turn back into points.
        if (body.width > 0 && body.height > 0)
            titleNode->ratioCenter = {titleHollowView->center().x / body.width, titleHollowView->center().y / body.height};
    }
    if (state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Failed ||
        state == ui::GestureRecognizerState::Cancelled)
        forbidLayoutSubviews = false;
    placeCaptionLayers();
}

void HalfBlurLabView::titleHollowTapAction() {
    titleHollowTapGesture->setEnabled(false);
    editingSub = false;
    if (editTitleBlock) editTitleBlock();
    titleHollowTapGesture->setEnabled(true);
}

// --- Export ------------------------------------------------------------------------------------------------

gfx::Size HalfBlurLabView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    auto& state = static_cast<HalfBlurExportState&>(preparingState());
    state.pixelSize = size;
    state.itemFrame = itemFrame;
    state.photoFrame = srcImgView ? srcImgView->frame() : gfx::Rect{};
    // May still be null while a blur is running; the export then makes its own.
    state.blurredImage = bluredImage;
    state.srcImage = srcImage;
    if (titleNode) {
        // A copy, so that later edits to the caption do not change an export already prepared.
        state.titleNode = titleNode->copiedNode();
        state.titleNode->setupBounds();
    }
    state.titleFit = titleFit;
    state.screenScale = screenScale();
    if (!nodeArray.empty()) {
        const LabNode& node = *nodeArray.front();
        // Records that a photo should exist, so the export can tell a failed fetch from an item
        // that never had one.
        state.photoExpected = node.asset().has_value() || node.image() != nullptr || node.demoImg() != nullptr;
    }
    return size;
}

gfx::ImagePtr HalfBlurLabView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<HalfBlurExportState>(exportState());
    if (!state) return nullptr;
    const LabSettings& s = *state->settings;
    const gfx::Size px = state->pixelSize;
    // Written as a negated test so that NaN sizes are refused as well as those below one pixel.
    if (!(px.width >= 1 && px.height >= 1)) return nullptr;
    const double e = state->screenScale > 0 ? state->screenScale : 1;
    const double shorter = std::min(state->viewSize.width, state->viewSize.height);
    // Converts view points to points of the export tree, where each point is e pixels. With a
    // shorter side of 400, minWidth 1200 and e = 2, k is 1200 / 400 / 2 = 1.5, so a 100 point
    // frame becomes 150 points or 300 pixels.
    const double k = shorter > 0 ? minWidth / shorter / e : 1;
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    state->imageInfo = node ? effects::ownMetadata(*node) : std::nullopt;

    const gfx::Rect photoFrame = scaled(state->photoFrame, k);
    gfx::ImagePtr picture;
    if (node && state->photoExpected) {
        bool missing = false;
        // The request is in pixels, hence the factor e, and is rounded up so that the photo is not
        // asked for a fraction too small.
        if (node->asset())
            picture = LabSlotScreenshot::fetchPhoto(*node, {std::ceil(photoFrame.width() * e), std::ceil(photoFrame.height() * e)}, &missing);
        else
            picture = node->image() ? node->image() : node->demoImg();
    }
    state->missingPhotoCount = state->photoExpected && !picture ? 1 : 0;
    gfx::ImagePtr blurred = state->blurredImage;
    // Runs only if the snapshot held no blur, and uses the radius saved in the state instead of
    // the view's current one.
    if (!blurred && picture) {
        const auto* own = state->settingsAs<HalfBlurSettings>();
        blurred = blurredBackground(picture, own ? own->itemBlurRadius : 30, false);
    }

    auto root = plainLayer(e);
    root->setBounds({0, 0, px.width / e, px.height / e});
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    // The gradient wins over the plain colour when it is allowed and present. With neither, the
    // root layer gets no background.
    if (state->allowCanvasBg && state->bgGradientImg)
        root->setContents(state->bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());

    const gfx::Rect content = scaled(state->itemFrame, k);
    auto contentLayer = plainLayer(e);
    contentLayer->setFrame(content);
    if (s.shadowRadius > 0) {
        contentLayer->setShadowColor(s.shadowColor);
        // Lengths such as radius and offset grow with k; opacity is a proportion and stays as it
        // is.
        contentLayer->setShadowRadius(double(s.shadowRadius) * k);
        contentLayer->setShadowOpacity(double(float(s.shadowOpacity)));
        contentLayer->setShadowOffset({s.shadowOffset.width * k, s.shadowOffset.height * k});
    }
    root->addSublayer(contentLayer);
    const gfx::Rect body{0, 0, content.width(), content.height()};
    // From here the layers mirror the live tree: an unclipped parent with the shadow, and inside
    // it a clipped body with the rounded corners.
    auto bodyLayer = plainLayer(e);
    bodyLayer->setFrame(body);
    bodyLayer->setMasksToBounds(true);
    bodyLayer->setCornerRadius(k * double(s.itemCorner));
    contentLayer->addSublayer(bodyLayer);

    // The photo with its blurred, veiled left half.
    auto photo = plainLayer(e);
    photo->setFrame(photoFrame);
    if (picture) photo->setContents(picture);
    photo->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    bodyLayer->addSublayer(photo);
    auto blurHalf = plainLayer(e);
    // Half of the photo frame rather than of the body, as in followPhoto, so the blur edge lands
    // where it does on screen.
    blurHalf->setFrame({0, 0, photoFrame.width() / 2, photoFrame.height()});
    blurHalf->setMasksToBounds(true);
    photo->addSublayer(blurHalf);
    auto blurLayer = plainLayer(e);
    blurLayer->setFrame({0, 0, photoFrame.width(), photoFrame.height()});
    blurLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (blurred) blurLayer->setContents(blurred);
    blurHalf->addSublayer(blurLayer);
    auto veil = plainLayer(e);
    veil->setFrame(blurHalf->bounds());
    veil->setBackgroundColor(kVeil);
    blurHalf->addSublayer(veil);

    if (state->titleNode) {
        TextNode& caption = *state->titleNode;
        // The centre is measured on the unscaled item frame, unlike the layer frames around it,
        // because k goes to makeGlyphMask as a separate argument.
        const gfx::Size liveBody = state->itemFrame.size;
        const gfx::Point center{liveBody.width * caption.ratioCenter.x, liveBody.height * caption.ratioCenter.y};
        // The sharp photo through the glyphs, on the left half only.
        auto hollow = plainLayer(e);
        hollow->setFrame(body);
        auto sharp = plainLayer(e);
        sharp->setFrame(photoFrame);
        sharp->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        if (picture) sharp->setContents(picture);
        hollow->addSublayer(sharp);
        auto maskRoot = plainLayer(e);
        maskRoot->setFrame(body);
        auto leftHalf = plainLayer(e);
        leftHalf->setFrame({0, 0, body.width() / 2, body.height()});
        leftHalf->setMasksToBounds(true);
        leftHalf->addSublayer(makeGlyphMask(caption, state->titleFit, double(caption.transformAngle), center, k));
        maskRoot->addSublayer(leftHalf);
        hollow->setMask(maskRoot);
        bodyLayer->addSublayer(hollow);
        // The white caption on the right half.
        auto rightHalf = plainLayer(e);
        rightHalf->setFrame({body.width() / 2, 0, body.width() / 2, body.height()});
        rightHalf->setMasksToBounds(true);
        // Shifted by half of the unscaled body, matching the unscaled centre; using the scaled
        // body.width() here would pull the two caption halves apart whenever k is not 1.
        rightHalf->addSublayer(makeGlyphMask(caption, state->titleFit, double(caption.transformAngle),
                                             {center.x - liveBody.width / 2, center.y}, k));
        bodyLayer->addSublayer(rightHalf);
    }
    gfx::ImagePtr out = PublicFunction::screenshotWithLayer(root, e);
    // Dropped once the picture is drawn, so the state does not keep the gradient image in memory.
    // A second render from the same state would fall back to the canvas colour.
    state->bgGradientImg = nullptr;
    return out;
}

}  // namespace vl
