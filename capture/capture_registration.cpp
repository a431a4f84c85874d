/*
 * Ties shot types to the screens that take them, for the mode chooser and for the named test
 * screens. One factory, switching on the shot type, serves both: the chooser is given the function
 * itself, while the test entries call it and wrap the result in a navigation stack. The two
 * registrations do not depend on each other's order.
 */
#include "capture/capture_registration.h"

#include "app/shell/base_navigation_controller.h"
#include "capture/dual_shot_view_controller.h"
#include "capture/take_four_view_controller.h"
#include "capture/take_mode_view_controller.h"
#include "capture/take_pano_view_controller.h"
#include "capture/video_view_controller.h"
#include "platform/services/test_screens.h"
#include "platform/ui/make.h"

namespace vl {

namespace {

// Gives null for an unknown type, which inStack passes on. Both dual types share one controller
// and differ only in its `type`, so that is set before the screen is returned.
std::shared_ptr<ui::ViewController> captureScreen(long shotType) {
    switch (shotType) {
        case kShotTypeDualStack:
        case kShotTypeDualLinear: {
            auto dual = ui::makeController<DualShotViewController>();
            dual->type = shotType;
            return dual;
        }
        case kShotTypePano: return ui::makeController<TakePanoViewController>();
        case kShotTypeFour: {
            auto four = ui::makeController<TakeFourViewController>();
            four->type = shotType;
            return four;
        }
        default: return nullptr;
    }
}

// A screen at the root of its own stack, so that it can push the editor.
std::shared_ptr<ui::ViewController> inStack(std::shared_ptr<ui::ViewController> screen) {
    // Stops null here, or a stack would be built around no screen.
    if (!screen) return nullptr;
    return ui::makeController<BaseNavigationController>(std::move(screen));
}

}  // namespace

void registerCaptureScreens() {
    // Each type listed needs its case in captureScreen, or its tile gets a null screen.
    for (long type : {kShotTypeDualStack, kShotTypeDualLinear, kShotTypePano, kShotTypeFour})
        TakeModeViewController::registerCaptureScreen(type, captureScreen);
}

void registerCaptureTestScreens() {
    using services::testing::registerTestScreen;
    registerTestScreen("camera-modes", [](const std::string&, const std::filesystem::path&) {
        return inStack(ui::makeController<TakeModeViewController>());
    });
    registerTestScreen("dual-shot", [](const std::string& argument, const std::filesystem::path&) {
        // Other arguments give no screen. The null is spelled with its full type because the
        // lambda's returns must deduce to the same type as inStack's.
        if (argument != "1" && argument != "2") return std::shared_ptr<ui::ViewController>();
        return inStack(captureScreen(argument == "1" ? kShotTypeDualStack : kShotTypeDualLinear));
    });
    registerTestScreen("take-four", [](const std::string&, const std::filesystem::path&) {
        return inStack(captureScreen(kShotTypeFour));
    });
    registerVideoTestScreens();
    registerTestScreen("take-pano", [](const std::string&, const std::filesystem::path&) {
        return inStack(captureScreen(kShotTypePano));
    });
}

}  // namespace vl
