#pragma once
// The scene delegate: makes the scene's window, hands it to the window manager (which installs
// the root screen and the launch overlay), and turns an opening through the URL scheme into the
// announcement that shared photos arrived.

#include <memory>

#include "platform/ui/application.h"

namespace vl {

class SceneDelegate : public ui::WindowSceneDelegate {
public:
    std::shared_ptr<ui::Window> window;

    // The connection options (launch URLs included) are not examined: on a cold start the root
    // screen picks the inbox up when it first comes on screen.
    void willConnectToSession(ui::WindowScene& scene, const ui::SceneSession& session,
                              const ui::SceneConnectionOptions& options) override;
    // One of the contexts is looked at; when its address contains "zirazerededu:", the inbox is
    // taken and, when it held file names, "NOTIFICATION_SHAREEXTENSION" is posted with them.
    void openURLContexts(ui::WindowScene& scene, const std::vector<ui::URLContext>& contexts) override;
};

}  // namespace vl
