#include "app/scene_delegate.h"

#include "app/app_delegate.h"
#include "app/shared_photo_inbox.h"
#include "app/shell/window_manager.h"
#include "platform/base/notification_center.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace vl {

void SceneDelegate::willConnectToSession(ui::WindowScene& scene, const ui::SceneSession&, const ui::SceneConnectionOptions&) {
    window = ui::Window::make(scene.shared_from_this());
    window->setFrame(scene.coordinateSpaceBounds());
    window->setRootViewController(ui::makeController<ui::ViewController>());
    window->makeKeyAndVisible();

    // The scene's window replaces the launch placeholder, which has done its work.
    if (auto* appDelegate = dynamic_cast<AppDelegate*>(ui::Application::shared().delegate())) {
        if (appDelegate->window) appDelegate->window->setHidden(true);
        appDelegate->window = nullptr;
    }
    WindowManager::sharedInstance().window = window;
    WindowManager::sharedInstance().setupDefaultWindow();
}

void SceneDelegate::openURLContexts(ui::WindowScene&, const std::vector<ui::URLContext>& contexts) {
    if (contexts.empty()) return;
    const std::string& url = contexts.front().url;
    if (url.find("zirazerededu:") == std::string::npos) return;
    const std::vector<std::string> names = SharedPhotoInbox::take();
    if (names.empty()) return;
    base::Notification notification;
    notification.name = kNotificationShareExtension;
    notification.objectValue = SharedPhotoInbox::asArray(names);
    base::NotificationCenter::defaultCenter().post(notification);
}

}  // namespace vl
