/*
 * Shows either colours or a blurred picture behind a paper's content. setupBackground is the entry
 * point: it hides the picture and applies the colours, or sizes the picture with setupBgView and
 * starts a blur whose result comes back on the main queue. blurGeneration_ ties each result to the
 * call that asked for it. Pan and pinch move and scale the picture view directly, and
 * adjustImageView then settles it over the paper. buildBackground has to run first, since the
 * other methods work on the views it creates.
 */
#include "wallpapers/paper_background_view.h"

#include <cmath>

#include "canvas/lab_item_view.h"
#include "platform/base/dispatch.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/pinch.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_animation.h"
#include "toolkit/filter_helper.h"
#include "toolkit/image_manager.h"
#include "wallpapers/wallpaper_gradient.h"

namespace vl {

namespace {

double mainScreenScale() {
    const double s = ui::Screen::main().scale();
    return s > 0 ? s : 1;
}

// Runs off the main thread for an image, so it touches no view state. A null result means there
// was nothing to blur, and the delivery step ignores it.
gfx::ImagePtr blurredBackground(const gfx::ImagePtr& image) {
    if (!image) return nullptr;
    auto upright = image->upright();
    if (!upright) return nullptr;
    return FilterHelper::gaussianBlurFilterWithImage(upright, kPaperBlurRadius);
}

}  // namespace

void PaperBackgroundView::buildBackground(bool interactive) {
    bgImageView = ui::make<ui::ImageView>(gfx::Rect{});
    bgImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    bgImageView->setClipsToBounds(true);
    bgImageView->setUserInteractionEnabled(interactive);
    bgImageView->setMultipleTouchEnabled(interactive);
    addSubview(bgImageView);
    bgGradientLayer = ui::GradientLayer::make();
    bgGradientLayer->setHidden(true);
    bgGradientLayer->setContentsScale(mainScreenScale());
    layer()->addSublayer(bgGradientLayer);
}

void PaperBackgroundView::installBackgroundGestures(ui::View& view) {
    {
        // The paper holds the recognisers and they hold these callbacks, so a strong capture would
        // keep the paper alive for good.
        auto weak = weakSelf<PaperBackgroundView>();
        bgPanGesture = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->bgPanAction(static_cast<ui::PanGestureRecognizer&>(g));
        });
        // GestureRecognizerDelegate is the second base class; the cast yields a pointer to that
        // part of the paper while sharing the paper's ownership.
        bgPanGesture->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
        view.addGestureRecognizer(bgPanGesture);
        bgPinchGesture = std::make_shared<ui::PinchGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->bgPinchAction(static_cast<ui::PinchGestureRecognizer&>(g));
        });
        bgPinchGesture->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
        view.addGestureRecognizer(bgPinchGesture);
    }
}

void PaperBackgroundView::setupBgView() {
    if (!bgImageView || (!bgAsset && !bgImage)) return;
    const double W = bounds().width(), H = bounds().height();
    double a = 0;
    if (bgAsset) {
        if (bgAsset->pixelWidth != 0 && bgAsset->pixelHeight != 0) a = double(bgAsset->pixelWidth) / double(bgAsset->pixelHeight);
    } else {
        const gfx::Size s = bgImage->size();
        if (s.width > 0 && s.height > 0) a = s.width / s.height;
    }
    // Catches a missing or zero size, which leaves a at 0, and falls back to the paper's shape; a
    // paper without height gets 1, so W / a stays defined.
    if (!(a > 0) || !std::isfinite(a)) a = H > 0 ? W / H : 1;
    gfx::Size size{W, W / a};
    // The width is fitted first. On a 390 by 844 paper a 4000 by 3000 picture would be 292.5 high,
    // too low, so it becomes 1125.33 by 844; a 1000 by 3000 picture stays at 390 by 1170.
    if (size.height < H) size = {a * H, H};
    bgImageView->setBounds({0, 0, size.width, size.height});
    bgImageView->setCenter({W / 2, H / 2});
}

void PaperBackgroundView::setupBackground() {
    if (!bgImageView) return;
    // Counted up before the branch, so that switching to colours also invalidates a blur still
    // under way.
    ++blurGeneration_;
    if (!showBlurBg) {
        bgImageView->setHidden(true);
        if (canvasColorArray.size() < 2) {
            if (canvasColorArray.empty()) setBackgroundColor(std::nullopt);
            else setBackgroundColor(canvasColorArray.front());
            bgGradientLayer->setHidden(true);
            return;
        }
        // The layer takes its size here, not by following the paper, so the bounds must be final
        // before this call.
        bgGradientLayer->setFrame(bounds());
        applyWallpaperGradient(*bgGradientLayer, canvasColorArray, long(canvasDirection));
        bgGradientLayer->setHidden(false);
        return;
    }
    setupBgView();
    loadBlurredPicture();
    // The view appears at once and keeps the image it had until the new blur is delivered.
    bgImageView->setHidden(false);
    bgGradientLayer->setHidden(true);
}

void PaperBackgroundView::loadBlurredPicture() {
    // If a second picture is set while the first is being blurred, the first result carries 1,
    // finds 2 and is dropped, even when it finishes last.
    const std::uint64_t generation = blurGeneration_;
    auto weak = weakSelf<PaperBackgroundView>();
    auto deliver = [weak, generation](const gfx::ImagePtr& blurred) {
        // The paper is locked and its fields are read on the main queue alone, so the counter
        // needs no lock and the worker never holds the paper.
        base::DispatchQueue::main().async([weak, generation, blurred] {
            auto self = weak.lock();
            // Nothing came, or the background changed since: keep what is shown.
            if (!self || !blurred || self->blurGeneration_ != generation || !self->showBlurBg) return;
            self->bgImageView->setImage(blurred);
        });
    };
    if (bgAsset) {
        ImageManager::sharedInstance().getThumbImageFromPHAsset(
            *bgAsset, {kPaperBackgroundSide, kPaperBackgroundSide}, false,
            [deliver](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                if (image) deliver(blurredBackground(image));
            });
    } else if (bgImage) {
        // The block gets its own pointer, because the main thread may replace bgImage while the
        // blur runs.
        const gfx::ImagePtr source = bgImage;
        base::DispatchQueue::global().async([deliver, source] { deliver(blurredBackground(source)); });
    }
}

void PaperBackgroundView::bgPanAction(ui::PanGestureRecognizer& gesture) {
    if (panPictureStep(gesture, *bgImageView)) adjustImageView();
}

void PaperBackgroundView::bgPinchAction(ui::PinchGestureRecognizer& gesture) {
    const auto state = gesture.state();
    if (state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Ended ||
        state == ui::GestureRecognizerState::Failed || state == ui::GestureRecognizerState::Cancelled) {
        // Began changes nothing; the three ending states settle the picture, so a cancelled pinch
        // cannot leave a side uncovered.
        if (state != ui::GestureRecognizerState::Began) finishPinch();
        return;
    }
    const gfx::Rect b = bgImageView->bounds();
    const gfx::Point c = bgImageView->center();
    bgImageView->setBounds({b.origin, pinchedCoverSize(b.size, gesture.scale(), bounds().size)});
    bgImageView->setCenter(c);
    // Makes the next scale relative to the size just set. Without it, readings of 1.1 and then 1.2
    // would compound to 1.32.
    gesture.setScale(1);
}

void PaperBackgroundView::finishPinch() {
    const gfx::Rect f = bgImageView->frame();
    if (f.width() * f.height() != 0) adjustImageView();
}

void PaperBackgroundView::adjustImageView() {
    const gfx::Rect f = bgImageView->frame();
    const std::optional<gfx::Point> settled = coverSettledOrigin(f, bounds().size);
    if (!settled) return;
    // The settled value is an origin, but the view is moved by its centre: origin (0, 0) for a 422
    // by 844 picture gives (211, 422).
    const gfx::Point c{settled->x + f.width() / 2, settled->y + f.height() / 2};
    auto view = bgImageView;
    ui::animate(0.3, 0, ui::AnimationOptions::CurveEaseOut, [view, c] { view->setCenter(c); });
}

}  // namespace vl
