#pragma once
// ui::Window: the root of a view tree shown on the screen. Windows stack by level (normal 0,
// status bar 1000, alert 2000, or any other number), and among equal levels by the order they
// were made visible, the latest on top. Touches go to the top-most window whose tree takes them,
// so an alert window above the main one takes every touch it covers.
//
// A window is hidden until makeKeyAndVisible() (or setHidden(false)). One visible window is the
// key window: the one that takes typed text and whose root controller presents. A window that is
// hidden or destroyed while key hands the key to the window that was key before it (when that is
// still visible), else to the top-most visible one.
//
// A window covers the whole screen unless given another frame, and follows the screen when it
// turns: full-screen windows take the new bounds, their root controllers hear of the coming size
// first, and every window's safe-area insets are the part of it that lies under the screen's
// unsafe edges (the device profile's insets for the orientation).
//
// Root controller. The window keeps its root view controller and shows its view as the bottom
// subview, sized to the window. ViewController is only declared here: the controller class derives
// from RootControllerHost, the window's hooks into it, and setRootViewController() sees both sides
// through the complete type at the call.
//
// Main thread only. Windows are not kept alive by being visible: their owner (a scene delegate, an
// alert) keeps them.

#include <memory>
#include <type_traits>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/ui/appearance.h"
#include "platform/ui/device.h"
#include "platform/ui/view.h"

namespace ui {

class ViewController;
class Window;
class WindowScene;

// What a window needs of its root controller. The controller class derives from it.
class RootControllerHost {
public:
    virtual ~RootControllerHost() = default;
    // The controller's view, loaded when needed; the window adds it as its bottom subview.
    virtual ViewPtr rootView() = 0;
    // The window that shows the controller as its root (nullptr: no longer the root).
    virtual void rootControllerDidMoveToWindow(Window* window) { (void)window; }
    // Appearance of the root view: when it is installed in a visible window, when its window is
    // shown or hidden, when it is replaced.
    virtual void rootViewWillAppear() {}
    virtual void rootViewDidAppear() {}
    virtual void rootViewWillDisappear() {}
    virtual void rootViewDidDisappear() {}
    // The window is about to take a new size (a device turn, a new frame), before its frame changes.
    virtual void rootViewWillTransitionToSize(gfx::Size size) { (void)size; }
    // The orientations the controller allows; narrows the application's.
    virtual unsigned rootSupportedInterfaceOrientations() const { return InterfaceOrientationMask::All; }
};

class Window : public View {
public:
    static constexpr double LevelNormal = 0;
    static constexpr double LevelStatusBar = 1000;
    static constexpr double LevelAlert = 2000;

    // A hidden window covering the screen, in the application's main scene.
    static std::shared_ptr<Window> make();
    // A hidden window with the given frame (screen coordinates).
    static std::shared_ptr<Window> make(const gfx::Rect& frame);
    // A hidden window of `scene`, covering the scene's bounds.
    static std::shared_ptr<Window> make(const std::shared_ptr<WindowScene>& scene);

    // Prefer the factories above (or ui::make<Window>(frame)).
    Window();
    ~Window() override;

    bool isWindow() const override { return true; }

    // --- Level, visibility, key -------------------------------------------------------------------
    double windowLevel() const { return level_; }
    void setWindowLevel(double level);
    // Shows the window (on top of its level) and makes it key.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const { return isKey_; }
    // Hides or shows the window; the window list and the key window follow.
    void setHidden(bool hidden) override;
    bool isVisible() const { return visibleOrder_ != 0; }
    // Called when the window becomes or stops being the key window.
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

    // Sets the frame (screen coordinates) and refreshes the safe-area insets. A new size reaches the
    // root controller first (viewWillTransitionToSize, while the window still has the old one); a
    // device turn comes this way too.
    void setFrame(const gfx::Rect& frame) override;

    // --- Scene -------------------------------------------------------------------------------------
    // The scene the window belongs to; a window made without one joins the application's main
    // scene when it is shown (while there is one).
    std::shared_ptr<WindowScene> windowScene() const { return scene_.lock(); }
    void setWindowScene(const std::shared_ptr<WindowScene>& scene) { scene_ = scene; }

    // --- Root controller ---------------------------------------------------------------------------
    // The root view controller (nullptr when the root is not a ViewController, or there is none).
    std::shared_ptr<ViewController> rootViewController() const;
    RootControllerHost* rootControllerHost() const { return rootHost_.get(); }
    // Installs `controller` as the root: the previous root's view leaves the window, the new one's
    // view is added below every other subview and sized to the window. The controller type must
    // derive from RootControllerHost; the window keeps it.
    template <class Controller>
    void setRootViewController(const std::shared_ptr<Controller>& controller) {
        static_assert(std::is_base_of_v<RootControllerHost, Controller>,
                      "a root view controller derives from ui::RootControllerHost");
        ViewController* asController = nullptr;
        if constexpr (std::is_convertible_v<Controller*, ViewController*>) asController = controller.get();
        setRootController(std::shared_ptr<RootControllerHost>(controller), asController);
    }
    void setRootViewController(std::nullptr_t) { setRootController(nullptr, nullptr); }
    // The form behind setRootViewController: the host part, and the same object as a controller.
    void setRootController(std::shared_ptr<RootControllerHost> host, ViewController* controller);

    // --- Appearance --------------------------------------------------------------------------------
    // The desktop's light or dark setting. Every window shows it, unless the window's interface style
    // was overridden with another one (setOverrideUserInterfaceStyle on the window).
    static void setSystemUserInterfaceStyle(UserInterfaceStyle style);
    static UserInterfaceStyle systemUserInterfaceStyle();

    // --- All windows -------------------------------------------------------------------------------
    // Every visible window, bottom to top.
    static std::vector<std::shared_ptr<Window>> visibleWindows();
    static std::shared_ptr<Window> keyWindow();
    // The view that takes a touch at `screenPoint`: the windows are asked top-down and the first
    // one whose hitTest answers wins. *window (when given) receives that window. nullptr when no
    // window takes it.
    static View* hitTestScreen(gfx::Point screenPoint, const Event* event, std::shared_ptr<Window>* window = nullptr);
    // The safe-area insets a window with `frame` gets from the screen now.
    static gfx::EdgeInsets safeAreaInsetsForFrame(const gfx::Rect& frame);

protected:
    // Subclasses that override these call them first.
    void initView() override;
    void layoutSubviews() override;

private:
    friend struct WindowRegistry;
    void installRootView();
    void refreshSafeArea();
    void promoteNextKeyWindow();
    void appear(bool appearing);

    double level_ = LevelNormal;
    unsigned long long visibleOrder_ = 0;  // 0: hidden; else the order it was made visible in
    bool isKey_ = false;
    std::weak_ptr<WindowScene> scene_;
    std::shared_ptr<RootControllerHost> rootHost_;
    ViewController* rootController_ = nullptr;  // the same object as rootHost_, when it is a controller
    ViewPtr rootView_;
    UserInterfaceStyle appliedSystemStyle_ = UserInterfaceStyle::Unspecified;
};

// Posted on the default centre with the window as object.
inline constexpr char kWindowDidBecomeVisible[] = "UIWindowDidBecomeVisibleNotification";
inline constexpr char kWindowDidBecomeHidden[] = "UIWindowDidBecomeHiddenNotification";
inline constexpr char kWindowDidBecomeKey[] = "UIWindowDidBecomeKeyNotification";
inline constexpr char kWindowDidResignKey[] = "UIWindowDidResignKeyNotification";

}  // namespace ui
