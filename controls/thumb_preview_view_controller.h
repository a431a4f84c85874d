#pragma once
// ThumbPreviewViewController: the preview a photo grid's context menu lifts out of a cell: the
// picture alone, aspect-fill over the whole view. The host makes it, sets the picture and its
// preferred content size, and returns it as the menu's preview.

#include <memory>

#include "app/shell/base_view_controller.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/ui/image_view.h"

namespace vl {

class ThumbPreviewViewController : public BaseViewController {
public:
    // Made with `image` and that preferred content size.
    static std::shared_ptr<ThumbPreviewViewController> previewWithImage(const gfx::ImagePtr& image, gfx::Size size);

    const gfx::ImagePtr& image() const { return image_; }
    // Shown at once when the view is loaded, else when it loads.
    void setImage(gfx::ImagePtr image);
    // nullptr until the view has loaded.
    const std::shared_ptr<ui::ImageView>& srcImageView() const { return srcImageView_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    gfx::ImagePtr image_;
    std::shared_ptr<ui::ImageView> srcImageView_;
};

}  // namespace vl
