/*
 * Keeps a picture, its crop and its place on screen in step. setImage stores the upright picture
 * and its size, a target ratio picks a crop, and setupViewWithMaxSize sizes the nested views and
 * places the picture from that crop. Gestures then move the picture view directly, and the crop is
 * read back from its frame once the gesture has ended and the picture covers the window. The
 * canvas ratio must be set before setupViewWithMaxSize, which is where it is applied.
 */
#include "extensions/photo-edit/photo_edit_base_view.h"

#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/view_animation.h"

namespace vl::photoedit {

gfx::Color accentColor() { return gfx::Color::p3(4, 178, 106); }

// For 800 x 600 and t = 1 the full height is kept: the shown part is 600 x 600, dx is (600 - 800)
// / 2 = -100, and the crop is (-0.125, 0, 0.75, 1).
Crop centredCrop(double t, long W, long H, double r) {
    if (t <= 0) return Crop{};
    double shownWidth, shownHeight, dx, dy;
    // For 600 x 800, r is 0.75; with t = 1 the shown part is 600 x 600, dy is -100 and the crop is
    // (0, -0.125, 1, 0.75).
    if (t > r) {
        // The picture is narrower than the target: the middle band.
        shownWidth = double(W);
        shownHeight = double(W) / t;
        dx = 0;
        dy = (double(W) / t - double(H)) / 2;
    } else {
        shownHeight = double(H);
        shownWidth = double(H) * t;
        dx = (double(H) * t - double(W)) / 2;
        dy = 0;
    }
    return Crop{dx / double(W), dy / double(H), shownWidth / double(W), shownHeight / double(H)};
}

void PhotoEditBaseView::initView() {
    setClipsToBounds(true);
    containerView_ = ui::make<ui::View>(gfx::Rect{});
    imgMaskView_ = ui::make<ui::View>(gfx::Rect{});
    imgMaskView_->setClipsToBounds(true);
    srcImageView_ = ui::make<ui::ImageView>(gfx::Rect{});
    srcImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    // The recognizers sit on the innermost view, so touches are enabled on the whole chain that
    // leads to it.
    for (ui::View* v : {containerView_.get(), imgMaskView_.get(), static_cast<ui::View*>(srcImageView_.get())}) {
        v->setUserInteractionEnabled(true);
        v->setMultipleTouchEnabled(true);
    }
    addSubview(containerView_);
    containerView_->addSubview(imgMaskView_);
    imgMaskView_->addSubview(srcImageView_);

    // The view owns the recognizers and they own these callbacks; a strong pointer in them would
    // form a cycle and keep the view alive.
    auto weak = weakSelf<PhotoEditBaseView>();
    imagePinchGesture_ = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->imagePinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
    });
    imagePanGesture_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->imagePanAction(static_cast<ui::PanGestureRecognizer&>(g));
    });
    srcImageView_->addGestureRecognizer(imagePinchGesture_);
    srcImageView_->addGestureRecognizer(imagePanGesture_);
}

void PhotoEditBaseView::setCanvasColor(std::optional<gfx::Color> color) {
    canvasColor_ = color;
    setBackgroundColor(color);
}

// Passing the stored picture again keeps the crop, while a different one, or none, resets it to
// the whole picture. The size is taken after turning the picture upright, so width and height
// match what is shown.
void PhotoEditBaseView::setImage(gfx::ImagePtr image) {
    if (image != image_) crop_ = Crop{};
    image_ = image && image->orientation() != gfx::Orientation::Up ? image->upright() : image;
    srcImageView_->setImage(image_);
    const gfx::Size size = image_ ? image_->pixelSize() : gfx::Size{};
    srcImageWidth_ = long(size.width);
    srcImageHeight_ = long(size.height);
    // The accessors raise sizes below 2 to 1, so without a picture this is 1 / 1 and not a
    // division by zero.
    srcImageRatio_ = double(float(srcImageWidth()) / float(srcImageHeight()));
    setupImageView();
}

// Replaces the crop outright, so a position the user had chosen is gone at the next layout.
void PhotoEditBaseView::setupImageWithTargetRatio(double targetRatio) {
    targetRatio_ = targetRatio;
    crop_ = centredCrop(targetRatio, srcImageWidth(), srcImageHeight(), srcImageRatio());
}

// Fills the width first and falls back to the height. In 390 x 594, ratio 1.5 gives 390 x 260;
// ratio 0.5 would need a height of 780, so it becomes 297 x 594.
void PhotoEditBaseView::setupViewWithMaxSize(gfx::Size size) {
    maxSize_ = size;
    double width = size.width, height = size.width / ratio_;
    if (height > size.height) {
        height = size.height;
        width = size.height * ratio_;
    }
    const gfx::Rect rect{0, 0, width, height};
    setBounds(rect);
    containerView_->setFrame(rect);
    imgMaskView_->setFrame(rect);
    // A pinch leaves its zoom in the transform. It is cleared before the frame is set because the
    // stored crop already carries the zoom, which would otherwise count twice.
    srcImageView_->setTransform(gfx::AffineTransform::identity());
    srcImageView_->setFrame(rect);
    srcImageView_->setCenter({width / 2, height / 2});
    setupImageView();
}

void PhotoEditBaseView::setupImageView() {
    if (!image_) return;
    srcImageView_->setFrame(frameWithWidth(imgMaskView_->bounds().width()));
}

gfx::Rect PhotoEditBaseView::frameWithWidth(double width) const {
    const double W = double(srcImageWidth()), H = double(srcImageHeight());
    const double s = width / (crop_.widthRatio * W);
    return {crop_.xRatio * W * s, crop_.yRatio * H * s, W * s, W * s / srcImageRatio()};
}

void PhotoEditBaseView::imagePinchAction(ui::PinchGestureRecognizer& gesture) {
    using State = ui::GestureRecognizer::State;
    if (gesture.state() == State::Began || gesture.state() == State::Changed) {
        srcImageView_->setTransform(srcImageView_->transform().scaled(gesture.scale(), gesture.scale()));
        // Makes each event relative to the last. Without it, readings of 1.1 and then 1.2 would
        // multiply to 1.32.
        gesture.setScale(1);
    } else if (gesture.state() == State::Ended) {
        finishPinch();
    }
}

void PhotoEditBaseView::imagePanAction(ui::PanGestureRecognizer& gesture) {
    using State = ui::GestureRecognizer::State;
    if (gesture.state() == State::Began) return;
    if (gesture.state() == State::Ended || gesture.state() == State::Failed) {
        adjustImageView();
        return;
    }
    const gfx::Point t = gesture.translationInView(srcImageView_.get());
    const gfx::Point c = srcImageView_->center();
    srcImageView_->setCenter({c.x + t.x, c.y + t.y});
    // The movement has been applied to the centre; left in place, it would be added again at the
    // next event.
    gesture.setTranslation({0, 0}, srcImageView_.get());
}

// The inverse of frameWithWidth: a frame of (-50, 0, 400, 300) in a 300 x 300 window gives
// (-0.125, 0, 0.75, 1). An empty frame keeps the previous crop, as the divisions need a size.
void PhotoEditBaseView::storeCropFromPictureView() {
    const gfx::Rect f = srcImageView_->frame();
    const gfx::Size w = imgMaskView_->bounds().size;
    if (f.width() <= 0 || f.height() <= 0) return;
    crop_ = Crop{f.x() / f.width(), f.y() / f.height(), w.width / f.width(), w.height / f.height()};
}

void PhotoEditBaseView::adjustImageView() {
    const gfx::Rect f = srcImageView_->frame();
    const double w = imgMaskView_->bounds().width(), h = imgMaskView_->bounds().height();
    const double x = f.x(), y = f.y(), maxX = f.maxX(), maxY = f.y() + f.height();
    if (x <= 0 && y <= 0 && maxX >= w && maxY >= h) {
        storeCropFromPictureView();
        return;
    }
    // Moves the picture just far enough to close a gap. With a window 300 wide and a picture 400
    // wide, x = 20 goes to 0, and x = -150, which ends at 250, goes to 300 - 400 = -100.
    const double left = x > 0 ? 0 : maxX < w ? w - (maxX - x) : x;
    const double top = y > 0 ? 0 : maxY < h ? h - (maxY - y) : y;
    const gfx::Point target{left + f.width() / 2, top + f.height() / 2};
    // The crop is stored on completion, when the frame has reached its target, and only if the
    // canvas still exists by then.
    auto weak = weakSelf<PhotoEditBaseView>();
    auto picture = srcImageView_;
    ui::animate(0.3, 0, ui::AnimationOptions::CurveEaseOut, [picture, target] { picture->setCenter(target); },
                [weak](bool) {
                    if (auto self = weak.lock()) self->storeCropFromPictureView();
                });
}

// A picture pinched smaller than the window in either direction returns to the centred crop for
// the window's shape; a larger one keeps its zoom. Both then pass through adjustImageView, which
// stores the crop.
void PhotoEditBaseView::finishPinch() {
    const gfx::Rect f = srcImageView_->frame();
    if (f.width() <= 0 || f.height() <= 0) return;
    const gfx::Size w = imgMaskView_->bounds().size;
    if (f.width() < w.width || f.height() < w.height) {
        srcImageView_->setTransform(gfx::AffineTransform::identity());
        setupImageWithTargetRatio(w.height > 0 ? w.width / w.height : 0);
        const gfx::Rect frame = frameWithWidth(w.width);
        srcImageView_->setFrame(frame);
        srcImageView_->setCenter({w.width / 2, w.height / 2});
    }
    adjustImageView();
}

}  // namespace vl::photoedit
