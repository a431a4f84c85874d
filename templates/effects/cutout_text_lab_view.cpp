/*
 * Shows one photo blurred, with a sharp, darkened copy visible only through a title's letters and
 * outline, and exports the same picture. initView builds the views and layers, setupViews sizes
 * them, reloadTextMask rebuilds the title, and followPhoto and placeTitle only resize or move what
 * exists. Loading ends in showPhoto, which fills the sharp layer at once and the blurred view when
 * the blur cache delivers. Gestures raise forbidLayoutSubviews so that layout can't overwrite a
 * photo in motion. prepareWithMinWidth gathers the export state from which
 * labScreenshotWithMinWidth later draws.
 */
#include "templates/effects/cutout_text_lab_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_item_view.h"
#include "canvas/lab_registry.h"
#include "canvas/lab_slot_screenshot.h"
#include "canvas/layer_tree_export.h"
#include "platform/base/dispatch.h"
#include "platform/base/localization.h"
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
#include "toolkit/image_manager.h"
#include "toolkit/public_function.h"

namespace vl {

namespace {

std::shared_ptr<ui::Layer> plainLayer(double scale) {
    auto layer = ui::Layer::make();
    layer->setContentsScale(scale);
    return layer;
}

gfx::Rect scaled(const gfx::Rect& r, double k) { return {r.x() * k, r.y() * k, r.width() * k, r.height() * k}; }

constexpr double kPi = 3.14159265358979323846;

std::string placeholder() { return base::localized("Your Text"); }

// The title's letters and outline band at its own box size, centred at `centre` of a `panel`.
TextMaskPair titleLayers(TextNode& node, gfx::Size panel, gfx::Point centre) {
    // This changes the caller's node, which keeps the centre after the call; cutoutTree therefore
    // passes a copy.
    node.ratioCenter = centre;
    TextMaskPair pair = makeTextMaskPair(node, panel);
    return pair;
}

}  // namespace

std::shared_ptr<CutoutTextLabView> CutoutTextLabView::make(bool thumb) { return ui::make<CutoutTextLabView>(gfx::Rect{}, thumb); }

// --- Building -----------------------------------------------------------------------------------------

void CutoutTextLabView::initView() {
    // A raised generation makes photo replies still under way from before the rebuild drop out in
    // reloadDataAtIndex.
    ++loadGeneration_;
    blurCache.clear();
    LabBaseView::initView();
    auto& s = mutableSettingsAs<CutoutTextSettings>();
    s.forbidBgImg = true;
    s.allowCanvasRatio = true;
    s.allowItemBorder = true;
    s.allowItemRatio = true;
    s.canvasRatio = -1;
    // A value not above 0 makes setupViews use the photo's own ratio, or 1 when that is unusable.
    s.itemRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.itemRatioString = base::localized("Auto");
    s.canvasColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    s.maskRatioCenterX = s.maskRatioCenterY = 0.5;
    s.itemBlurRadius = 30;
    setBackgroundColor(s.canvasColorArray.front());

    auto node = LabNode::make();
    node->reloadWithTargetRatio(-1);
    if (thumb()) node->setupWithPhoto(labDemoImage(7), s.itemRatio);
    nodeArray = {node};

    // On a repeated run the old content view has to go first, or two would lie on top of each
    // other.
    if (contentView) contentView->removeFromSuperview();
    const double e = screenScale();
    contentView = ui::make<ui::View>(gfx::Rect{});
    addSubview(contentView);
    bodyView = ui::make<ui::View>(gfx::Rect{});
    // The body clips the photo and rounds its corners, while the shadow belongs to the content
    // view around it: a layer that clips would cut off its own shadow.
    bodyView->setClipsToBounds(true);
    contentView->addSubview(bodyView);
    srcImgView = ui::make<ui::ImageView>(gfx::Rect{});
    srcImgView->setContentMode(ui::ContentMode::ScaleAspectFill);
    bodyView->addSubview(srcImgView);
    const bool touches = !thumb();
    srcImgView->setUserInteractionEnabled(touches);
    srcImgView->setMultipleTouchEnabled(touches);

    // The view owns the recognisers, so their handlers hold it weakly; a strong reference would
    // close a cycle and keep both alive.
    auto weak = weakSelf<CutoutTextLabView>();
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
    // This lets shouldReceiveTouch keep the photo's tap away from the title.
    srcTapGesture->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
    srcImgView->addGestureRecognizer(srcTapGesture);

    // The title window: the sharp photo darkened by half-transparent black, seen through the title.
    hollowItemLayer = plainLayer(e);
    hollowImgLayer = plainLayer(e);
    hollowImgLayer->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    hollowItemLayer->addSublayer(hollowImgLayer);
    hollowDarkLayer = plainLayer(e);
    hollowDarkLayer->setBackgroundColor(gfx::Color::displayP3(0, 0, 0, 0.5));
    // Added after the sharp photo so that it lies above it and darkens it.
    hollowItemLayer->addSublayer(hollowDarkLayer);
    srcImgView->layer()->addSublayer(hollowItemLayer);
    hollowMaskLayer = plainLayer(e);
    // A mask counts only by its alpha: with a clear background the window stays invisible except
    // where reloadTextMask adds letters and outline.
    hollowMaskLayer->setBackgroundColor(gfx::Color::clear());
    hollowItemLayer->setMask(hollowMaskLayer);
    textLabel = nullptr;
    textOutline = nullptr;

    // An empty view over the title that receives its pan and tap, since layers take no touches;
    // placeTitle keeps it on the text's frame.
    hollowView = ui::make<ui::View>(gfx::Rect{});
    hollowView->setUserInteractionEnabled(true);
    hollowView->setMultipleTouchEnabled(true);
    srcImgView->addSubview(hollowView);
    hollowPanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->hollowPanAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    hollowView->addGestureRecognizer(hollowPanGesture);
    hollowTapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->hollowTapAction();
    });
    hollowView->addGestureRecognizer(hollowTapGesture);

    titleNode = TextNode::make();
    titleNode->alignment = 1;
    titleNode->fontType = FontStyleTypeBold;
    titleNode->fontSize = thumb() ? 32 : 64;
    titleNode->textColorArray = {gfx::Color::displayP3(1, 1, 1, 1)};
    titleNode->strokeWidth = 3;
    titleNode->wording = placeholder();
    // Called once font and wording are set, as reloadTextMask does again after the title has been
    // typed.
    titleNode->setupBounds();

    editingTitle = false;
    titleTextView = ui::make<ui::TextView>(gfx::Rect{});
    titleTextView->setHidden(true);
    titleTextView->setTextColor(gfx::Color::displayP3(1, 1, 1, 1));
    titleTextView->setFont(titleNode->textFont());
    titleTextView->setText(titleNode->wording.value_or(""));
    titleTextView->setTextAlignment(gfx::TextAlignment::Center);
    titleTextView->setBackgroundColor(gfx::Color::clear());
    titleTextView->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(weak.lock()));
    // Added after the body, so the typed text lies above the photo.
    contentView->addSubview(titleTextView);

    if (thumb()) {
        reloadDataAtIndex(-1);
        loadBlurMask();
        reloadTextMask();
    }
}

// The centre is a fraction of the photo's size, not of the panel's, so the title stays on the same
// spot of the picture when the photo is panned or pinched. Settings of another type give the
// middle.
gfx::Point CutoutTextLabView::maskRatioCenter() const {
    const auto* s = settings().as<CutoutTextSettings>();
    return s ? gfx::Point{s->maskRatioCenterX, s->maskRatioCenterY} : gfx::Point{0.5, 0.5};
}

void CutoutTextLabView::setMaskRatioCenter(gfx::Point c) {
    editSettings<CutoutTextSettings>([c](CutoutTextSettings& s) {
        s.maskRatioCenterX = c.x;
        s.maskRatioCenterY = c.y;
    });
}

std::int64_t CutoutTextLabView::itemBlurRadius() const {
    const auto* s = settings().as<CutoutTextSettings>();
    return s ? s->itemBlurRadius : 30;
}

void CutoutTextLabView::setItemBlurRadius(std::int64_t radius) {
    editSettings<CutoutTextSettings>([radius](CutoutTextSettings& s) { s.itemBlurRadius = radius; });
}

// Asks for the copy by both the current photo and the current radius; when there is none,
// labScreenshotWithMinWidth makes one for the export.
gfx::ImagePtr CutoutTextLabView::bluredImage() const { return blurCache.copyFor(srcImage, itemBlurRadius()); }

// --- Layout -------------------------------------------------------------------------------------------

void CutoutTextLabView::setupViews() {
    LabBaseView::setupViews();
    // During a gesture and its settling the photo's frame is ahead of the node's crop; a layout at
    // that time would put the photo back to the stored one.
    if (!contentView || forbidLayoutSubviews || nodeArray.empty() || !nodeArray.front()) return;
    const LabSettings& s = settings();
    const LabNode& node = *nodeArray.front();
    const double srcRatio = node.srcRatio();
    // A set item ratio wins, then the photo's own, then a square. The finite and positive checks
    // keep a useless ratio out of the division below.
    const double r = s.itemRatio > 0 ? s.itemRatio : (std::isfinite(srcRatio) && srcRatio > 0 ? srcRatio : 1);
    const double L = double(s.paddingLeft), R = double(s.paddingRight), T = double(s.paddingTop), B = double(s.paddingBottom);
    const double W = bounds().width(), H = bounds().height();
    // The full width is tried first, and the height decides if that is too tall. Bounds of 300 by
    // 400 with padding 10 on each side and r = 0.5 give w = 280 and h = 560; 10 + 560 + 10 exceeds
    // 400, so h becomes 380 and w 190.
    double w = W - L - R, h = w / r;
    if (T + h + B > H) {
        h = H - T - B;
        w = r * h;
    }
    // Paddings larger than the bounds would give negative sizes; the panel shrinks to nothing
    // instead.
    w = std::max(0.0, w);
    h = std::max(0.0, h);
    // The panel starts at the left and top padding and is not centred in the space left over. The
    // export reads this same frame.
    itemFrame = {L, T, w, h};
    contentView->setFrame(itemFrame);
    bodyView->setFrame({0, 0, w, h});
    bodyView->layer()->setCornerRadius(double(s.itemCorner));
    // The node supplies the photo's frame for a given panel width; cutoutTree asks it in the same
    // way with the export's width, so both show the same crop.
    srcImgView->setFrame(node.frameWithWidth(w));
    titleTextView->setFrame({0, 0, w, h});
    // Has to follow the photo's new frame, because the title is built and placed from the photo's
    // bounds.
    reloadTextMask();
    updateTextViewInsets();
}

// Fits the title window to the photo's bounds after a change of size, as its layers don't resize
// by themselves. The window is a sublayer of the photo, so its frames start at 0, 0 and a mere pan
// needs no call.
void CutoutTextLabView::followPhoto() {
    if (!srcImgView || !hollowItemLayer) return;
    const gfx::Rect b{{0, 0}, srcImgView->bounds().size};
    hollowItemLayer->setFrame(b);
    hollowImgLayer->setFrame(b);
    hollowDarkLayer->setFrame(b);
    hollowMaskLayer->setFrame(b);
    placeTitle();
}

// Turns the stored fractions into points: 0.25, 0.5 on a 400 by 300 photo puts the title at 100,
// 150. Only positions change and the letters are not rebuilt, so a pinch enlarges the photo but
// not the title.
void CutoutTextLabView::placeTitle() {
    if (!srcImgView || !hollowView) return;
    const gfx::Size p = srcImgView->bounds().size;
    const gfx::Point m = maskRatioCenter();
    const gfx::Point c{p.width * m.x, p.height * m.y};
    if (textLabel) textLabel->setPosition(c);
    if (textOutline) textOutline->setPosition(c);
    // Read after the position is set, since a layer's frame follows from its position.
    if (textLabel) hollowView->setFrame(textLabel->frame());
}

// Rebuilds the title from its node, which is needed when the wording or the photo's layout has
// changed. The old layers are taken out first, or the old letters would stay cut into the window.
void CutoutTextLabView::reloadTextMask() {
    if (!titleNode || !hollowMaskLayer || !srcImgView) return;
    // An empty title would leave nothing to see or to tap, so the placeholder takes its place; the
    // export applies the same rule to its copy.
    if (titleNode->wording.value_or("").empty()) titleNode->wording = placeholder();
    titleNode->setupBounds();
    if (titleTextView) titleTextView->setFont(titleNode->textFont());
    if (textLabel) textLabel->removeFromSuperlayer();
    if (textOutline) textOutline->removeFromSuperlayer();
    const gfx::Size p = srcImgView->bounds().size;
    TextMaskPair pair = titleLayers(*titleNode, p, maskRatioCenter());
    textLabel = pair.mask;
    textOutline = pair.outline;
    // The outline band is part of the window as well: the stroke shows the sharp photo too.
    if (textOutline) {
        // A layer drawn at the default scale of 1 would look soft on a denser screen.
        textOutline->setContentsScale(screenScale());
        hollowMaskLayer->addSublayer(textOutline);
    }
    textLabel->setContentsScale(screenScale());
    hollowMaskLayer->addSublayer(textLabel);
    hollowItemLayer->setMask(hollowMaskLayer);
    // The new layers have no place yet; this sizes the mask around them and moves the touch view
    // onto the text.
    followPhoto();
}

void CutoutTextLabView::setItemCorner(std::int64_t corner) {
    LabBaseView::setItemCorner(corner);
    // The body gets the corner at once, without waiting for setupViews, which sets it again from
    // the settings.
    if (bodyView) bodyView->layer()->setCornerRadius(double(corner));
}

void CutoutTextLabView::setupShadow() {
    LabBaseView::setupShadow();
    if (!contentView) return;
    const LabSettings& s = settings();
    const auto& layer = contentView->layer();
    layer->setShadowColor(s.shadowColor);
    layer->setShadowRadius(double(s.shadowRadius));
    // The opacity is narrowed to float here and in cutoutTree alike, so canvas and export use the
    // identical value.
    layer->setShadowOpacity(double(float(s.shadowOpacity)));
    layer->setShadowOffset(s.shadowOffset);
}

void CutoutTextLabView::resetData() {
    clearBlurMask();
    setMaskRatioCenter({0.5, 0.5});
}

// --- Photo and blur -----------------------------------------------------------------------------------

void CutoutTextLabView::reloadDataAtIndex(long index) {
    LabBaseView::reloadDataAtIndex(index);
    if (!allowLoadImage || nodeArray.empty() || !nodeArray.front() || !srcImgView) return;
    const LabNodePtr node = nodeArray.front();
    // Each load takes its own number. If load 2 starts before load 1 has answered, the reply to
    // load 1 compares 1 with 2 and is dropped.
    const std::uint64_t generation = ++loadGeneration_;
    if (node->asset()) {
        auto weak = weakSelf<CutoutTextLabView>();
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *node->asset(), {kPhotoSide, kPhotoSide}, false,
            [weak, generation](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                // Views may be changed only on the main thread, whichever thread the answer comes
                // on. The weak reference is resolved there too, so a waiting reply doesn't keep
                // the view alive.
                base::DispatchQueue::main().async([weak, generation, image] {
                    auto self = weak.lock();
                    if (!self || !image || self->loadGeneration_ != generation) return;   // a newer photo was asked for
                    self->showPhoto(image);
                });
            });
    } else if (node->image() || node->demoImg()) {
        // The node's own image goes before the demo picture.
        showPhoto(node->image() ? node->image() : node->demoImg());
    } else {
        // Without a photo both layers are emptied, and srcImage becomes null so that a blur still
        // being made fails the comparison in loadBlurMask.
        srcImage = nullptr;
        blurCache.clear();
        srcImgView->setImage(nullptr);
        hollowImgLayer->setContents(nullptr);
    }
}

void CutoutTextLabView::showPhoto(const gfx::ImagePtr& image) {
    // The blurred copy of another picture is never shown under this one.
    if (image != srcImage) srcImgView->setImage(nullptr);
    // Must be set before loadBlurMask, which captures it and compares it again when the copy
    // arrives.
    srcImage = image;
    hollowImgLayer->setContents(image);
    loadBlurMask();
}

void CutoutTextLabView::clearBlurMask() { blurCache.clear(); }

void CutoutTextLabView::loadBlurMask() {
    if (nodeArray.empty() || !nodeArray.front() || !srcImage || !srcImgView) return;
    auto weak = weakSelf<CutoutTextLabView>();
    const gfx::ImagePtr photo = srcImage;
    blurCache.load(photo, itemBlurRadius(), thumb(), [weak, photo](const gfx::ImagePtr& copy) {
        auto self = weak.lock();
        // The photo may have been replaced while its copy was being made. Images are compared as
        // pointers, so only the very same object passes.
        if (!self || self->srcImage != photo) return;
        self->srcImgView->setImage(copy);
    });
}

// --- Typing -------------------------------------------------------------------------------------------

void CutoutTextLabView::setEditing(bool editing) {
    // Only the change from typing to not typing takes the text over; a repeated call with false
    // leaves the title as it is. This has to come before the flag is overwritten.
    if (editingTitle && !editing) takeTypedTitle();
    editingTitle = editing;
    // The window is hidden while the text view shows the same words, or the title would be seen
    // twice.
    if (hollowItemLayer) hollowItemLayer->setHidden(editing);
    if (titleTextView) {
        if (editing) {
            titleTextView->setText(titleNode ? titleNode->wording.value_or("") : std::string());
            // Follows setText because the insets depend on the height of the new text.
            updateTextViewInsets();
        }
        titleTextView->setHidden(!editing);
    }
}

void CutoutTextLabView::takeTypedTitle() {
    if (!titleNode || !titleTextView) return;
    titleNode->wording = titleTextView->text();
    reloadTextMask();   // an empty wording becomes the placeholder again
}

// May be called when nothing is being typed: setEditing(false) then takes no text.
void CutoutTextLabView::endEditingTitle() {
    if (titleTextView) titleTextView->resignFirstResponder();
    setEditing(false);
}

// Centres the text vertically by sharing the free height between top and bottom: a view 300 high
// with 100 of text gets 100 on either side. Text taller than the view gives 0, not a negative
// inset.
void CutoutTextLabView::updateTextViewInsets() {
    if (!titleTextView) return;
    const double h = titleTextView->bounds().height();
    const double f = titleTextView->sizeThatFits({titleTextView->bounds().width(), 999}).height;
    const double v = std::max(0.0, (h - f) / 2);
    titleTextView->setContentInset({v, 0, v, 0});
}

bool CutoutTextLabView::textViewShouldBeginEditing(ui::TextView& view) {
    // Text equal to the placeholder counts as not yet typed and is cleared for the user. If
    // nothing is entered, reloadTextMask brings it back.
    if (view.text() == placeholder()) view.setText("");
    return true;
}

void CutoutTextLabView::textViewDidChange(ui::TextView&) { updateTextViewInsets(); }

// --- Gestures -----------------------------------------------------------------------------------------

bool CutoutTextLabView::shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) {
    // The photo's tap leaves the title to its own recognisers.
    if (touch && recognizer == srcTapGesture.get() && srcImgView && hollowView)
        return !hollowView->frame().contains(touch->locationInView(srcImgView.get()));
    // Other recognisers follow the base class. The test above is made in the photo's coordinates
    // because hollowView's frame is expressed in them.
    return LabBaseView::shouldReceiveTouch(recognizer, touch);
}

// Ends typing when the photo is tapped beside the title; at other times the tap changes nothing
// and editTitleBlock is not called.
void CutoutTextLabView::srcTapAction() {
    // The recogniser is off while the handler runs. A return added before the last line would
    // leave the tap switched off.
    srcTapGesture->setEnabled(false);
    if (editingTitle) {
        if (titleTextView) titleTextView->resignFirstResponder();
        setEditing(false);
        if (editTitleBlock) editTitleBlock();
    }
    srcTapGesture->setEnabled(true);
}

void CutoutTextLabView::hollowTapAction() {
    hollowTapGesture->setEnabled(false);
    setEditing(!editingTitle);
    // Called after setEditing, so a listener that reads editingTitle finds the new value.
    if (editTitleBlock) editTitleBlock();
    hollowTapGesture->setEnabled(true);
}

void CutoutTextLabView::srcPinchAction(ui::PinchGestureRecognizer& gesture) {
    const auto state = gesture.state();
    // Raised at each step; finishPinch lowers it for an empty photo, otherwise writeNode does
    // after settling.
    forbidLayoutSubviews = true;
    if (state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed)
        effects::coverPinchStep(*srcImgView, gesture, bodyView->bounds().size);
    else
        finishPinch();
    // The pinch has changed the photo's bounds, so the window, its mask and the title's position
    // must be worked out again.
    followPhoto();
}

void CutoutTextLabView::srcPanAction(ui::PanGestureRecognizer& gesture) {
    forbidLayoutSubviews = true;
    if (gesture.state() != ui::GestureRecognizerState::Began) {
        // A true result from panPictureStep starts the settling, which ends in writeNode and so
        // allows layout again.
        if (panPictureStep(gesture, *srcImgView)) adjustImageView();
    }
}

void CutoutTextLabView::finishPinch() {
    const gfx::Rect f = srcImgView ? srcImgView->frame() : gfx::Rect{};
    // A photo without area has nothing to settle. As writeNode does not run on this path, the flag
    // has to be lowered here, or layout would stay blocked.
    if (f.width() * f.height() == 0) {
        forbidLayoutSubviews = false;
        return;
    }
    adjustImageView();
}

void CutoutTextLabView::adjustImageView() {
    if (!srcImgView || !bodyView) return;
    auto weak = weakSelf<CutoutTextLabView>();
    // The callback for the move is empty because the title window lies inside the photo's layer
    // and slides along with it. The view is held weakly, as it may be gone when the animation
    // ends.
    effects::settleCover(
        srcImgView, bodyView->bounds().size, [](const gfx::Rect&) {},
        [weak] {
            if (auto self = weak.lock()) self->writeNode();
        });
}

void CutoutTextLabView::writeNode() {
    // Lowered before the checks, so that an early return can't leave layout blocked.
    forbidLayoutSubviews = false;
    if (nodeArray.empty() || !srcImgView || !bodyView) return;
    // With the crop in the node, the next setupViews puts the photo where the gesture left it.
    effects::writeCoverCrop(*nodeArray.front(), srcImgView->frame(), bodyView->bounds().size);
    followPhoto();
}

void CutoutTextLabView::hollowPanAction(ui::PanGestureRecognizer& gesture) {
    forbidLayoutSubviews = true;
    const auto state = gesture.state();
    // The title moves in the steps between start and end; Began, Ended and Failed leave it where
    // it is.
    if (state != ui::GestureRecognizerState::Began && state != ui::GestureRecognizerState::Ended &&
        state != ui::GestureRecognizerState::Failed) {
        const gfx::Point t = gesture.translationInView(srcImgView.get());
        const gfx::Point c = hollowView->center();
        const gfx::Point moved{c.x + t.x, c.y + t.y};
        // Resetting the translation makes the next step report only the new movement; otherwise
        // the earlier distance would be added again each time.
        gesture.setTranslation({0, 0}, srcImgView.get());
        const gfx::Size p = srcImgView->bounds().size;
        // Stored as a fraction of the photo: a title at x 100 on a photo 400 wide, dragged by 20,
        // goes from 0.25 to 0.3. The check avoids dividing by an empty photo's size.
        if (p.width > 0 && p.height > 0) setMaskRatioCenter({moved.x / p.width, moved.y / p.height});
        placeTitle();
    }
    if (state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Failed ||
        state == ui::GestureRecognizerState::Cancelled)
        forbidLayoutSubviews = false;
}

// --- Export -------------------------------------------------------------------------------------------

gfx::Size CutoutTextLabView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    const gfx::Size size = shorterSideExportSize(viewSize, minWidth);
    // The cast is unchecked: preparingState() must already be a CutoutTextExportState here.
    auto& state = static_cast<CutoutTextExportState&>(preparingState());
    state.pixelSize = size;
    state.itemFrame = itemFrame;
    state.blurredImage = bluredImage();
    state.shownPhoto = srcImage;
    state.blurRadius = itemBlurRadius();
    state.maskRatioCenter = maskRatioCenter();
    if (titleNode) {
        // Working on a copy lets unfinished typing enter the export without changing the title on
        // the canvas.
        state.titleNode = titleNode->copiedNode();
        if (editingTitle && titleTextView) state.titleNode->wording = titleTextView->text();
        if (state.titleNode->wording.value_or("").empty()) state.titleNode->wording = placeholder();
        state.titleNode->setupBounds();
    }
    state.screenScale = screenScale();
    // Tells the export whether a photo it can't fetch counts as missing or the slot was simply
    // empty.
    state.photoExpected = !nodeArray.empty() && nodeArray.front() && !nodeArray.front()->emptyNode();
    return size;
}

namespace {

// The export's tree: the canvas, the panel (shadowed, rounded, turned) with the blurred photo, and
// the title window (the sharp photo darkened) in the photo's coordinates. A fresh tree each call.
std::shared_ptr<ui::Layer> cutoutTree(const CutoutTextExportState& state, double W, double H, double S, double k,
                                      const gfx::ImagePtr& sharp, const gfx::ImagePtr& blurred) {
    const LabSettings& s = *state.settings;
    const LabNode* node = state.nodeArray.empty() ? nullptr : state.nodeArray.front().get();
    auto root = plainLayer(S);
    // Layer frames are in points and S turns them into pixels: an export 1200 pixels wide at S = 3
    // is a root of 400 points.
    root->setFrame({0, 0, W / S, H / S});
    root->setMasksToBounds(true);
    root->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    // A gradient picture takes precedence over the plain canvas colour.
    if (state.allowCanvasBg && state.bgGradientImg)
        root->setContents(state.bgGradientImg);
    else if (!s.canvasColorArray.empty())
        root->setBackgroundColor(s.canvasColorArray.front());

    auto item = plainLayer(S);
    item->setFrame(scaled(state.itemFrame, k));
    item->setShadowColor(s.shadowColor);
    // Lengths such as offset, radius and corner grow with k to keep their proportion to the panel;
    // the opacity is no length and stays as it is.
    item->setShadowOffset({s.shadowOffset.width * k, s.shadowOffset.height * k});
    item->setShadowRadius(double(s.shadowRadius) * k);
    item->setShadowOpacity(double(float(s.shadowOpacity)));
    root->addSublayer(item);
    const double A = state.itemFrame.width() * k, B = state.itemFrame.height() * k;
    auto clip = plainLayer(S);
    clip->setMasksToBounds(true);
    clip->setFrame({0, 0, A, B});
    clip->setCornerRadius(k * double(s.itemCorner));
    // The angle is in degrees and the transform wants radians: 90 becomes about 1.571.
    if (node && node->transformAngle != 0)
        clip->setAffineTransform(gfx::AffineTransform::rotation(double(node->transformAngle) * kPi / 180));
    item->addSublayer(clip);
    const gfx::Rect photoFrame = node ? node->frameWithWidth(A) : gfx::Rect{0, 0, A, B};
    auto photo = plainLayer(S);
    photo->setFrame(photoFrame);
    photo->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    if (blurred) photo->setContents(blurred);
    clip->addSublayer(photo);

    // Without a sharp photo or a title the blurred photo alone is the result. The negated test
    // also turns away a k that is not a number, before the divisions below.
    if (!sharp || !state.titleNode || !(k > 0)) return root;
    const gfx::Rect b{{0, 0}, photoFrame.size};
    auto window = plainLayer(S);
    window->setFrame(b);
    photo->addSublayer(window);
    auto image = plainLayer(S);
    image->setFrame(b);
    image->setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    image->setContents(sharp);
    window->addSublayer(image);
    auto dark = plainLayer(S);
    dark->setFrame(b);
    dark->setBackgroundColor(gfx::Color::displayP3(0, 0, 0, 0.5));
    window->addSublayer(dark);
    // The title at canvas points, scaled into the export's points about the photo's origin.
    std::shared_ptr<TextNode> copy = state.titleNode->copiedNode();
    copy->setupBounds();
    // Dividing by k leads back to canvas points, in which the title's font size is meant: a photo
    // 1200 wide at k = 3 gives a panel of 400, and the mask is then enlarged three times.
    const gfx::Size panel{photoFrame.width() / k, photoFrame.height() / k};
    TextMaskPair pair = titleLayers(*copy, panel, state.maskRatioCenter);
    auto mask = plainLayer(S);
    mask->setBounds({0, 0, panel.width, panel.height});
    // With anchor and position at the origin the scaling starts from the photo's top left corner;
    // about the default middle anchor the letters would be shifted.
    mask->setAnchorPoint({0, 0});
    mask->setPosition({0, 0});
    mask->setAffineTransform(gfx::AffineTransform::scale(k, k));
    if (pair.outline) {
        pair.outline->setContentsScale(S);
        mask->addSublayer(pair.outline);
    }
    pair.mask->setContentsScale(S);
    mask->addSublayer(pair.mask);
    // The holder has the window's own size and carries the scaled mask inside it.
    auto holder = plainLayer(S);
    holder->setFrame(b);
    holder->addSublayer(mask);
    window->setMask(holder);
    return root;
}

}  // namespace

// The width argument is not used: the pixel size comes from the export state, so
// prepareWithMinWidth has to run first. Without a state of the right type the result is null.
gfx::ImagePtr CutoutTextLabView::labScreenshotWithMinWidth(double) {
    auto state = std::dynamic_pointer_cast<CutoutTextExportState>(exportState());
    if (!state) return nullptr;
    // Counted afresh, so repeated exports of one state don't add up.
    state->missingPhotoCount = 0;
    const LabNode* node = state->nodeArray.empty() ? nullptr : state->nodeArray.front().get();
    // The photo's own metadata, read again for every export.
    state->imageInfo = node ? effects::ownMetadata(*node) : std::nullopt;
    const LabSettings& s = *state->settings;
    const double W = state->pixelSize.width, H = state->pixelSize.height;
    // Written as a negated comparison so that sizes that are not numbers are refused too.
    if (!(W >= 1 && H >= 1)) return nullptr;
    const double S = state->screenScale > 0 ? state->screenScale : 1;
    const double shorter = std::min(state->viewSize.width, state->viewSize.height);
    // Export points per canvas point: a canvas of 300 by 400 drawn at 1200 by 1600 pixels with S =
    // 2 gives 1200 / 300 / 2 = 2.
    const double k = shorter > 0 ? std::min(W, H) / shorter / S : 1 / S;
    const bool opaque = (state->allowCanvasBg && state->bgGradientImg) ||
                        (!s.canvasColorArray.empty() && s.canvasColorArray.front().alpha() >= 1);
    gfx::ImagePtr sharp;
    const double A = state->itemFrame.width() * k;
    if (node && state->photoExpected && A > 0) {
        const gfx::Rect f = node->frameWithWidth(A);
        bool missing = false;
        // The request covers the photo's whole frame in pixels, including what the panel cuts off.
        // Sizes are rounded up, 1000.2 to 1001, and are at least 1.
        sharp = LabSlotScreenshot::fetchPhoto(*node, {std::max(1.0, std::ceil(f.width() * S)), std::max(1.0, std::ceil(f.height() * S))},
                                              &missing);
        if (missing || !sharp) ++state->missingPhotoCount;
    }
    gfx::ImagePtr blurred = state->blurredImage;
    // Saved before the canvas's copy was ready: made here as the canvas makes it, from the photo
    // the canvas shows, else from the fetched one reduced to the canvas's 1080 pixels.
    if (!blurred && sharp) {
        gfx::ImagePtr source = state->shownPhoto;
        if (!source) {
            const gfx::Size p = sharp->pixelSize();
            // The factor only ever reduces: a longer side of 2160 gives 0.5 and one of 800 stays
            // at 1. The 1.0 in the inner max keeps an empty image from dividing by zero.
            const double f = std::min(1.0, kPhotoSide / std::max({p.width, p.height, 1.0}));
            const gfx::Size points = sharp->size();
            source = f < 1 ? PublicFunction::scaleImage(sharp, {points.width * f, points.height * f}) : sharp;
        }
        blurred = BlurredCopyCache::blurred(source, state->blurRadius, false);
    }
    gfx::ImagePtr out = renderLayerTree([&] { return cutoutTree(*state, W, H, S, k, sharp, blurred); }, int(W), int(H), S, opaque);
    // Let go only after the drawing, because cutoutTree reads it.
    state->bgGradientImg = nullptr;
    return out;
}

// --- Registration -------------------------------------------------------------------------------------

void CutoutTextLabView::registerLabs() {
    // Registers a factory rather than a view, passing the thumb flag on to make.
    LabRegistry::shared().registerNamedLab(kClassName, [](bool thumb) { return std::static_pointer_cast<LabBaseView>(make(thumb)); });
}

}  // namespace vl
