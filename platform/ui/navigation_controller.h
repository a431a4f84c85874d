#pragma once
// ui::NavigationController: a stack of controllers of which the top one is shown.
//
// Stack changes (push, pop, pop to root or to a controller, replacing the stack) take effect in
// viewControllers() at once; what the screen shows follows, animated or not. Controllers that join
// the stack become children (willMoveToParentViewController(this) at the start,
// didMoveToParentViewController(this) at the end); controllers that leave it are told
// willMoveToParentViewController(nullptr) at the start and leave the children at the end. While
// the navigation controller is on screen, the old top gets viewWillDisappear and the new top
// viewWillAppear at the start, then viewDidDisappear and viewDidAppear at the end, once each.
// Animated changes slide over kTransitionDuration on base::Clock (a push brings the new view in
// from the right while the old one moves a third of the way left; a pop does the reverse). A
// change asked for while another runs first brings that one to its end.
//
// The bar. The navigation bar is a plain bar, 44 points below the top safe-area inset, that shows
// the top controller's title; the content sits below it. Hidden, the content takes the whole view.
// Screens of this application hide it and draw their own bars.
//
// Swipe-back. A screen-edge pan on the left edge of the view (interactivePopGestureRecognizer)
// drags the top view to the right and uncovers the one below: the top controller gets
// viewWillDisappear and the one below viewWillAppear when the drag starts. Released past half the
// width, or flicked right faster than kPopVelocity, the pop finishes (viewDidDisappear,
// viewDidAppear; the top leaves the stack); otherwise it is turned back (the top gets
// viewWillAppear and viewDidAppear, the one below viewWillDisappear and viewDidDisappear). It
// never starts with fewer than two controllers or while another change runs, and the recogniser's
// delegate (settable) may veto it in gestureRecognizerShouldBegin or shouldReceiveTouch.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/gesture.h"
#include "platform/ui/view_controller.h"

namespace ui {

class NavigationController;
class ScreenEdgePanGestureRecognizer;

// Held weakly; every method has a no-op default.
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController& nav, ViewController& shown, bool animated) {
        (void)nav, (void)shown, (void)animated;
    }
    virtual void didShowViewController(NavigationController& nav, ViewController& shown, bool animated) {
        (void)nav, (void)shown, (void)animated;
    }
};

// The plain bar: a background and the top controller's title, centred in the 44 points below the
// top safe-area inset.
class NavigationBar : public View {
public:
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    gfx::Color barTintColor() const { return barTint_; }
    void setBarTintColor(const gfx::Color& color);
    gfx::Color titleColor() const { return titleColor_; }
    void setTitleColor(const gfx::Color& color);

    void drawRect(gfx::BitmapContext& ctx, const gfx::Rect& rect) override;

protected:
    void initView() override;

private:
    std::string title_;
    gfx::Color barTint_ = gfx::Color::srgb255(248, 248, 248);
    gfx::Color titleColor_ = gfx::Color::black();
};

class NavigationController : public ViewController {
public:
    static constexpr double kTransitionDuration = 0.35;
    static constexpr double kBarHeight = 44;
    // A release faster than this (points per second, to the right) pops whatever the distance.
    static constexpr double kPopVelocity = 500;
    // How far the covered view sits to the left of its place (as a share of the width).
    static constexpr double kParallax = 0.3;

    // With `root` as the first controller (nullptr: an empty stack). Make it with
    // ui::makeController<NavigationController>(root).
    explicit NavigationController(ViewControllerPtr root = nullptr);
    ~NavigationController() override;

    // --- The stack -------------------------------------------------------------------------------------
    const std::vector<ViewControllerPtr>& viewControllers() const { return stack_; }
    // Replaces the stack. Null entries and repeats are dropped, navigation controllers refused
    // (with a warning). The move animates as a pop when the new top was already in the stack, else
    // as a push.
    void setViewControllers(std::vector<ViewControllerPtr> controllers, bool animated = false);
    // Refused (with a warning) for nullptr, a controller already in the stack, a navigation
    // controller, or a controller that is presented.
    void pushViewController(const ViewControllerPtr& controller, bool animated);
    // The controller taken off, or nullptr (and nothing happens) at the root.
    ViewControllerPtr popViewControllerAnimated(bool animated);
    // The controllers taken off, in stack order; empty at the root.
    std::vector<ViewControllerPtr> popToRootViewControllerAnimated(bool animated);
    // Pops down to `controller` (which stays on top); empty when it is not in the stack or is the top.
    std::vector<ViewControllerPtr> popToViewController(const ViewController* controller, bool animated);
    // Shorter names for the same.
    void push(const ViewControllerPtr& controller, bool animated) { pushViewController(controller, animated); }
    ViewControllerPtr pop(bool animated) { return popViewControllerAnimated(animated); }
    std::vector<ViewControllerPtr> popToRoot(bool animated) { return popToRootViewControllerAnimated(animated); }
    std::vector<ViewControllerPtr> popTo(const ViewController* controller, bool animated) {
        return popToViewController(controller, animated);
    }

    ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    // What this navigation controller presents, if anything, else the top controller.
    ViewController* visibleViewController() const;

    // True while a change (animated or interactive) is on its way.
    bool isTransitioning() const { return transition_.has_value(); }
    bool isInteractivelyPopping() const { return transition_ && transition_->interactive; }

    // --- The bar -------------------------------------------------------------------------------------------
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    NavigationBar& navigationBar();

    // --- Swipe-back -----------------------------------------------------------------------------------------
    // The left-edge pan on the view (made with the view). Its delegate may be replaced.
    std::shared_ptr<ScreenEdgePanGestureRecognizer> interactivePopGestureRecognizer();
    // The steps the recogniser drives: begin (false when the pop cannot start), the drag so far in
    // points, and the release (with the horizontal velocity) or a cancellation.
    bool beginInteractivePop();
    void updateInteractivePop(double translationX);
    void endInteractivePop(double translationX, double velocityX, bool cancelled);

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<NavigationControllerDelegate>& delegate) { delegate_ = delegate; }

    // --- Container behaviour ---------------------------------------------------------------------------------
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
    std::vector<ViewControllerPtr> childViewControllersForAppearance() const override;
    ViewController* childViewControllerForStatusBarStyle() const override { return topViewController(); }
    ViewController* childViewControllerForStatusBarHidden() const override { return topViewController(); }
    unsigned supportedInterfaceOrientations() const override;
    gfx::Size sizeForChildContentContainer(const ViewController& child, gfx::Size parentSize) const override;

    void loadView() override;

protected:
    NavigationController* asNavigationController() override { return this; }
    void init() override;
    void layoutChildViews() override;
    void childTitleDidChange(ViewController& child) override;

private:
    struct Transition {
        ViewControllerPtr from;   // the top when it started
        ViewControllerPtr to;     // the top it leads to
        bool pop = false;
        bool animated = false;
        bool interactive = false;
        bool released = false;    // interactive: the finger lifted
        bool cancelling = false;  // interactive: turned back
        bool visible = false;     // appearance calls are made
        double progress = 0;      // interactive: 0..1 of the width
        std::vector<ViewControllerPtr> added;
        std::vector<ViewControllerPtr> removed;
        std::uint64_t serial = 0;
    };

    void adoptPendingRoot();
    void applyStack(std::vector<ViewControllerPtr> stack, bool animated, std::optional<bool> asPop = std::nullopt);
    void finishTransition(std::uint64_t serial);
    void finishTransitionNow();
    void runTransitionAnimation(double duration);
    void placeTransitionViews();
    gfx::Rect contentRect() const;
    void installTopView();
    void updateBar();
    void makePopGesture();
    bool popGestureMayBegin() const;

    std::vector<ViewControllerPtr> stack_;
    ViewControllerPtr pendingRoot_;
    std::optional<Transition> transition_;
    std::uint64_t serial_ = 0;
    bool barHidden_ = false;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<ScreenEdgePanGestureRecognizer> popGesture_;
    std::weak_ptr<NavigationControllerDelegate> delegate_;

    friend class InteractivePopGestureRecognizer;
};

}  // namespace ui
