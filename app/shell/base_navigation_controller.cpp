#include "app/shell/base_navigation_controller.h"

#include "platform/ui/pan.h"

namespace vl {

void BaseNavigationController::viewDidLoad() {
    ui::NavigationController::viewDidLoad();
    setNavigationBarHidden(true);
    if (auto pop = interactivePopGestureRecognizer()) {
        // Held weakly by the recogniser; the alias shares this controller's ownership.
        if (auto self = sharedSelf<BaseNavigationController>())
            pop->setDelegate(std::shared_ptr<ui::GestureRecognizerDelegate>(self, static_cast<ui::GestureRecognizerDelegate*>(self.get())));
    }
}

bool BaseNavigationController::shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) {
    (void)recognizer;
    (void)touch;
    const auto& stack = viewControllers();
    if (stack.size() < 2) return false;
    return visibleViewController() != stack.front().get();
}

}  // namespace vl
