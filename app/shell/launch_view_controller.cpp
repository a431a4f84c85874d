/*
 * Builds the backdrop and picture at view load, recentres the picture on every layout pass, and
 * lets the first pass alone run the close block.
 */
#include "app/shell/launch_view_controller.h"

#include "platform/gfx/color.h"
#include "platform/gfx/named_image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"

namespace vl {

void LaunchViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(gfx::Color::p3(26, 26, 26));
    launchImageView = ui::make<ui::ImageView>(gfx::Rect{0, 0, 240, 240});
    launchImageView->setImage(gfx::imageNamed("launch-icon"));
    launchImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Aspect fill lets a non-square picture spill past the 240-point frame; clipping trims it.
    launchImageView->setClipsToBounds(true);
    view()->addSubview(launchImageView);
}

void LaunchViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    launchImageView->setCenter(view()->bounds().center());
    if (!viewLayouted) {
        // Set before the call, so a layout pass the block triggers cannot run it again; a block
        // assigned later never runs.
        viewLayouted = true;
        // The block may release this overlay; the layout pass keeps it alive until it returns.
        if (auto close = closeBlock) close();
    }
}

}  // namespace vl
