/*
 * Keeps the sharp picture in srcImage and shows a blurred copy made from it off the main thread.
 * pictureShown leads to loadItemBlur, which shows the cached copy or starts a new one; initView
 * and clearItemBlur drop the copy and disown a request under way. To show a new radius, call
 * setItemBlurRadius, then clearItemBlur, then loadItemBlur, since a cached or pending copy keeps a
 * new one from starting. The export blurs its own photo afresh.
 */
#include "templates/collage-a/blur_lab_view.h"

#include "canvas/lab_registry.h"
#include "platform/base/dispatch.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "toolkit/filter_helper.h"
#include "templates/collage-a/lab_template_setup.h"

namespace vl {

void BlurLabView::initView() {
    // Reset before the base runs, so a picture shown during its set-up cannot meet an old copy.
    bluredImage = nullptr;
    ++blurGeneration_;
    blurPending_ = false;
    LabSinglePhotoTemplate::initView();
}

std::int64_t BlurLabView::itemBlurRadius() const {
    const auto* s = settings().as<BlurLabSettings>();
    return s ? s->itemBlurRadius : 30;
}

void BlurLabView::setItemBlurRadius(std::int64_t radius) {
    editSettings<BlurLabSettings>([radius](BlurLabSettings& s) { s.itemBlurRadius = radius; });
}

void BlurLabView::clearItemBlur() {
    bluredImage = nullptr;
    // The bump makes a result still on its way stale; clearing the flag lets the next loadItemBlur
    // start at once.
    ++blurGeneration_;
    blurPending_ = false;
}

void BlurLabView::pictureShown(const gfx::ImagePtr& picture) {
    // The slot view may be showing the blurred copy: srcImage stays the sharp picture.
    if (picture && picture != bluredImage) srcImage = picture;
    loadItemBlur();
}

void BlurLabView::loadItemBlur() {
    if (nodeArray.empty() || !srcImage) return;
    const LabNode& node = *nodeArray.front();
    if (!node.asset() && !node.image() && !node.demoImg()) return;
    if (bluredImage) {
        if (itemView) itemView->imageView()->setImage(bluredImage);
        return;
    }
    if (blurPending_) return;
    const std::uint64_t generation = ++blurGeneration_;
    blurPending_ = true;
    // Photo, radius and blur kind are taken here, so the worker does not read the view, which it
    // holds weakly and may outlive.
    const gfx::ImagePtr source = srcImage;
    const std::int64_t radius = itemBlurRadius();
    const bool box = thumb();
    auto weak = weakSelf<BlurLabView>();
    base::DispatchQueue::global().async([weak, source, radius, box, generation] {
        gfx::ImagePtr blurred = blurredBackground(source, radius, box);
        base::DispatchQueue::main().async([weak, blurred, generation] {
            auto self = weak.lock();
            // Has to come before the flag is touched: if request 5 is cleared (6) and asked again
            // (7), result 5 must not end the pending state of 7.
            if (!self || self->blurGeneration_ != generation) return;   // cleared or asked again meanwhile
            // Reset even when the blur failed, so a later call can try again.
            self->blurPending_ = false;
            if (!blurred) return;
            self->bluredImage = blurred;
            if (self->itemView) self->itemView->imageView()->setImage(blurred);
        });
    });
}

gfx::ImagePtr BlurLabView::exportPhoto(const gfx::ImagePtr& photo, const LabSinglePhotoExportState& state) const {
    const auto* s = state.settingsAs<BlurLabSettings>();
    // The fallback matches the default in BlurLabSettings. Scaling goes by width: 30 chosen on a
    // photo 1000 pixels wide becomes 120 on one of 4000, and stays 30 when no screen width is
    // known.
    double radius = s ? double(s->itemBlurRadius) : 30;
    // The radius was chosen on the on-screen photo; the export's photo has other pixels.
    if (state.screenPhotoPixelWidth > 0) radius *= double(photo->pixelSize().width) / state.screenPhotoPixelWidth;
    auto upright = photo->upright();
    gfx::ImagePtr blurred = upright ? FilterHelper::gaussianBlurFilterWithImage(upright, radius) : nullptr;
    // If turning upright or blurring fails, the sharp photo is exported rather than none.
    return blurred ? blurred : photo;
}

void BlurLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<BlurLabView>(gfx::Rect{}, thumb));
    });
    registerLabSetup<BlurLabView>(kLabType, "blurLabView");
}

}  // namespace vl
