#pragma once
// The application delegate: at launch it makes the placeholder window (until the scene connects),
// hands it to the window manager and configures the analytics and crash client; it names the
// scene configuration and the orientations the application allows.

#include <memory>

#include "platform/ui/application.h"

namespace vl {

inline constexpr char kSceneConfigurationName[] = "Default Configuration";

class AppDelegate : public ui::ApplicationDelegate {
public:
    // The launch placeholder window; released when the scene's window replaces it.
    std::shared_ptr<ui::Window> window;

    bool didFinishLaunching(ui::Application& app, const base::Value& launchOptions) override;
    ui::SceneConfiguration configurationForConnecting(ui::Application& app, const ui::SceneSession& session) override;
    // Whether the address is one of ours ("zirazerededu://" in its text); nothing else happens.
    bool openURL(ui::Application& app, const std::string& url, const base::Value& options) override;
    // All four on a tablet (mask 30); the two portrait ones on a phone (mask 6).
    unsigned supportedInterfaceOrientations(ui::Application& app, ui::Window* window) override;
    void applicationDidBecomeActive(ui::Application& app) override;
};

}  // namespace vl
