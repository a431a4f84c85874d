/*
 * Puts the launch screen, a loading spinner and short messages over the application's window, and
 * keeps a few application-wide answers such as safe insets and the tracking permission request.
 * The loading and toast views are built on first use, and each show call ends in doLayoutSubviews,
 * which places whichever overlays exist. Delayed work carries the value of generation_ from when
 * it was queued and does nothing once resetForTesting has raised it. The window may be null: sizes
 * then come from the screen and insets from the stored values or 0.
 */
#include "app/shell/window_manager.h"

#include <algorithm>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/base_view_controller.h"
#include "app/shell/control_colors.h"
#include "app/shell/launch_view_controller.h"
#include "platform/base/dispatch.h"
#include "platform/base/notification_center.h"
#include "platform/base/settings.h"
#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/services/tracking.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/spinner.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace vl {

namespace {

constexpr double kTrackingRetrySeconds = 3;

}  // namespace

// The instance is created on first use and never deleted, so no destructor runs at exit and a
// delayed block can still reach it through sharedInstance().
WindowManager& WindowManager::sharedInstance() {
    static WindowManager* manager = new WindowManager();
    return *manager;
}

// ---- Launch overlay --------------------------------------------------------------------------------

void WindowManager::showLaunchUI() {
    // The controller is kept between calls, so a repeated call adds and frames the same view again
    // until dismissLaunchUI drops it.
    if (!launchVC) launchVC = ui::makeController<LaunchViewController>();
    const ui::ViewPtr& view = launchVC->view();
    if (window) window->addSubview(view);
    view->setFrame(ui::Screen::main().bounds());
    // The closure captures nothing and looks the manager up when it runs.
    launchVC->closeBlock = [] { WindowManager::sharedInstance().dismissLaunchUI(); };
}

void WindowManager::dismissLaunchUI() {
    if (!launchVC) return;
    // viewIfLoaded avoids building a view only to take it away.
    if (ui::View* view = launchVC->viewIfLoaded()) view->removeFromSuperview();
    launchVC = nullptr;
}

// ---- Loading overlay -------------------------------------------------------------------------------

gfx::Size WindowManager::rootViewSize() const {
    // The root view's size is preferred over the screen's. The overlays take two things from it:
    // whether the width is under 375, which selects smaller sizes, and whether it is wider than
    // high, which selects landscape.
    if (window) {
        if (auto root = window->rootViewController()) return root->view()->bounds().size;
    }
    return ui::Screen::main().bounds().size;
}

void WindowManager::showLoadingView() {
    const gfx::Size size = rootViewSize();
    const double k = size.width < 375 ? 0.8 : 1;
    // The mask stands for the whole group: popup, blur and spinner are created together with it
    // and cleared together, so the code below uses them without tests of their own. k matters only
    // while building; for a 320 point wide root it is 0.8, which gives a line width of 3.2 and a
    // radius of 12.8.
    if (!loadingMaskView) {
        loadingMaskView = ui::make<ui::View>();
        loadingMaskView->setHidden(true);
        loadingMaskView->setClipsToBounds(true);
        if (window) window->addSubview(loadingMaskView);

        loadingPopupView = ui::make<ui::View>(gfx::Rect{0, 0, 100 * k, 100 * k});
        loadingPopupView->layer()->setCornerRadius(10);
        loadingPopupView->setClipsToBounds(true);
        loadingMaskView->addSubview(loadingPopupView);

        loadingBlurView = ui::make<ui::VisualEffectView>(loadingPopupView->bounds(), ui::BlurStyle::SystemThinMaterialDark);
        loadingPopupView->addSubview(loadingBlurView);

        loadingAnimatedView = ui::make<ui::ActivityIndicator>();
        loadingAnimatedView->setColor(accentGreen());
        loadingAnimatedView->setLineWidth(4 * k);
        loadingAnimatedView->setRadius(16 * k);
        // Only the size is set here; doLayoutSubviews places the centre.
        loadingAnimatedView->setBounds({{0, 0}, loadingAnimatedView->intrinsicContentSize()});
        loadingPopupView->addSubview(loadingAnimatedView);
    }
    loadingMaskView->setHidden(false);
    // Other views may have joined the window since the mask was built, so it is raised on each
    // show.
    if (window) window->bringSubviewToFront(loadingMaskView);
    loadingAnimatedView->startAnimating();
    doLayoutSubviews(size.width > size.height);
}

// Hides the views but keeps them for the next show. Shows are not counted: one call here ends the
// loading state however many shows came before it.
void WindowManager::hideLoadingView() {
    if (!loadingMaskView) return;
    loadingMaskView->setHidden(true);
    loadingAnimatedView->stopAnimating();
}

// ---- Toast -----------------------------------------------------------------------------------------

void WindowManager::showToastViewWithIcon(gfx::ImagePtr icon, const std::string& message, ToastPosition position,
                                          double duration) {
    const gfx::Size size = rootViewSize();
    toastPosition = position;
    toastDuration = duration;
    // While a toast is up, a new one reuses its views and replaces icon, text and position in
    // place. After removeToast they are built again, and the font size is chosen anew from the
    // current width.
    if (!toastPopupView) {
        toastPopupView = ui::make<ui::View>();
        toastPopupView->layer()->setCornerRadius(5);
        toastPopupView->setClipsToBounds(true);
        if (window) window->addSubview(toastPopupView);

        toastBlurView = ui::make<ui::VisualEffectView>(gfx::Rect{}, ui::BlurStyle::SystemThinMaterialDark);
        toastPopupView->addSubview(toastBlurView);

        toastIconView = ui::make<ui::ImageView>();
        toastIconView->setContentMode(ui::ContentMode::ScaleAspectFill);
        toastPopupView->addSubview(toastIconView);

        toastLabel = ui::make<ui::Label>();
        toastLabel->setFont(gfx::Font::systemFont(size.width < 375 ? 14 : 16));
        toastLabel->setTextAlignment(gfx::TextAlignment::Center);
        toastLabel->setNumberOfLines(0);
        toastLabel->setTextColor(gfx::Color::p3(255, 255, 255));
        toastPopupView->addSubview(toastLabel);
    }

    // The 80 points leave room for the popup's padding and the screen's margins: at a width of 375
    // the text may take 295, the popup is then 325 wide, and 25 points stay free on each side.
    const double widest = size.width - 80;
    if (icon) {
        toastIconView->setImage(icon);
        toastIconView->setFrame({widest / 2, 15, 30, 30});
    } else {
        toastIconView->setImage(nullptr);
        // The empty frame makes maxY 0, so the label moves up to y 15; with an icon (15 + 30) it
        // starts at 60. A text 20 points high thus gives a popup of 50 or 95 points.
        toastIconView->setFrame({});
    }
    toastLabel->setText(message);
    const gfx::Size fit = toastLabel->sizeThatFits({widest, 9999});
    toastLabel->setFrame({15, toastIconView->frame().maxY() + 15, fit.width, fit.height});
    // The bounds must be final before doLayoutSubviews runs, since the top and bottom positions
    // are worked out from half the popup's height.
    toastPopupView->setBounds({0, 0, fit.width + 30, toastLabel->frame().maxY() + 15});
    toastBlurView->setFrame(toastPopupView->bounds());
    doLayoutSubviews(size.width > size.height);

    // Whatever toast shows when this timer fires goes, as the toasts were designed.
    base::DispatchQueue::main().asyncAfter(duration, [generation = generation_] {
        WindowManager& manager = sharedInstance();
        if (manager.generation_ == generation) manager.removeToast();
    });
}

// Clears the four pointers together, because showToastViewWithIcon tests only the popup to decide
// whether to build them. A second call does nothing, so a late timer finds nothing to remove.
void WindowManager::removeToast() {
    if (!toastPopupView) return;
    toastIconView->removeFromSuperview();
    toastBlurView->removeFromSuperview();
    toastLabel->removeFromSuperview();
    toastPopupView->removeFromSuperview();
    toastIconView = nullptr;
    toastBlurView = nullptr;
    toastLabel = nullptr;
    toastPopupView = nullptr;
}

// ---- Layout ----------------------------------------------------------------------------------------

void WindowManager::doLayoutSubviews(bool landscape) {
    const gfx::Rect screen = ui::Screen::main().bounds();
    const double shorter = std::min(screen.width(), screen.height());
    const double longer = std::max(screen.width(), screen.height());
    // The flag, not the screen's current shape, decides which side is the width: a 390 by 844
    // screen laid out as landscape counts as 844 by 390. The launch view takes the screen's bounds
    // unchanged.
    const double width = landscape ? longer : shorter;
    const double height = landscape ? shorter : longer;

    if (launchVC) {
        if (ui::View* view = launchVC->viewIfLoaded()) view->setFrame(screen);
    }
    if (toastPopupView) {
        const double half = toastPopupView->bounds().height() / 2;
        switch (toastPosition) {
            case ToastPosition::Center: toastPopupView->setCenter({width / 2, height / 2}); break;
            // With a top inset of 47 and a popup 50 high the centre is at 47 + 64 + 25 = 136, so
            // the upper edge sits at 111, 64 points below the inset.
            case ToastPosition::Top: toastPopupView->setCenter({width / 2, safeTop() + 64 + half}); break;
            // The lower edge ends 100 points above the bottom inset: for a height of 844, an inset
            // of 34 and a popup 50 high the centre is at 685 and the edge at 710.
            case ToastPosition::Bottom: toastPopupView->setCenter({width / 2, height - half - 100 - safeBottom()}); break;
            default: break;
        }
    }
    if (loadingMaskView) {
        loadingMaskView->setFrame({0, 0, width, height});
        loadingPopupView->setBackgroundColor(gfx::Color::clear());
        loadingPopupView->setBounds({0, 0, 100, 100});
        loadingAnimatedView->setCenter({50, 50});
        loadingPopupView->setCenter({width / 2, height / 2});
        // The blur keeps the frame it was built with.
    }
}

double WindowManager::safeTop() const {
    // Stored insets count only when their top is over 1; otherwise the window is asked.
    if (safeInsets_.top > 1) return safeInsets_.top;
    return window ? window->safeAreaInsets().top : 0;
}

double WindowManager::safeBottom() const {
    // The top value decides here too, so both insets come from the same source, even when the
    // stored bottom is 0.
    if (safeInsets_.top > 1) return safeInsets_.bottom;
    return window ? window->safeAreaInsets().bottom : 0;
}

// ---- Settings and permission -----------------------------------------------------------------------

bool WindowManager::specificToolbar() { return !base::UserDefaults::standard().boolForKey(kStoreKeySimplifyToolbar); }

// Asks for permission, then calls itself again after three seconds until the status is no longer
// NotDetermined. The request is given an empty argument, so the answer is noticed only by that
// next status check. trackingRequests_ counts the requests made, not the calls that return early.
void WindowManager::requestIDFA() {
    if (services::TrackingManager::trackingAuthorizationStatus() != services::TrackingAuthorizationStatus::NotDetermined) {
        return;
    }
    ++trackingRequests_;
    services::TrackingManager::requestTrackingAuthorization({});
    base::DispatchQueue::main().asyncAfter(kTrackingRetrySeconds, [generation = generation_] {
        WindowManager& manager = sharedInstance();
        if (manager.generation_ == generation) manager.requestIDFA();
    });
}

// ---- Unused by the screens -------------------------------------------------------------------------

void WindowManager::setupWithWindowType(long type) {
    if (type == windowType_) return;
    // Posted only when a positive type is left, and before the new one is stored: going from 0 to
    // 2 posts nothing, going from 2 to 3 posts once.
    if (windowType_ > 0) base::NotificationCenter::defaultCenter().post(kNotificationMultiWindowDismiss);
    windowType_ = type;
}

std::shared_ptr<ui::ViewController> WindowManager::currentTopVC() const {
    if (!window) return nullptr;
    if (!window->subviews().empty()) {
        // A view's next responder can be its controller. If the first subview's is not one, the
        // cast gives null and the root controller is returned.
        if (auto* controller = dynamic_cast<ui::ViewController*>(window->subviews().front()->nextResponder())) {
            return controller->sharedSelf();
        }
    }
    return window->rootViewController();
}

void WindowManager::resetForTesting() {
    // Raised first, so toast timers and permission retries queued before the reset find another
    // number and leave the new state alone.
    ++generation_;
    removeToast();
    if (loadingMaskView) loadingMaskView->removeFromSuperview();
    loadingMaskView = nullptr;
    loadingPopupView = nullptr;
    loadingBlurView = nullptr;
    loadingAnimatedView = nullptr;
    dismissLaunchUI();
    splitVC = nullptr;
    collageVC = nullptr;
    collageNav = nullptr;
    window = nullptr;
    safeInsets_ = {};
    landscapeOrientation = false;
    iconInfo_ = nullptr;
    iconInfoRead_ = false;
    momentInfo_ = nullptr;
    windowType_ = 0;
    trackingRequests_ = 0;
    toastPosition = ToastPosition::Center;
    toastDuration = 0;
}

}  // namespace vl
