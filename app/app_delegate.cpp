#include "app/app_delegate.h"

#include "app/shell/window_manager.h"
#include "platform/services/analytics.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "app/shell/sd_iphone_version.h"

namespace vl {

bool AppDelegate::didFinishLaunching(ui::Application&, const base::Value&) {
    window = ui::Window::make(ui::Screen::main().bounds());
    window->makeKeyAndVisible();
    window->setRootViewController(ui::makeController<ui::ViewController>());
    WindowManager::sharedInstance().window = window;
    services::Analytics::configure();
    return true;
}

ui::SceneConfiguration AppDelegate::configurationForConnecting(ui::Application&, const ui::SceneSession& session) {
    ui::SceneConfiguration configuration;
    configuration.name = kSceneConfigurationName;
    configuration.role = session.role;
    return configuration;
}

bool AppDelegate::openURL(ui::Application&, const std::string& url, const base::Value&) {
    return url.find("zirazerededu://") != std::string::npos;
}

unsigned AppDelegate::supportedInterfaceOrientations(ui::Application&, ui::Window*) {
    return SDiPhoneVersion::iPad() ? ui::InterfaceOrientationMask::All
                                   : ui::InterfaceOrientationMask::Portrait | ui::InterfaceOrientationMask::PortraitUpsideDown;
}

void AppDelegate::applicationDidBecomeActive(ui::Application& app) { app.setApplicationIconBadgeNumber(0); }

}  // namespace vl
