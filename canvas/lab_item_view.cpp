/*
 * Shows a node's photo in a clipped slot and turns pinches and drags into a new crop. Binding lays
 * the picture out from the node's fractions and asks for pixels; answers come back on the main
 * queue and count only while the binding generation they captured is current. A gesture freezes
 * layout, moves the image view directly, settles it over the slot, then writes the fractions back
 * and thaws layout. Until that last step the node still holds the old crop. The blur follows the
 * same generation check, with its filtering done on a global queue.
 */
#include "canvas/lab_item_view.h"
#include "canvas/slot_request_size.h"

#include <cmath>

#include "platform/base/dispatch.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/screen.h"
#include "platform/ui/tap.h"
#include "platform/ui/view_animation.h"
#include "toolkit/filter_helper.h"
#include "toolkit/image_manager.h"

namespace vl {

namespace {

const gfx::Color kSelectedBorder = gfx::Color::p3(4, 178, 106);

// The Gaussian blur a slot's photo gets (the filter catalogue's blur type); any thread.
gfx::ImagePtr blurredSlotPicture(const gfx::ImagePtr& image) {
    if (!image) return nullptr;
    // The filter is given the upright picture; a null from here makes loadBlurImage leave the slot
    // as it is.
    auto upright = image->upright();
    if (!upright) return nullptr;
    return FilterHelper::filterImageWithType(15, upright);
}

}  // namespace

LabItemView::LabItemView() = default;

// The settling animation holds the image view itself, which may therefore outlive the slot;
// clearing it here lets go of the picture at once.
LabItemView::~LabItemView() {
    if (imageView_) imageView_->setImage(nullptr);
}

void LabItemView::initView() {
    ui::View::initView();
    itemTintColor_ = gfx::Color::p3(235, 239, 242, 1);
    // The picture is laid out larger than the slot, so clipping is what makes the crop visible.
    setClipsToBounds(true);
    layer()->setBorderWidth(0);
    layer()->setBorderColor(gfx::Color::whiteColor());

    imageView_ = ui::make<ui::ImageView>(bounds());
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    imageView_->setBackgroundColor(itemTintColor_);
    imageView_->setUserInteractionEnabled(true);
    imageView_->setMultipleTouchEnabled(true);
    addSubview(imageView_);

    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(true);

    // The view owns its recognizers, so their handlers hold it weakly; a strong capture would form
    // a cycle and the slot would never be freed.
    auto weak = weakSelf<LabItemView>();
    pinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->pinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
    });
    // Pinch and pan sit on the image view, which is why it accepts touches above; the tap sits on
    // the slot itself.
    imageView_->addGestureRecognizer(pinchGesture);
    panGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->panAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    imageView_->addGestureRecognizer(panGesture);
    tapGesture = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->tapAction(g);
    });
    tapGesture->setEnabled(false);
    tapGesture->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
    addGestureRecognizer(tapGesture);
}

// --- Look --------------------------------------------------------------------------------------------------

void LabItemView::setThumb(bool thumb) {
    thumb_ = thumb;
    setUserInteractionEnabled(!thumb);
    setMultipleTouchEnabled(!thumb);
    if (thumb) {
        setBackgroundColor(itemTintColor_);
        layer()->setBorderWidth(showBorder_ ? 1 : 0);
        layer()->setBorderColor(gfx::Color::whiteColor());
    } else {
        // Only the colour is prepared here; the width stays 0 until showHighlightedStatus gives
        // the border its 2 points.
        layer()->setBorderWidth(0);
        layer()->setBorderColor(kSelectedBorder);
    }
}

// Takes effect at once but does not last by itself: binding a node resets the border width, and
// only a binding that finds no picture brings this border back.
void LabItemView::setShowBorder(bool showBorder) {
    showBorder_ = showBorder;
    layer()->setBorderWidth(showBorder ? 1 : 0);
}

void LabItemView::setItemTintColor(const gfx::Color& color) {
    itemTintColor_ = color;
    if (thumb_) setBackgroundColor(color);
    if (imageView_) imageView_->setBackgroundColor(color);
}

// Set the frame first: the clamp uses the current size and is not repeated when the slot is
// resized. A 50 by 31 slot asked for 20 has a limit of 15.5 and gets 15.
void LabItemView::setItemCorner(std::int64_t corner) {
    gfx::Rect f = frame();
    double shorter = f.width() < f.height() ? f.width() : f.height();
    double m = shorter / 2;
    if (m < double(corner)) corner = std::int64_t(std::trunc(m));
    itemCorner_ = corner;
    layer()->setCornerRadius(double(corner));
}

void LabItemView::setAllowTap(bool allowTap) {
    allowTap_ = allowTap;
    if (tapGesture) tapGesture->setEnabled(allowTap);
}

// Reads `selected` as it stands, so the template must set that before calling. Passing false also
// lets layout passes place the picture from the node again.
void LabItemView::showHighlightedStatus(bool highlighted) {
    highlighted_ = highlighted;
    layer()->setBorderWidth(highlighted || selected ? 2 : 0);
    forbidLayoutSubviews = highlighted;
}

// --- Binding ------------------------------------------------------------------------------------------------

gfx::Size onScreenRequestSize(gfx::Size laidOut, double side, double screenScale) {
    // A scale that is zero, negative or not finite counts as 1, so it cannot spoil the size.
    const double k = std::isfinite(screenScale) && screenScale > 0 ? screenScale : 1;
    const double w = laidOut.width * k, h = laidOut.height * k;
    // Not laid out yet (or a broken frame): the fixed square.
    if (!(std::isfinite(w) && std::isfinite(h)) || w < 1 || h < 1) return {side, side};
    // The laid-out picture at the screen's pixels, never more than the fixed square asks for.
    const double fit = std::min(1.0, side / std::min(w, h));
    // The cap acts on the shorter side and keeps the proportions: 1440 by 720 points at scale 3
    // are 4320 by 2160 pixels, and a side of 1080 halves them to 2160 by 1080. Rounding up avoids
    // asking for less than is shown.
    return {std::ceil(w * fit), std::ceil(h * fit)};
}

void LabItemView::configWithNode(const LabNodePtr& node, bool loadImage) {
    // Must be compared before node_ is overwritten on the next line.
    const bool sameNode = node && node == node_;
    node_ = node;
    if (!node) {
        ++loadGeneration_;   // any picture still on its way belongs to an earlier binding
        requestInFlight_ = false;
        requestedAsset_.clear();
        deliveredImage_.reset();
        imageView_->setImage(nullptr);
        imageView_->setBackgroundColor(itemTintColor_);
        return;
    }
    // The frame comes before the request because the requested size is read from it.
    imageView_->setFrame(node->frameWithWidth(bounds().width()));
    layer()->setBorderWidth(0);
    if (highlighted_) layer()->setBorderWidth(2);

    if (loadImage && node->asset()) {
        // At the pixels it shows (the fixed square is only the most it asks for).
        const gfx::Size size = onScreenRequestSize(imageView_->frame().size, forNum ? 360 : 1080, ui::Screen::main().scale());
        const std::string& asset = node->asset()->localIdentifier;
        // The same photo bound again at the same size (every pick re-binds every slot): the picture
        // on its way, or the one it delivered and still shown, serves this binding too.
        if (sameNode && !asset.empty() && asset == requestedAsset_ && size == requestedSize_ &&
            (requestInFlight_ || (deliveredImage_ && imageView_->image() == deliveredImage_))) {
            // A request still on its way will call updateBlock itself when it arrives; only an
            // already delivered picture needs the extra call.
            if (!requestInFlight_) {
                // Told afterwards, as a delivered picture is.
                auto weak = weakSelf<LabItemView>();
                base::DispatchQueue::main().async([weak, generation = loadGeneration_] {
                    auto self = weak.lock();
                    if (self && self->loadGeneration_ == generation && self->updateBlock) self->updateBlock(self.get());
                });
            }
            // The generation is left alone here, so the answer to the running request is still
            // accepted.
            return;
        }
        // The new generation makes earlier answers stale, and the request fields are set before
        // asking so that the next binding can compare against them.
        const std::uint64_t generation = ++loadGeneration_;
        requestedAsset_ = asset;
        requestedSize_ = size;
        requestInFlight_ = true;
        deliveredImage_.reset();
        auto weak = weakSelf<LabItemView>();
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *node->asset(), size, false,
            [weak, generation](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                // Queued even if the answer comes at once, so the slot is never changed from
                // within configWithNode or on another thread.
                base::DispatchQueue::main().async([weak, generation, image] {
                    auto self = weak.lock();
                    // Checked before anything is touched: a stale answer must not clear the
                    // in-flight flag, which by now describes a newer request.
                    if (!self || self->loadGeneration_ != generation) return;
                    self->requestInFlight_ = false;
                    if (!image) {
                        self->requestedAsset_.clear();   // a later binding asks again
                        return;
                    }
                    // Kept to be compared by pointer with the shown picture; if something else has
                    // replaced it, such as the blurred copy, the next binding asks again.
                    self->deliveredImage_ = image;
                    self->imageView_->setImage(image);
                    if (self->updateBlock) self->updateBlock(self.get());
                });
            });
        return;
    }
    // Any picture still on its way belongs to an earlier binding.
    ++loadGeneration_;
    requestInFlight_ = false;
    requestedAsset_.clear();
    deliveredImage_.reset();
    // Binding without loading only updates the frame and border; whatever picture was shown stays.
    if (!loadImage) return;
    if (node->image()) {
        imageView_->setImage(node->image());
        if (updateBlock) updateBlock(this);
    } else {
        imageView_->setImage(nullptr);
        layer()->setBorderWidth(showBorder_ ? 1 : 0);
        setBackgroundColor(itemTintColor_);
    }
}

void LabItemView::layoutSubviews() {
    ui::View::layoutSubviews();
    // During a gesture the node still has the old crop, so laying out from it would undo the
    // user's movement.
    if (forbidLayoutSubviews || !node_) return;
    imageView_->setFrame(node_->frameWithWidth(bounds().width()));
}

// --- Gestures -------------------------------------------------------------------------------------------------

void LabItemView::tapAction(ui::GestureRecognizer& gesture) {
    (void)gesture;
    if (tapBlock) tapBlock(this);
}

// A 120 by 150 picture pinched by 0.5 in a 100 by 100 frame would be 60 by 75; the width falls
// short, so it becomes 100 by 125. The other side is scaled before the short one is overwritten,
// since the factor depends on the old value.
gfx::Size pinchedCoverSize(gfx::Size current, double scale, gfx::Size frame) {
    double nw = current.width * scale, nh = current.height * scale;
    if (nw < frame.width) {
        nh *= frame.width / nw;
        nw = frame.width;
    } else if (nh < frame.height) {
        nw *= frame.height / nh;
        nh = frame.height;
    }
    return {nw, nh};
}

bool panPictureStep(ui::PanGestureRecognizer& gesture, ui::View& picture) {
    auto state = gesture.state();
    if (state == ui::GestureRecognizerState::Began) return false;
    if (state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Cancelled ||
        state == ui::GestureRecognizerState::Failed)
        return true;
    gfx::Point t = gesture.translationInView(&picture);
    gfx::Point c = picture.center();
    picture.setCenter({c.x + t.x, c.y + t.y});
    // Resetting makes the next translation a step from here; otherwise the distance already moved
    // would be added again.
    gesture.setTranslation({0, 0}, &picture);
    return false;
}

// A 150 by 120 picture at (20, -40) in a 100 by 100 frame leaves gaps on the left and at the
// bottom, so it goes to (0, -20). The size is never changed, only the origin.
std::optional<gfx::Point> coverSettledOrigin(const gfx::Rect& picture, gfx::Size frame) {
    const double x = picture.x(), y = picture.y(), iw = picture.width(), ih = picture.height();
    const double w = frame.width, h = frame.height;
    if (x <= 0 && x + iw >= w && y <= 0 && y + ih >= h) return std::nullopt;
    const double nx = x > 0 ? 0 : (x + iw < w ? w - iw : x);
    const double ny = y > 0 ? 0 : (y + ih < h ? h - ih : y);
    return gfx::Point{nx, ny};
}

void LabItemView::pinchAction(ui::PinchGestureRecognizer& gesture) {
    forbidLayoutSubviews = true;
    auto state = gesture.state();
    if (state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed) {
        gfx::Rect b = imageView_->bounds();
        // Only the bounds size changes, so the picture grows and shrinks about its centre.
        imageView_->setBounds({b.origin, pinchedCoverSize(b.size, gesture.scale(), frame().size)});
        // Back to 1 so that the next event brings only its own step, not the whole pinch again.
        gesture.setScale(1);
        if (updateBlock) updateBlock(this);
    } else {
        finishPinch();
    }
}

void LabItemView::finishPinch() {
    gfx::Rect f = imageView_->frame();
    // An empty picture frame cannot give fractions, so the node keeps its crop and only layout is
    // thawed.
    if (f.width() * f.height() != 0) {
        adjustImageView();
    } else {
        forbidLayoutSubviews = false;
    }
}

void LabItemView::panAction(ui::PanGestureRecognizer& gesture) {
    forbidLayoutSubviews = true;
    if (panPictureStep(gesture, *imageView_)) adjustImageView();
}

void LabItemView::adjustImageView() {
    gfx::Rect f = imageView_->frame();
    const std::optional<gfx::Point> settled = coverSettledOrigin(f, frame().size);
    // Already covering: the crop is stored at once. Otherwise writeBack waits for the animation to
    // finish, and layout stays frozen until then.
    if (!settled) {
        writeBack();
        return;
    }
    const double nx = settled->x, ny = settled->y, iw = f.width(), ih = f.height();
    auto imageView = imageView_;
    auto weak = weakSelf<LabItemView>();
    ui::animate(
        0.3, 0, ui::AnimationOptions::CurveEaseOut,
        [imageView, nx, ny, iw, ih] { imageView->setCenter({nx + iw / 2, ny + ih / 2}); },
        [weak](bool) {
            if (auto self = weak.lock()) self->writeBack();
        });
}

// A 200 by 125 picture at (-50, -25) in a 100 by 100 slot gives xRatio -0.25, yRatio -0.2,
// widthRatio 0.5 and heightRatio 0.8. Being fractions of the picture, they hold at other slot
// sizes.
void LabItemView::writeBack() {
    gfx::Rect f = imageView_->frame();
    double w = frame().width(), h = frame().height();
    if (node_ && f.width() > 0 && f.height() > 0) {
        node_->xRatio = f.x() / f.width();
        node_->yRatio = f.y() / f.height();
        node_->widthRatio = w / f.width();
        node_->heightRatio = h / f.height();
    }
    // Thawed only after the node has the new crop; a layout pass before that would bring the old
    // one back.
    forbidLayoutSubviews = false;
    if (updateBlock) updateBlock(this);
}

// --- Blur -----------------------------------------------------------------------------------------------------

void LabItemView::loadBlurImage() {
    if (!node_ || !node_->asset()) return;
    // Captured without raising it: blurring is no new binding, but any later binding makes this
    // result stale.
    const std::uint64_t generation = loadGeneration_;
    const LabNodePtr node = node_;
    auto weak = weakSelf<LabItemView>();
    ImageManager::sharedInstance().getThumbImageFromPHAsset(
        *node->asset(), {1080, 1080}, false,
        [weak, generation, node](const gfx::ImagePtr& image, const std::string&, const std::string&) {
            if (!image) return;
            base::DispatchQueue::global().async([weak, generation, node, image] {
                gfx::ImagePtr blurred = blurredSlotPicture(image);
                base::DispatchQueue::main().async([weak, generation, node, blurred] {
                    auto self = weak.lock();
                    // Dropped when the slot was bound again meanwhile.
                    if (!self || !blurred || self->loadGeneration_ != generation || self->node_ != node) return;
                    node->filterImage = blurred;
                    const gfx::Rect slot = self->bounds();
                    // The container starts with no width and clips, while the blurred copy inside
                    // already lies exactly over the picture; widening the container uncovers it
                    // from the left without moving it.
                    auto container = ui::make<ui::View>(gfx::Rect{0, 0, 0, slot.height()});
                    container->setClipsToBounds(true);
                    auto wipe = ui::make<ui::ImageView>(self->imageView_->frame());
                    wipe->setContentMode(ui::ContentMode::ScaleAspectFill);
                    wipe->setImage(blurred);
                    container->addSubview(wipe);
                    self->addSubview(container);
                    ui::animate(
                        0.3, 0, ui::AnimationOptions::CurveLinear,
                        [container, slot] { container->setFrame({0, 0, slot.width(), slot.height()}); },
                        [weak, container, wipe, blurred, generation](bool) {
                            wipe->removeFromSuperview();
                            container->removeFromSuperview();
                            // Checked again because the slot may have been bound anew during the
                            // 0.3 s wipe; the overlay is removed either way.
                            auto self = weak.lock();
                            if (self && self->loadGeneration_ == generation) self->imageView_->setImage(blurred);
                        });
                });
            });
        });
}

}  // namespace vl
