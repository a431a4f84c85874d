#pragma once
// The application object: the delegate and the window scene with its delegate, the activation
// state that the host drives (launch, focus, minimise, quit), the application notifications, and
// opening URLs.
//
// The life cycle, as the host or the test harness drives it:
//   launch()          didFinishLaunching; the one scene connects (configurationForConnecting,
//                     the scene delegate is made, willConnectToSession with the launch URLs);
//                     sceneWillEnterForeground; sceneDidBecomeActive and the did-become-active
//                     notification.
//   setState(...)     Active <-> Inactive <-> Background, one step at a time, each step calling the
//                     scene delegates, then the application delegate, then posting its notification.
//   terminate()       willTerminate; the scene disconnects; everything is released, so a new
//                     launch() starts afresh (tests).
// Everything here runs on the main thread; the notifications are posted on the default centre
// with the application as object.
//
// Opening URLs: a URL of one of our own schemes (Info.json "CFBundleURLSchemes", by default
// "zirazerededu") goes to the scene delegate's openURLContexts; web and mail addresses go to the
// external handler, which the desktop host sets (openURLWithDesktop); anything else (settings
// pages such as "App-Prefs:root=Wallpaper") is logged and reported as not opened.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/value.h"
#include "platform/ui/device.h"

namespace ui {

class Application;
class Window;
class WindowScene;
class WindowSceneDelegate;

// Numbered as the platform numbers them.
enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };
enum class SceneActivationState { Unattached = -1, ForegroundActive = 0, ForegroundInactive = 1, Background = 2 };

// One URL handed to the application, with where it came from.
struct URLContext {
    std::string url;                // the absolute string
    std::string sourceApplication;  // the bundle identifier of the sender, when known
};

struct SceneConnectionOptions {
    std::vector<URLContext> urlContexts;  // the URLs the application was opened with
};

// The role of the scenes that show the application's windows.
inline constexpr char kWindowApplicationSessionRole[] = "UIWindowSceneSessionRoleApplication";

struct SceneConfiguration {
    std::string name;   // "Default Configuration"
    std::string role = kWindowApplicationSessionRole;
    // Makes the scene's delegate. When empty, the factory registered under `name` with
    // Application::registerSceneDelegate is used.
    std::function<std::shared_ptr<WindowSceneDelegate>()> makeDelegate;
};

struct SceneSession {
    std::string persistentIdentifier;
    std::string role = kWindowApplicationSessionRole;
    SceneConfiguration configuration;
};

// The application delegate. Every call has a no-op default.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // The launch options as a dictionary ("UIApplicationLaunchOptionsURLKey": the first launch
    // URL, when there is one).
    virtual bool didFinishLaunching(Application& app, const base::Value& launchOptions) { return true; }
    virtual SceneConfiguration configurationForConnecting(Application& app, const SceneSession& session);
    // An own-scheme URL opened while no scene is connected; true when handled.
    virtual bool openURL(Application& app, const std::string& url, const base::Value& options) { return false; }
    // The orientations the application allows in a window (nullptr: the key window); the default
    // is Application::defaultSupportedInterfaceOrientations().
    virtual unsigned supportedInterfaceOrientations(Application& app, Window* window);
    virtual void applicationDidBecomeActive(Application& app) {}
    virtual void applicationWillResignActive(Application& app) {}
    virtual void applicationDidEnterBackground(Application& app) {}
    virtual void applicationWillEnterForeground(Application& app) {}
    virtual void applicationWillTerminate(Application& app) {}
    virtual void applicationDidReceiveMemoryWarning(Application& app) {}
};

// The delegate of a window scene. Every call has a no-op default.
class WindowSceneDelegate {
public:
    virtual ~WindowSceneDelegate() = default;
    virtual void willConnectToSession(WindowScene& scene, const SceneSession& session,
                                      const SceneConnectionOptions& options) {}
    virtual void sceneDidDisconnect(WindowScene& scene) {}
    virtual void sceneDidBecomeActive(WindowScene& scene) {}
    virtual void sceneWillResignActive(WindowScene& scene) {}
    virtual void sceneWillEnterForeground(WindowScene& scene) {}
    virtual void sceneDidEnterBackground(WindowScene& scene) {}
    virtual void openURLContexts(WindowScene& scene, const std::vector<URLContext>& contexts) {}
};

// A connected scene: the application's windows on the screen. The scene keeps its delegate.
class WindowScene : public std::enable_shared_from_this<WindowScene> {
public:
    SceneActivationState activationState() const { return state_; }
    const SceneSession& session() const { return session_; }
    WindowSceneDelegate* delegate() const { return delegate_.get(); }
    // The bounds of the scene's coordinate space: the screen's bounds.
    gfx::Rect coordinateSpaceBounds() const;
    InterfaceOrientation interfaceOrientation() const;
    // The scene's visible windows, bottom to top, and its key window (nullptr when none).
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const;

private:
    friend class Application;
    SceneSession session_;
    std::shared_ptr<WindowSceneDelegate> delegate_;
    SceneActivationState state_ = SceneActivationState::Unattached;
};

struct LaunchOptions {
    std::vector<URLContext> urlContexts;
};

class Application {
public:
    static Application& shared();

    // --- Life cycle (the host, the harness) ---------------------------------------------------------
    // Launches with `delegate` (kept by the application until terminate()); see the top of this
    // file. A launch while launched is refused with a warning (false). Returns the delegate's
    // didFinishLaunching answer.
    bool launch(std::shared_ptr<ApplicationDelegate> delegate, const LaunchOptions& options = {});
    bool isLaunched() const { return launched_; }
    // Moves to `state` one step at a time (Background -> Inactive -> Active and back).
    void setState(ApplicationState state);
    ApplicationState state() const { return state_; }
    // Posts the memory warning after telling the delegate.
    void didReceiveMemoryWarning();
    // willTerminate, then disconnects the scene and releases the delegates.
    void terminate();

    // Scene delegates by configuration name, the manifest that maps "Default Configuration" to the
    // application's scene delegate.
    void registerSceneDelegate(const std::string& configurationName,
                               std::function<std::shared_ptr<WindowSceneDelegate>()> factory);
    bool hasSceneDelegate(const std::string& configurationName) const {
        return sceneFactories_.count(configurationName) != 0;
    }

    ApplicationDelegate* delegate() const { return delegate_.get(); }
    const std::vector<std::shared_ptr<WindowScene>>& connectedScenes() const { return scenes_; }
    // The first scene that is active in the foreground, else the first connected one; nullptr when
    // none is connected.
    std::shared_ptr<WindowScene> mainScene() const;

    // Every visible window, bottom to top (by level, then by the order they were made visible), and
    // the key window.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const;

    // The orientations allowed for `window`: the delegate's answer (or the default) narrowed by the
    // window's root controller.
    unsigned supportedInterfaceOrientationsForWindow(Window* window);
    // Info.json "UISupportedInterfaceOrientations" (a mask number) when present; else all four on a
    // tablet and all but upside down on a phone.
    static unsigned defaultSupportedInterfaceOrientations();

    int applicationIconBadgeNumber() const { return badgeNumber_; }
    void setApplicationIconBadgeNumber(int n) { badgeNumber_ = n; }  // nothing shows it on a desktop

    // --- URLs ------------------------------------------------------------------------------------
    // The address of the application's own settings page.
    static constexpr char kOpenSettingsURLString[] = "app-settings:";
    // Our own URL schemes, lower case, from Info.json "CFBundleURLSchemes" (default "zirazerededu").
    static std::vector<std::string> ownURLSchemes();
    // The scheme of a URL, lower case; empty when the text has no valid scheme.
    static std::string schemeOf(std::string_view url);

    bool canOpenURL(const std::string& url) const;
    // Opens a URL (see the top of this file). The work and `completion(opened)` run later on the main
    // queue, as the platform does. `options` go to the handler of a settings address.
    void openURL(const std::string& url, std::function<void(bool)> completion = {});
    void openURL(const std::string& url, const base::Value::Dictionary& options, std::function<void(bool)> completion);

    // A settings address the desktop can act on (the services install "App-Prefs:root=Wallpaper"):
    // canOpenURL asks canOpen, openURL calls open with its options on the main queue. An empty
    // handler removes it; addresses without one are answered as not opened.
    struct SettingsURLHandler {
        std::function<bool()> canOpen;
        std::function<bool(const base::Value::Dictionary& options)> open;
    };
    void setSettingsURLHandler(const std::string& url, SettingsURLHandler handler);
    // A URL handed to the application from outside (a second launch, the share plug-in). Before
    // launch it is kept for the connection options; afterwards it goes to the scene delegate's
    // openURLContexts at once. URLs of other schemes are ignored with a logged warning.
    void handleIncomingURL(const URLContext& context);

    // Opens web and mail addresses ("http", "https", "mailto") on the desktop; true when handed
    // over. Empty: nothing is opened, the request is logged and kept in externalURLRequests().
    using ExternalURLHandler = std::function<bool(const std::string& url)>;
    void setExternalURLHandler(ExternalURLHandler handler) { externalHandler_ = std::move(handler); }
    const std::vector<std::string>& externalURLRequests() const { return externalRequests_; }

private:
    Application() = default;
    void connectScene(const SceneConnectionOptions& options);
    void step(ApplicationState to);
    void deliverOwnURL(const std::string& url, std::function<void(bool)> completion);

    std::shared_ptr<ApplicationDelegate> delegate_;
    std::vector<std::shared_ptr<WindowScene>> scenes_;
    std::map<std::string, std::function<std::shared_ptr<WindowSceneDelegate>()>> sceneFactories_;
    std::vector<URLContext> pendingURLs_;
    ExternalURLHandler externalHandler_;
    std::map<std::string, SettingsURLHandler> settingsHandlers_;
    std::vector<std::string> externalRequests_;
    ApplicationState state_ = ApplicationState::Inactive;
    bool launched_ = false;
    int badgeNumber_ = 0;
    int sessionCounter_ = 0;
};

// Hands a web or mail address to the desktop's opener ("xdg-open"), as one argument of the program
// (started with posix_spawn, never through a shell). Refuses (false, logged) anything but http,
// https and mailto, and text with control characters or over 32 KiB. The child is reaped in the
// background; with `exitStatus` given the call waits for it and stores its exit status.
bool openURLWithDesktop(const std::string& url, const std::string& program = "xdg-open", int* exitStatus = nullptr);
// Starts `program` with `argument` as its one argument (never through a shell), stdin from
// /dev/null. With `exitStatus` it waits and reports the exit status; without, it waits on a
// thread of its own and logs a failure naming `what` ("address", "file"). False when the program
// cannot be started.
bool spawnDesktopOpener(const std::string& program, const std::string& argument, const std::string& what,
                        int* exitStatus = nullptr);

// Application notifications.
inline constexpr char kApplicationDidFinishLaunching[] = "UIApplicationDidFinishLaunchingNotification";
inline constexpr char kApplicationDidBecomeActive[] = "UIApplicationDidBecomeActiveNotification";
inline constexpr char kApplicationWillResignActive[] = "UIApplicationWillResignActiveNotification";
inline constexpr char kApplicationDidEnterBackground[] = "UIApplicationDidEnterBackgroundNotification";
inline constexpr char kApplicationWillEnterForeground[] = "UIApplicationWillEnterForegroundNotification";
inline constexpr char kApplicationWillTerminate[] = "UIApplicationWillTerminateNotification";
inline constexpr char kApplicationDidReceiveMemoryWarning[] = "UIApplicationDidReceiveMemoryWarningNotification";
// Scene notifications, with the scene as object.
inline constexpr char kSceneWillConnect[] = "UISceneWillConnectNotification";
inline constexpr char kSceneDidDisconnect[] = "UISceneDidDisconnectNotification";
inline constexpr char kSceneDidActivate[] = "UISceneDidActivateNotification";
inline constexpr char kSceneWillDeactivate[] = "UISceneWillDeactivateNotification";
inline constexpr char kSceneWillEnterForeground[] = "UISceneWillEnterForegroundNotification";
inline constexpr char kSceneDidEnterBackground[] = "UISceneDidEnterBackgroundNotification";

// The launch options key of the URL the application was opened with.
inline constexpr char kLaunchOptionsURLKey[] = "UIApplicationLaunchOptionsURLKey";

}  // namespace ui
