#pragma once
// WindowManager: the process-wide owner of the application's one window and of everything laid
// directly on it: the root screen chosen by device, the launch overlay, the application-wide
// loading overlay, the toast, the recorded safe-area insets, the tracking-permission request, and
// the widget and feed geometry of this device (IconInfo, MomentInfo).
//
// Main thread only, except sharedInstance(), which is safe from any thread.
//
// The class sits in the shell, below every feature folder. The members that reach above it
// (setupDefaultWindow, iconInfo, momentInfo) are defined by start-up, in
// app/window_manager_startup.cpp.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

namespace ui {
class ActivityIndicator;
class ImageView;
class Label;
class View;
class ViewController;
class VisualEffectView;
class Window;
}  // namespace ui

namespace vl {

class BaseNavigationController;
class BaseViewController;
class HomeSplitViewController;
class LaunchViewController;
struct IconInfo;
struct MomentInfo;

// Where a toast sits: 0 the centre of the screen, 1 64 points below the top safe inset, 2 100
// points above the bottom safe inset. Any other value leaves the toast where it is.
enum class ToastPosition : long { Center = 0, Top = 1, Bottom = 2 };

class WindowManager {
public:
    static WindowManager& sharedInstance();

    // --- Window and roots ------------------------------------------------------------------------
    // The application's window: the launch placeholder, replaced by the scene's window.
    std::shared_ptr<ui::Window> window;
    // The tablet root; nullptr on phones.
    std::shared_ptr<HomeSplitViewController> splitVC;
    // The phone's home screen (a CollageViewController) and the navigation stack it is the root of;
    // nullptr on tablets.
    std::shared_ptr<BaseViewController> collageVC;
    std::shared_ptr<BaseNavigationController> collageNav;
    // The launch overlay while it is shown.
    std::shared_ptr<LaunchViewController> launchVC;

    // The safe-area insets recorded by the first screen layouts (BaseViewController); zero until
    // then.
    gfx::EdgeInsets safeInsets() const { return safeInsets_; }
    void setSafeInsets(const gfx::EdgeInsets& insets) { safeInsets_ = insets; }
    // A process-wide flag of the camera modes; nothing here reads it.
    bool landscapeOrientation = false;

    // --- Toast and loading overlay (built on first use) -------------------------------------------
    std::shared_ptr<ui::View> toastPopupView;
    std::shared_ptr<ui::VisualEffectView> toastBlurView;
    std::shared_ptr<ui::ImageView> toastIconView;
    std::shared_ptr<ui::Label> toastLabel;
    ToastPosition toastPosition = ToastPosition::Center;
    double toastDuration = 0;

    std::shared_ptr<ui::View> loadingMaskView;
    std::shared_ptr<ui::View> loadingPopupView;
    std::shared_ptr<ui::VisualEffectView> loadingBlurView;
    std::shared_ptr<ui::ActivityIndicator> loadingAnimatedView;

    // --- Operations ----------------------------------------------------------------------------------
    // The window's content at start-up: warms the picture-frame catalogue, stores
    // "StoreKey_ImpactFeedback" as YES when it is absent, installs the root screen for the device
    // and lays the launch overlay over it.
    void setupDefaultWindow();
    // Lays the launch overlay over the window; it removes itself at its first layout pass.
    void showLaunchUI();
    void dismissLaunchUI();
    // The modal loading overlay over the whole window, and its hiding (the views stay).
    void showLoadingView();
    void hideLoadingView();
    // Shows `message` (with `icon` above it when given) at `position` for `duration` seconds.
    void showToastViewWithIcon(gfx::ImagePtr icon, const std::string& message, ToastPosition position, double duration);
    // Re-lays the launch overlay, the toast and the loading overlay for the orientation.
    void doLayoutSubviews(bool landscape);
    // The recorded top inset when it exceeds 1, else the window's own; the bottom one likewise.
    double safeTop() const;
    double safeBottom() const;

    // This device's rows of the bundle's geometry tables, chosen on the first read and kept:
    // nullptr when the IconInfo table is empty; the default MomentInfo (spacing 5, width 79) when
    // no entry matches.
    std::shared_ptr<IconInfo> iconInfo();
    std::shared_ptr<MomentInfo> momentInfo();

    // Whether the editors show their full tool menus: the negation of "StoreKey_SimplifyToolbar".
    static bool specificToolbar();

    // Asks for tracking permission, and again every 3 seconds while the answer is not determined.
    void requestIDFA();

    // Operations no screen uses: the window type, and the controller at the top of the window.
    void setupWithWindowType(long type);
    std::shared_ptr<ui::ViewController> currentTopVC() const;

    // How many times requestIDFA() has asked the platform (tests).
    std::uint64_t trackingRequestCount() const { return trackingRequests_; }
    // Forgets everything (window, roots, overlays, insets, geometry) for the next test.
    void resetForTesting();

    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    WindowManager() = default;
    void removeToast();
    gfx::Size rootViewSize() const;

    gfx::EdgeInsets safeInsets_;
    std::shared_ptr<IconInfo> iconInfo_;
    bool iconInfoRead_ = false;
    std::shared_ptr<MomentInfo> momentInfo_;
    long windowType_ = 0;
    std::uint64_t trackingRequests_ = 0;
    std::uint64_t generation_ = 0;  // bumped by resetForTesting, so that older timers do nothing
};

// The settings key of the tap feedback, stored as YES at start-up when absent.
inline constexpr char kStoreKeyImpactFeedback[] = "StoreKey_ImpactFeedback";
inline constexpr char kStoreKeySimplifyToolbar[] = "StoreKey_SimplifyToolbar";
inline constexpr char kNotificationMultiWindowDismiss[] = "NOTIFICATION_MULTIWINDOW_DISMISS";

}  // namespace vl
