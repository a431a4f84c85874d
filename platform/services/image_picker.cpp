#include "platform/services/image_picker.h"

#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/ui/make.h"

namespace services {

ImagePickerController::ImagePickerController() {
    PhotoPickerConfiguration c;
    c.selectionLimit = 1;
    c.filter = PickerFilter::Images;
    picker_ = ui::makeController<PhotoPickerController>(c);
}

void ImagePickerController::viewDidLoad() {
    addChildViewController(picker_);
    view()->addSubview(picker_->view());
    picker_->didMoveToParentViewController(this);
    picker_->didFinishPicking = [w = weakSelf<ImagePickerController>()](const std::vector<PickerResult>& results) {
        if (auto self = w.lock()) self->picked(results);
    };
}

void ImagePickerController::viewDidLayoutSubviews() { picker_->view()->setFrame(view()->bounds()); }

void ImagePickerController::picked(const std::vector<PickerResult>& results) {
    if (results.empty() || !results.front().itemProvider) {
        cancelled();
        return;
    }
    const PickerResult result = results.front();
    result.itemProvider->loadImage([w = weakSelf<ImagePickerController>(), id = result.assetIdentifier](
                                       const gfx::ImagePtr& image, const std::string& error) {
        base::DispatchQueue::main().async([w, id, image, error] {
            auto self = w.lock();
            if (!self || self->finished_) return;
            if (!image) {
                // The photo could not be read: say so and count it as no choice.
                base::log::warning("the picked photo could not be loaded: " + error);
                self->cancelled();
                return;
            }
            self->finished_ = true;
            gfx::ImagePtr upright = image->upright();
            if (!upright) upright = image;
            if (self->didFinishPickingImage) self->didFinishPickingImage(upright, id);
            if (auto d = self->delegate_.lock()) d->didFinishPickingImage(*self, upright, id);
        });
    });
}

void ImagePickerController::cancelled() {
    if (finished_) return;
    finished_ = true;
    auto keep = sharedSelf<ImagePickerController>();
    if (didCancel) didCancel();
    if (auto d = delegate_.lock()) d->didCancel(*this);
}

}  // namespace services
