/*
 * Shows one photo twice: plainly in the left half of the content, and in the right half only
 * through the letters of a caption. The left copy is a view that takes the gestures; the right one
 * is a layer masked by the glyphs, and it is moved along with the view so that the picture runs on
 * across the middle. Layout places both from the crop in the node, gestures suspend layout until
 * the new crop is written, and the export rebuilds the tree from a state frozen beforehand, whole
 * or in strips. Registration at the end connects the template to the catalogue and the editor.
 */
#include "templates/effects/half_text_lab_view.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "canvas/glyph_mask.h"
#include "canvas/lab_demo_images.h"
#include "canvas/lab_item_view.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/photo_part.h"
#include "editor/lab_setup.h"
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
#include "toolkit/date_function.h"
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

// The size requested for the picture on screen. The export does not depend on it, as it reads a
// library photo again at the size it needs.
constexpr double kPhotoSide = 1080;

gfx::Rect scaled(const gfx::Rect& r, double k) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }

// Layers made by hand do not take over the screen's scale, so it is set on each one; otherwise
// pictures and glyphs would be drawn at one pixel a point.
std::shared_ptr<ui::Layer> plainLayer(double scale, bool clips = false) {
    auto layer = ui::Layer::make();
    layer->setContentsScale(scale);
    layer->setMasksToBounds(clips);
    return layer;
}

}  // namespace

// Gives two lines, the localized name and the year: "2031-05-06" would add "2031". A shorter
// string is taken whole.
std::string HalfTextLabView::captionWording(const std::string& today) {
    // todayString starts with the calendar year (not the week-based one).
    return base::localized("Vistaloom") + "\n" + today.substr(0, 4);
}

// Returns a factor that shrinks the caption and does not enlarge one that fits. A caption of 200 x
// 300 in a half of 150 x 400 with a spacing of 10 gives 140 / 200 = 0.7. The height counts only
// when the width already fits, and the tests for zero keep an empty caption from dividing by zero.
double HalfTextLabView::fitFactor(gfx::Size caption, gfx::Size half, double spacing) {
    if (caption.width > half.width - spacing && caption.width > 0) return (half.width - spacing) / caption.width;
    if (caption.height > half.height && caption.height > 0) return half.height / caption.height;
    return 1;
}

void HalfTextLabView::initView() {
    // Makes a photo still loading for the earlier content stale, so that it cannot arrive in the
    // views built below.
    ++loadGeneration_;
    LabBaseView::initView();
    position = 1;
    auto& s = mutableSettings();
    s.forbidBgImg = true;
    s.allowCanvasRatio = true;
    s.allowItemBorder = true;
    s.allowItemRatio = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    // A ratio that is not positive means the photo's own: the layout and the canvas size both test
    // for more than zero and otherwise use the node's ratio.
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    setBackgroundColor(s.canvasColorArray.front());

    auto node = LabNode::make();
    node->reloadWithTargetRatio(-1);
    if (thumb()) node->setupWithPhoto(labDemoImage(12), s.itemRatio);
    nodeArray = {node};

    // This can run again on a view already built; without the removal the old content would stay
    // under the new.
    if (contentView) contentView->removeFromSuperview();
    const double e = screenScale();
    contentView = ui::make<ui::View>(gfx::Rect{});
    addSubview(contentView);
    srcBodyView = ui::make<ui::View>(gfx::Rect{});
    srcBodyView->setClipsToBounds(true);
    contentView->addSubview(srcBodyView);
    srcItemView = ui::make<ui::View>(gfx::Rect{});
    srcItemView->setClipsToBounds(true);
    srcBodyView->addSubview(srcItemView);
    srcImgView = ui::make<ui::ImageView>(gfx::Rect{});
    srcImgView->setContentMode(ui::ContentMode::ScaleAspectFill);
    srcItemView->addSubview(srcImgView);
    textBodyView = ui::make<ui::View>(gfx::Rect{});
    textBodyView->setClipsToBounds(true);
    contentView->addSubview(textBodyView);
    // The right half is made of layers inside the clipped text body. The item layer spans the
    // whole content, not just this half, so that its photo can use the same frame as the view on
    // the left.
    srcItemLayer = plainLayer(e, true);
    srcImgLayer = plainLayer(e);
    srcImgLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    srcItemLayer->addSublayer(srcImgLayer);
    textBodyView->layer()->addSublayer(srcItemLayer);
    textMaskLayer = plainLayer(e, true);
    // A mask lets its layer through wherever it is opaque, so these backgrounds have to be clear;
    // a filled one would show the photo as a block instead of letters.
    textMaskLayer->setBackgroundColor(gfx::Color::clear());
    textPartLayer = plainLayer(e, true);
    textPartLayer->setBackgroundColor(gfx::Color::clear());
    textMaskLayer->addSublayer(textPartLayer);
    srcItemLayer->setMask(textMaskLayer);

    srcImgView->setUserInteractionEnabled(!thumb());
    srcImgView->setMultipleTouchEnabled(!thumb());
    // The view keeps the recognizers and they keep their callbacks, so a strong pointer in a
    // callback would keep the view alive for good.
    auto weak = weakSelf<HalfTextLabView>();
    srcTapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->srcTapAction();
    });
    srcImgView->addGestureRecognizer(srcTapGesture);
    srcPanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->srcPanAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    srcImgView->addGestureRecognizer(srcPanGesture);
    srcPinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->srcPinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
    });
    srcImgView->addGestureRecognizer(srcPinchGesture);

    titleNode = TextNode::make();
    titleNode->alignment = 1;
    titleNode->fontType = FontStyleTypeSemibold;
    titleNode->fontSize = thumb() ? 60 : 120;
    if (!thumb()) {
        titleNode->paddingTop = 20;
        titleNode->paddingLeft = 10;
    }
    titleNode->textColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    titleNode->wording = captionWording(PublicFunction::todayString());
    // Measures the caption, so it comes after the font, the paddings and the wording it depends
    // on.
    titleNode->setupBounds();
    // A thumbnail loads its demo photo itself; a canvas waits until its owner has given it a photo
    // and asks for the load.
    if (thumb()) reloadDataAtIndex(-1);
}

// --- Layout ----------------------------------------------------------------------------------------------

void HalfTextLabView::setupViews() {
    LabBaseView::setupViews();
    // While a photo is being moved or is settling, the node still holds the old crop, and a layout
    // would throw the photo back to it.
    if (!contentView || forbidLayoutSubviews || nodeArray.empty()) return;
    const LabSettings& s = settings();
    const LabNode& node = *nodeArray.front();
    const double r = s.itemRatio > 0 ? s.itemRatio : node.srcRatio();
    const double pL = double(s.paddingLeft), pR = double(s.paddingRight), pT = double(s.paddingTop), pB = double(s.paddingBottom);
    // The width is tried first, then the height if that is too tall. In 300 x 400 with paddings of
    // 10, a ratio of 1 gives 280 x 280. A ratio of 0.5 would give 280 x 560, so the height becomes
    // 380 and the width 190.
    double w = bounds().width() - pL - pR, h = r > 0 ? w / r : w;
    if (h + pT + pB > bounds().height()) {
        h = bounds().height() - pT - pB;
        w = r * h;
    }
    itemFrame = {pL, pT, w, h};
    contentView->setFrame(itemFrame);
    imageFrame = srcImgView->frame();
    srcBodyView->setFrame({0, 0, w, h});
    srcItemView->setFrame({0, 0, w / 2, h});
    // The frame is worked out for the full content width although the view around it is only half
    // as wide and clips the rest; the right half continues the same picture.
    srcImgView->setFrame(node.frameWithWidth(w));
    textBodyView->setFrame({w / 2, 0, w / 2, h});
    // Moves the layer back by as much as its body is moved right. With a content width of 300 the
    // body starts at 150 and the layer at -150, so both photos have the same origin.
    srcItemLayer->setFrame({-w / 2, 0, w, h});
    srcImgLayer->setFrame(srcImgView->frame());
    textMaskLayer->setFrame({0, 0, w, h});
    // Comes last because it measures the text body, whose frame has just been set.
    reloadTextMask();
}

void HalfTextLabView::reloadTextMask() {
    if (!titleNode || !textBodyView) return;
    if (titleNode->wording && titleNode->wording->empty()) titleNode->wording = base::localized("");
    titleNode->setupBounds();
    // The measured size before fitting. The factor is applied below to the layers alone, so the
    // node's font size stays as the user set it.
    const gfx::Size caption = titleNode->bounds.size;
    const gfx::Size half = textBodyView->bounds().size;
    const double g = double(settings().itemSpacing);
    // Kept in a member because the export takes over this factor and does not work it out again.
    captionFit = fitFactor(caption, half, g);
    const double d = captionFit;
    textPartLayer->setBounds({0, 0, d * caption.width, d * caption.height});
    // The mask covers the whole content, so the visible half starts at `half.width`. With a half
    // of 150, a spacing of 10 and a caption of 200 fitted by 0.7 to 140, the centre is 150 + 10 +
    // 70 = 230, and the letters run from 160 to 300.
    textPartLayer->setPosition({half.width + g + d * caption.width / 2, half.height / 2});
    // The old glyphs have to go first: two sets in one mask would both show the photo.
    if (srcTextLayer) srcTextLayer->removeFromSuperlayer();
    srcTextLayer = makeGlyphMask(*titleNode, d, double(titleNode->transformAngle), {d * caption.width / 2, d * caption.height / 2});
    textPartLayer->addSublayer(srcTextLayer);
}

void HalfTextLabView::setupShadow() {
    LabBaseView::setupShadow();
    if (!contentView) return;
    const LabSettings& s = settings();
    // The shadow sits on the content view, which does not clip; the bodies inside do. On a
    // clipping layer the shadow would be cut off with everything else outside the bounds.
    const auto& layer = contentView->layer();
    layer->setShadowColor(s.shadowColor);
    layer->setShadowRadius(double(s.shadowRadius));
    layer->setShadowOpacity(double(float(s.shadowOpacity)));
    layer->setShadowOffset(s.shadowOffset);
}

// --- Photo and gestures ------------------------------------------------------------------------------------

void HalfTextLabView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (!allowLoadImage || nodeArray.empty() || !srcImgView) return;
    const LabNodePtr node = nodeArray.front();
    // Each load takes a new number and an answer with an older one is dropped, so a slow photo
    // cannot replace one chosen after it.
    const std::uint64_t generation = ++loadGeneration_;
    if (node->asset()) {
        auto weak = weakSelf<HalfTextLabView>();
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *node->asset(), {kPhotoSide, kPhotoSide}, false,
            [weak, generation](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                base::DispatchQueue::main().async([weak, generation, image] {
                    auto self = weak.lock();
                    // A load without a picture leaves the current one in place.
                    if (!self || !image || self->loadGeneration_ != generation) return;
                    self->showPhoto(image);
                });
            });
    } else {
        showPhoto(node->image() ? node->image() : node->demoImg());
    }
}

// Sets the picture in both halves together, and keeps it for the export state.
void HalfTextLabView::showPhoto(const gfx::ImagePtr& image) {
    srcImage = image;
    srcImgView->setImage(image);
    srcImgLayer->setContents(image);
}

void HalfTextLabView::srcTapAction() {
    // The recognizer is off while the callbacks run and on again at the end.
    srcTapGesture->setEnabled(false);
    if (editingIndex() != 0)
        setEditingIndex(0);
    else
        endEditingView();
    // Called after either branch, so the owner also hears of the tap that ends the editing.
    if (selectBlock && !nodeArray.empty()) selectBlock(nodeArray.front());
    srcTapGesture->setEnabled(true);
}

void HalfTextLabView::srcPinchAction(ui::PinchGestureRecognizer& gesture) {
    // Holds off layouts from the first step on. The hold ends in writeNode() once the photo has
    // settled, or in finishPinch() if there is nothing to settle.
    forbidLayoutSubviews = true;
    const auto state = gesture.state();
    if (state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed)
        effects::coverPinchStep(*srcImgView, gesture, contentView->bounds().size);
    else
        finishPinch();
    srcImgLayer->setFrame(srcImgView->frame());
}

void HalfTextLabView::srcPanAction(ui::PanGestureRecognizer& gesture) {
    forbidLayoutSubviews = true;
    if (gesture.state() == ui::GestureRecognizerState::Began) return;
    const bool ended = panPictureStep(gesture, *srcImgView);
    // The view is what the gesture moves; the layer has to be given the same frame at each step,
    // or the picture would break at the middle.
    srcImgLayer->setFrame(srcImgView->frame());
    if (ended) adjustImageView();
}

void HalfTextLabView::finishPinch() {
    const gfx::Rect f = srcImgView ? srcImgView->frame() : gfx::Rect{};
    // A photo without a size cannot be settled, and so the write that ends the hold on layouts
    // would not follow; it is ended here instead.
    if (f.width() == 0 || f.height() == 0) {
        forbidLayoutSubviews = false;
        return;
    }
    adjustImageView();
}

void HalfTextLabView::adjustImageView() {
    if (!srcImgView || !contentView) return;
    // The layer is captured itself, so the callback has it even if the view is gone, whereas the
    // write afterwards needs the view and checks for it.
    auto layer = srcImgLayer;
    auto weak = weakSelf<HalfTextLabView>();
    effects::settleCover(
        srcImgView, contentView->bounds().size, [layer](const gfx::Rect& target) { layer->setFrame(target); },
        [weak] {
            if (auto self = weak.lock()) self->writeNode();
        });
}

void HalfTextLabView::writeNode() {
    // Comes before the early return, so that layouts resume even when there is no crop to write.
    forbidLayoutSubviews = false;
    if (!srcImgView || nodeArray.empty()) return;
    srcImgLayer->setFrame(srcImgView->frame());
    // Stores the frame relative to the content's size. Layout and export get it back through
    // frameWithWidth(), each for its own width.
    effects::writeCoverCrop(*nodeArray.front(), srcImgView->frame(), contentView->bounds().size);
}

// --- Export ------------------------------------------------------------------------------------------------

gfx::Size HalfTextLabView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    auto& state = static_cast<HalfTextExportState&>(preparingState());
    state.pixelSize = size;
    state.itemFrame = itemFrame;
    state.photoFrame = srcImgView ? srcImgView->frame() : gfx::Rect{};
    state.srcImage = srcImage;
    if (titleNode) {
        // A copy, so that typing in the editor after this point does not change the export. It is
        // measured at once because the drawing reads its bounds.
        state.titleNode = titleNode->copiedNode();
        state.titleNode->setupBounds();
    }
    state.fit = captionFit;
    state.screenScale = screenScale();
    if (!nodeArray.empty()) {
        const LabNode& node = *nodeArray.front();
        // Remembers whether there was a photo at all, so that an empty slot is not counted as a
        // missing one.
        state.photoExpected = node.asset().has_value() || node.image() != nullptr || node.demoImg() != nullptr;
    }
    return size;
}

namespace {

// The export's geometry: f pixels a root point, k root points a canvas point.
struct HalfTextExport {
    double f = 1, k = 1;
    gfx::Rect content;      // root points
    gfx::Rect photoFrame;   // the whole photo in the content
};

// For a canvas of 300 x 400, a width of 1080 and a screen scale of 3, k is 1080 / 300 / 3 = 1.2.
// The root is then 360 x 480 points, which at 3 pixels a point makes 1080 x 1440.
HalfTextExport halfTextExport(const HalfTextExportState& state, double minWidth) {
    HalfTextExport x;
    x.f = state.screenScale > 0 ? state.screenScale : 1;
    const double shorter = std::min(state.viewSize.width, state.viewSize.height);
    x.k = shorter > 0 ? minWidth / shorter / x.f : 1;
    x.content = scaled(state.itemFrame, x.k);
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    // The crop is applied to the content's width, already enlarged by k, so the frame needs no
    // scaling of its own.
    x.photoFrame = node ? node->frameWithWidth(x.content.width()) : gfx::Rect{};
    return x;
}

// The part of the photo that the rows [top, bottom) (root points) show, in the content's points.
PhotoPart halfTextPart(const HalfTextExportState& state, const HalfTextExport& x, double top, double bottom,
                       bool streamedOnly, const base::Value::Data* fileBytes = nullptr,
                       gfx::JPEGAreaSource* source = nullptr) {
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    if (!node || !state.photoExpected) return {nullptr, {}, false, false, true};
    // A picture held in memory is used whole for every strip; only a library photo is read in
    // parts.
    if (!node->asset()) return {node->image() ? node->image() : node->demoImg(), x.photoFrame, false, false, false};
    // Moves the strip from root points to the content's. With the content 12 points down, the rows
    // 0 to 100 become -12 to 88, and the intersection leaves 0 to 88.
    const gfx::Rect rows{-x.content.x(), top - x.content.y(), state.pixelSize.width / x.f, bottom - top};
    const gfx::Rect visible = rows.intersection({0, 0, x.content.width(), x.content.height()});
    // A strip that lies wholly in the padding shows none of the photo, so nothing is read for it.
    if (visible.isNull() || visible.isEmpty()) return {nullptr, x.photoFrame, false, false, true};
    return photoPart(*node, x.photoFrame, visible, x.f, 2, streamedOnly, fileBytes, false, source);
}

// The export's layer tree, with the photo's picture at `pictureFrame` (content points) on both
// halves; one tree per thread that draws it. The caption node is read under `nodeLock` (making its
// text settles its font in the node).
std::shared_ptr<ui::Layer> halfTextRoot(const HalfTextExportState& state, const HalfTextExport& x,
                                        const gfx::ImagePtr& picture, const gfx::Rect& pictureFrame, std::mutex& nodeLock) {
    const LabSettings& s = *state.settings;
    const gfx::Size px = state.pixelSize;
    const double f = x.f, k = x.k;
    const double o = x.content.width(), t = x.content.height();
    auto root = plainLayer(f, true);
    // (W / f) x (H / f) points at scale f: exactly the reported pixels.
    root->setBounds({0, 0, px.width / f, px.height / f});
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    // The background picture takes precedence, and the colour is used only without one.
    if (state.allowCanvasBg && state.bgGradientImg)
        root->setContents(state.bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());
    auto contentLayer = plainLayer(f, true);
    contentLayer->setFrame(x.content);
    root->addSublayer(contentLayer);
    // A layer can have only one parent, so each half gets a photo layer of its own; both share the
    // one picture.
    const auto photoLayer = [&] {
        auto photo = plainLayer(f);
        photo->setFrame(pictureFrame);
        photo->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
        if (picture) photo->setContents(picture);
        return photo;
    };
    auto left = plainLayer(f, true);
    left->setFrame({0, 0, o / 2, t});
    auto leftInner = plainLayer(f, true);
    leftInner->setFrame({0, 0, o, t});
    leftInner->addSublayer(photoLayer());
    left->addSublayer(leftInner);
    contentLayer->addSublayer(left);

    auto right = plainLayer(f, true);
    // As wide as the whole content, so half of it lies past the right edge, where the content
    // layer clips it. The inner layer is moved back by the same half, which puts photo and mask in
    // the content's coordinates.
    right->setFrame({o / 2, 0, o, t});
    auto rightInner = plainLayer(f, true);
    rightInner->setFrame({-o / 2, 0, o, t});
    rightInner->addSublayer(photoLayer());
    if (state.titleNode) {
        TextNode& caption = *state.titleNode;
        const double d = state.fit, g = double(s.itemSpacing);
        const gfx::Size c = caption.bounds.size;
        // Still in canvas points. The position below is the one from reloadTextMask() times k: a
        // centre of 230 becomes 276 when k is 1.2.
        const gfx::Size half{state.itemFrame.width() / 2, state.itemFrame.height()};
        auto mask = plainLayer(f, true);
        mask->setFrame({0, 0, o, t});
        auto part = plainLayer(f, true);
        part->setBounds({0, 0, k * d * c.width, k * d * c.height});
        part->setPosition({k * (half.width + g + d * c.width / 2), k * half.height / 2});
        {
            std::lock_guard lock(nodeLock);
            part->addSublayer(makeGlyphMask(caption, d, double(caption.transformAngle), {d * c.width / 2, d * c.height / 2}, k));
        }
        mask->addSublayer(part);
        rightInner->setMask(mask);
    }
    right->addSublayer(rightInner);
    contentLayer->addSublayer(right);
    return root;
}

}  // namespace

gfx::ImagePtr HalfTextLabView::labScreenshotWithMinWidth(double minWidth) {
    auto state = std::dynamic_pointer_cast<HalfTextExportState>(exportState());
    if (!state) return nullptr;
    const gfx::Size px = state->pixelSize;
    // Written as a negation so that a size that is not a number is turned away too.
    if (!(px.width >= 1 && px.height >= 1)) return nullptr;
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    state->imageInfo = node ? effects::ownMetadata(*node) : std::nullopt;
    const HalfTextExport x = halfTextExport(*state, minWidth);
    // The whole height as a single strip, drawn from one tree.
    const PhotoPart part = halfTextPart(*state, x, 0, px.height / x.f, false);
    // There is one photo, so the count is 0 or 1; a photo merely hidden from view is not a missing
    // one.
    state->missingPhotoCount = state->photoExpected && (part.missing || (!part.picture && !part.hidden)) ? 1 : 0;
    std::mutex nodeLock;
    gfx::ImagePtr out = PublicFunction::screenshotWithLayer(halfTextRoot(*state, x, part.picture, part.frame, nodeLock), x.f);
    // The background is released once it has been drawn, since the state can outlive this call.
    state->bgGradientImg = nullptr;
    return out;
}

std::vector<std::uint8_t> HalfTextLabView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    auto state = std::dynamic_pointer_cast<HalfTextExportState>(exportState());
    // JPEG has no transparency, so a canvas that is not opaque goes to the base class, as does one
    // without a state of this type.
    if (!state ||
        !effects::opaqueCanvas(state->allowCanvasBg ? state->bgGradientImg : nullptr, state->settings->canvasColorArray))
        return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    const gfx::Size px = state->pixelSize;
    if (!(px.width >= 1 && px.height >= 1)) return LabBaseView::labJPEGWithMinWidth(minWidth, quality, error);
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    std::optional<base::Value> info;
    // The metadata is read on its own thread while the strips are drawn. It writes to a local
    // variable, so the thread has to be joined before that is used and before the function
    // returns.
    std::thread metadata([&] { info = node ? effects::ownMetadata(*node) : std::nullopt; });
    const HalfTextExport x = halfTextExport(*state, minWidth);
    // Strips drawn and encoded at once, each with the part of the photo its rows show.
    // The photo's file is read once for every strip, and decoded once for them all.
    const base::Value::Data file = node && state->photoExpected ? photoFileBytes(*node) : base::Value::Data{};
    // An empty file gives neither bytes nor a decoder, and the strips then do without both.
    const base::Value::Data* fileBytes = file.empty() ? nullptr : &file;
    const auto source = fileBytes ? gfx::JPEGAreaSource::make(file.data(), file.size()) : nullptr;
    bool missing = false;
    // One lock for all strips: they may be drawn on different threads but share the one caption
    // node.
    std::mutex nodeLock;
    std::vector<std::uint8_t> bytes = effects::bandedPhotoJPEG(
        [&](double top, double bottom, bool streamedOnly) {
            // The shared bytes and decoder are passed on only for a streamed read; otherwise the
            // part is fetched without them.
            return halfTextPart(*state, x, top, bottom, streamedOnly, streamedOnly ? fileBytes : nullptr,
                                streamedOnly ? source.get() : nullptr);
        },
        [&](const PhotoPart& part) { return halfTextRoot(*state, x, part.picture, part.frame, nodeLock); }, int(px.width),
        int(px.height), x.f, quality, &missing, error, source.get());
    metadata.join();
    // However many strips lacked the photo, it counts once.
    state->missingPhotoCount = state->photoExpected && missing ? 1 : 0;
    state->imageInfo = std::move(info);
    state->bgGradientImg = nullptr;
    return bytes;
}

// --- Editor ------------------------------------------------------------------------------------------------

gfx::Size HalfTextLabView::canvasSizeForWidth(double width, double maxHeight) const {
    const size_rules::Input in = labSizeInput(*this, width, maxHeight, width);
    // A canvas ratio chosen by the user settles the size, and the photo's shape does not matter
    // then.
    if (size_rules::hasRatioString(in)) return size_rules::canvasRatio(in).size();
    const LabSettings& s = settings();
    const double r = size_rules::usableRatio(s.itemRatio > 0 ? s.itemRatio : nodeArray.empty() ? 1 : nodeArray.front()->srcRatio());
    const double L = double(s.paddingLeft), T = double(s.paddingTop);
    // The reverse of the layout: the content's size plus its paddings. With a width of 300,
    // paddings of 10 and a ratio of 0.5 the height would be 560 + 20 = 580. Under a limit of 400
    // the width becomes 20 + 0.5 * 380 = 210, in which the layout finds its 190 x 380 again.
    double w = width, h = (width - 2 * L) / r + 2 * T;
    if (h > maxHeight) {
        h = maxHeight;
        w = 2 * L + r * (h - 2 * T);
    }
    return {w, h};
}

void HalfTextLabView::registerLabs() {
    // The registry makes thumbnails as well as canvases, so the flag is passed on; the editor's
    // setup below makes canvases only.
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<HalfTextLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "halfTextView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<HalfTextLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* half = dynamic_cast<HalfTextLabView*>(&view);
        // A view of another type gets an empty size.
        return half ? half->canvasSizeForWidth(context.minWidth, context.maxContainerHeight) : gfx::Size{};
    };
    // The text-mask editor types into the caption itself; each change redraws the glyph mask (the
    // canvas keeps its size, so nothing is rebuilt).
    setup.hooks.panel.maskTextNode = [](LabBaseView& view) -> TextNodePtr {
        auto* half = dynamic_cast<HalfTextLabView*>(&view);
        return half ? half->titleNode : nullptr;
    };
    setup.hooks.panel.maskTextChanged = [](LabBaseView& view, const TextNodePtr&) {
        if (auto* half = dynamic_cast<HalfTextLabView*>(&view)) half->reloadTextMask();
        return false;
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
