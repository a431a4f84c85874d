#pragma once
// BaseNavigationController: the navigation controller that wraps every stack of screens. It hides
// the navigation bar (the screens draw their own) and lets the swipe-back gesture start only where
// there is something to go back to.

#include "platform/ui/gesture.h"
#include "platform/ui/navigation_controller.h"

namespace vl {

class BaseNavigationController : public ui::NavigationController, public ui::GestureRecognizerDelegate {
public:
    // Make it with ui::makeController<BaseNavigationController>(root).
    using ui::NavigationController::NavigationController;

    void viewDidLoad() override;
    // No touch for the swipe-back on a stack of one screen, nor while the root screen is visible.
    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;
};

}  // namespace vl
