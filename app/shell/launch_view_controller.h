#pragma once
// The launch overlay: the launch picture centred on the launch colour, laid over the window until
// the window's first layout pass, when it asks to be closed (closeBlock).

#include <functional>
#include <memory>

#include "app/shell/base_view_controller.h"

namespace ui {
class ImageView;
}

namespace vl {

class LaunchViewController : public BaseViewController {
public:
    std::shared_ptr<ui::ImageView> launchImageView;
    // NO until the first layout pass.
    bool viewLayouted = false;
    // Called once, at the first layout pass.
    std::function<void()> closeBlock;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
};

}  // namespace vl
