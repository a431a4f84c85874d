#include "controls/thumb_preview_view_controller.h"

#include "platform/ui/make.h"
#include "platform/ui/view_controller.h"

namespace vl {

std::shared_ptr<ThumbPreviewViewController> ThumbPreviewViewController::previewWithImage(const gfx::ImagePtr& image,
                                                                                        gfx::Size size) {
    auto controller = ui::makeController<ThumbPreviewViewController>();
    controller->setImage(image);
    controller->setPreferredContentSize(size);
    return controller;
}

void ThumbPreviewViewController::setImage(gfx::ImagePtr image) {
    image_ = std::move(image);
    if (srcImageView_) srcImageView_->setImage(image_);
}

void ThumbPreviewViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    srcImageView_ = ui::make<ui::ImageView>(view()->bounds());
    srcImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    srcImageView_->setClipsToBounds(true);
    srcImageView_->setUserInteractionEnabled(true);
    srcImageView_->setImage(image_);
    view()->addSubview(srcImageView_);
}

void ThumbPreviewViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    // Every pass, whatever the base's layout flag says: the preview grows and shrinks as it opens.
    if (srcImageView_) srcImageView_->setFrame(view()->bounds());
}

}  // namespace vl
