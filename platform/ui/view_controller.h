#pragma once
// ui::ViewController: the owner of one screen's view tree and of its life cycle.
//
// Creation. Controllers live in std::shared_ptr and are made with ui::makeController<T>(args...),
// which constructs the controller, then calls its virtual init() (a constructor cannot reach a
// subclass's override). A controller made with std::make_shared works too, without init().
//
// View. view() loads the view on first use: loadView() (by default a plain view the size of the
// main screen), then viewDidLoad(), once. The view's next responder is the controller.
//
// Life cycle. Appearance moves through four states, and every transition calls its method once:
//     Disappeared --viewWillAppear--> Appearing --viewDidAppear--> Appeared
//     Appeared --viewWillDisappear--> Disappearing --viewDidDisappear--> Disappeared
// A transition that is turned back half way (an interactive swipe-back that is cancelled) goes
// from Disappearing back through Appearing, so the calls stay paired. Appearance is driven from the
// outside: the window for its root controller, containers (navigation, tab, split) for their
// children, presentations for the presented and presenting controllers. A controller's children
// follow it through childViewControllersForAppearance(); a plain parent forwards to every child
// whose view is inside its own view, and a child whose view is added to (or taken out of) a visible
// parent's view appears (or disappears) by itself.
//
// Layout. Around every layout pass of its root view, viewWillLayoutSubviews() then
// viewDidLayoutSubviews() run; the root view's subviews are laid out after the second. The hooks
// run for the default view and for any view loadView() supplies that derives from
// ui::ControllerView. When the size of a window's root controller changes (a device turn, a window
// given another size), viewWillTransitionToSize() reaches the root controller, its children (with
// the size each one will have) and everything it presents.
//
// Ownership. A parent owns its children; a presenting controller owns what it presents; the window
// owns its root controller. Back pointers (parent, presenting controller) are non-owning and
// cleared when the link ends. Destroying a controller ends what it presents (the presented views
// leave the window), removes the notification observers it holds and cancels its timers.
//
// Main thread only (debug builds check it).

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/notification_center.h"
#include "platform/base/timer.h"
#include "platform/gfx/geometry.h"
#include "platform/ui/presentation.h"
#include "platform/ui/responder.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace ui {

class NavigationController;
class SplitViewController;
class TabBarController;
class TransitionCoordinator;
class ViewController;
using ViewControllerPtr = std::shared_ptr<ViewController>;

namespace detail {
struct ControllerAccess;
struct ControllerFactory;
struct PresentationAccess;
struct Presentation;
struct PresentationDeleter {
    void operator()(Presentation* p) const;
};
}  // namespace detail

// Numbered as the platform numbers them.
enum class StatusBarStyle { Default = 0, LightContent = 1, DarkContent = 3 };

// A view that tells the controller owning it about its layout passes and window moves (see the
// header comment). loadView() overrides that build a special view derive it from this class to
// keep the hooks; a plain ui::View works too, without them.
class ControllerView : public View {
public:
    void layoutSubviews() override;
    void didMoveToWindow() override;

private:
    friend class ViewController;
    ViewController* controller_ = nullptr;   // non-owning; cleared by the controller
};

class ViewController : public Responder, public RootControllerHost {
public:
    enum class AppearanceState { Disappeared = 0, Appearing = 1, Appeared = 2, Disappearing = 3 };

    ViewController();
    ~ViewController() override;

    // --- The view ----------------------------------------------------------------------------------
    // The root view, loaded on first use (loadView, then viewDidLoad).
    const ViewPtr& view();
    // The root view if it is loaded, else nullptr (never loads).
    View* viewIfLoaded() const { return view_.get(); }
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded();
    // Replaces the root view (nullptr: unloads it; the next view() loads again). viewDidLoad does
    // not run for a view set this way.
    void setView(ViewPtr view);
    // Builds the root view and sets it with setView(). The default makes a ControllerView the size
    // of the main screen.
    virtual void loadView();
    virtual void viewDidLoad() {}

    // --- Appearance --------------------------------------------------------------------------------
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    AppearanceState appearanceState() const { return appearance_; }
    // Appeared, or on its way to being so.
    bool isVisible() const { return appearance_ == AppearanceState::Appeared || appearance_ == AppearanceState::Appearing; }
    // For containers: starts or finishes an appearance transition (the state machine above; a call
    // that would not change the state does nothing) and forwards it to the children.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    // Whether a plain parent forwards its appearance to this controller's children by itself
    // (containers answer false and forward on their own).
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
    // The children that appear and disappear with this controller.
    virtual std::vector<ViewControllerPtr> childViewControllersForAppearance() const;
    // True during the appearance calls of the transition that makes the condition true.
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }

    // --- Layout and size ---------------------------------------------------------------------------
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // The controller's view is about to take `size`. The default passes the news on to the
    // children, each with sizeForChildContentContainer(). Work given to the coordinator runs once
    // the new size is in place.
    virtual void viewWillTransitionToSize(gfx::Size size, TransitionCoordinator& coordinator);
    // The size `child` gets when this controller's view has `parentSize` (default: the same).
    virtual gfx::Size sizeForChildContentContainer(const ViewController& child, gfx::Size parentSize) const;
    // The size the controller would like when shown in a form sheet or a popover; zero: no wish.
    gfx::Size preferredContentSize() const { return preferredContentSize_; }
    void setPreferredContentSize(gfx::Size size) { preferredContentSize_ = size; }

    // --- Memory -------------------------------------------------------------------------------------
    // Called when the application receives a memory warning.
    virtual void didReceiveMemoryWarning() {}

    // --- Children ----------------------------------------------------------------------------------
    const std::vector<ViewControllerPtr>& childViewControllers() const { return children_; }
    // Adds `child` (after taking it from its old parent): willMoveToParentViewController(this) is
    // called; the caller adds the child's view and then calls child->didMoveToParentViewController.
    // Adding this controller itself or one of its ancestors is refused with a warning.
    void addChildViewController(const ViewControllerPtr& child);
    // Takes this controller from its parent; didMoveToParentViewController(nullptr) is called (the
    // caller calls willMoveToParentViewController(nullptr) first and removes the view).
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }
    ViewController* parentViewController() const { return parent_; }
    // The nearest container of that kind among this controller's ancestors, else nullptr.
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;
    SplitViewController* splitViewController() const;

    // --- Presentation (presentation.cpp) -----------------------------------------------------------
    // The controller that presented this one, or this controller's ancestor; nullptr when none.
    ViewController* presentingViewController() const;
    // The controller this one, or one of its ancestors, presents; nullptr when none.
    ViewController* presentedViewController() const;
    // How the controller is shown when presented (default Automatic, which resolves to PageSheet).
    ModalPresentationStyle modalPresentationStyle() const { return modalStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { modalStyle_ = style; }
    // The popover's anchor and arrow; non-null only while the style is Popover.
    PopoverPresentationController* popoverPresentationController();
    // Whether a CurrentContext / OverCurrentContext presentation from this controller or its
    // descendants covers this controller's view (otherwise the window root's).
    bool definesPresentationContext() const { return definesPresentationContext_; }
    void setDefinesPresentationContext(bool defines) { definesPresentationContext_ = defines; }
    // Presents `controller` (presentation.h describes the styles). The presentation is made by the
    // controller that owns the context: for the context styles the nearest ancestor that defines a
    // presentation context, otherwise the top of this controller's parent chain. Refused, with a
    // warning, when that controller already presents another one, when `controller` is already
    // presented or has a parent, or when this controller's view is in no window. The completion
    // runs in every case: after the presented controller's viewDidAppear, or at once when refused.
    void present(const ViewControllerPtr& controller, bool animated, std::function<void()> completion = {});
    // Ends a presentation: what this controller (or its ancestor) presents, with everything that is
    // presented above it; or, when it presents nothing, its own presentation. The completion runs
    // in every case, after the last viewDidDisappear (at once when there is nothing to dismiss).
    void dismiss(bool animated, std::function<void()> completion = {});
    // The same under the names of the classic operations.
    void presentViewController(const ViewControllerPtr& controller, bool animated, std::function<void()> completion = {}) {
        present(controller, animated, std::move(completion));
    }
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {}) {
        dismiss(animated, std::move(completion));
    }

    // --- Status bar and orientation -----------------------------------------------------------------
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    // Containers name the child whose preferences count (navigation: the top, tabs: the selected).
    virtual ViewController* childViewControllerForStatusBarStyle() const { return nullptr; }
    virtual ViewController* childViewControllerForStatusBarHidden() const { return nullptr; }
    // The preferences that apply on screen: this controller's, or those of the child it names,
    // followed down; a full-screen presentation takes over.
    StatusBarStyle effectiveStatusBarStyle() const;
    bool effectiveStatusBarHidden() const;
    // An InterfaceOrientationMask (device.h). Default: All (30) on a tablet, AllButUpsideDown (26)
    // on a phone.
    virtual unsigned supportedInterfaceOrientations() const;

    // --- Title ---------------------------------------------------------------------------------------
    const std::string& title() const { return title_; }
    void setTitle(std::string title);

    // --- Self references ------------------------------------------------------------------------------
    template <class T = ViewController>
    std::weak_ptr<T> weakSelf() {
        if (auto owner = weak_from_this().lock()) return std::shared_ptr<T>(owner, static_cast<T*>(this));
        return {};
    }
    template <class T = ViewController>
    std::shared_ptr<T> sharedSelf() {
        if (auto owner = weak_from_this().lock()) return std::shared_ptr<T>(owner, static_cast<T*>(this));
        return {};
    }

    // --- Observers and timers that live as long as the controller ------------------------------------
    // Observes `name` on the default centre (from `object`, nullptr: any) until the controller is
    // destroyed or removeAllObservers() is called.
    void observe(std::string name, const void* object, std::function<void(const base::Notification&)> handler);
    // Keeps an observer registered elsewhere for the controller's lifetime.
    void keepObserver(base::ObserverToken token);
    void removeAllObservers();
    // A timer on the main queue, started at once, cancelled with the controller (or by
    // cancelAllTimers). `interval` <= 0 fires once.
    base::TimerSource& startTimer(double interval, double firstDelay, std::function<void()> handler);
    void cancelAllTimers();

    // --- Responder -----------------------------------------------------------------------------------
    // The view's superview, else the parent, else the presenting controller.
    Responder* nextResponder() const override;

    // --- The window's side (RootControllerHost) --------------------------------------------------------
    ViewPtr rootView() override { return view(); }
    void rootControllerDidMoveToWindow(Window* window) override;
    void rootViewWillAppear() override { beginAppearanceTransition(true, false); }
    void rootViewDidAppear() override { endAppearanceTransition(); }
    void rootViewWillDisappear() override { beginAppearanceTransition(false, false); }
    void rootViewDidDisappear() override { endAppearanceTransition(); }
    void rootViewWillTransitionToSize(gfx::Size size) override;
    unsigned rootSupportedInterfaceOrientations() const override { return supportedInterfaceOrientations(); }
    // The window this controller is the root of (nullptr when none).
    Window* rootOfWindow() const { return rootWindow_; }

protected:
    // Runs once after construction by makeController. Subclasses call the base first.
    virtual void init() {}
    // Containers place their children's views here, between viewWillLayoutSubviews and
    // viewDidLayoutSubviews.
    virtual void layoutChildViews() {}
    // Called when the title changes (containers show it).
    virtual void titleDidChange() {}
    // Called on the parent when a child's title changes.
    virtual void childTitleDidChange(ViewController& child) { (void)child; }
    // Each container answers for its own kind, so that finding the nearest one needs none of
    // their headers here.
    virtual NavigationController* asNavigationController() { return nullptr; }
    virtual TabBarController* asTabBarController() { return nullptr; }
    virtual SplitViewController* asSplitViewController() { return nullptr; }
    // Sets the flags that the appearance calls of a transition can read.
    void setMovingToParent(bool moving) { movingToParent_ = moving; }
    void setMovingFromParent(bool moving) { movingFromParent_ = moving; }

private:
    friend struct detail::ControllerAccess;
    friend struct detail::ControllerFactory;
    friend struct detail::PresentationAccess;
    friend class ControllerView;

    void runLayoutPass();
    void rootViewMovedToWindow();
    void deliverSizeTransition(gfx::Size size, TransitionCoordinator& coordinator);
    void forwardAppearance(bool begin, bool appearing, bool animated);

    ViewPtr view_;
    bool viewDidLoadRan_ = false;
    bool loadingView_ = false;
    ViewController* parent_ = nullptr;
    std::vector<ViewControllerPtr> children_;
    AppearanceState appearance_ = AppearanceState::Disappeared;
    bool appearanceAnimated_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;

    std::string title_;
    gfx::Size preferredContentSize_;
    ModalPresentationStyle modalStyle_ = ModalPresentationStyle::Automatic;
    bool definesPresentationContext_ = false;
    std::unique_ptr<PopoverPresentationController> popover_;
    // The presentation this controller makes (it owns the presented controller), and the one that
    // shows this controller (owned by its presenter).
    std::unique_ptr<detail::Presentation, detail::PresentationDeleter> presentation_;
    detail::Presentation* presentedBy_ = nullptr;

    Window* rootWindow_ = nullptr;

    std::vector<base::ObserverToken> observers_;
    std::vector<std::unique_ptr<base::TimerSource>> timers_;
};

// The news of a size change, handed to viewWillTransitionToSize. Work given to it runs on the main
// queue once the new size is in place: first the alongside blocks, then the completions, each
// with the coordinator. Completions always run.
class TransitionCoordinator {
public:
    using Block = std::function<void(TransitionCoordinator&)>;
    virtual ~TransitionCoordinator() = default;

    virtual bool isAnimated() const { return false; }
    virtual bool isInteractive() const { return false; }
    virtual bool isCancelled() const { return false; }
    virtual double transitionDuration() const { return 0; }
    // The size the transition leads to.
    virtual gfx::Size targetSize() const = 0;
    // True when the blocks were accepted (they always are).
    virtual bool animateAlongsideTransition(Block animation, Block completion) = 0;
};

namespace detail {

struct ControllerFactory {
    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args);
};

template <class T>
struct ConstructibleController final : T {
    template <class... Args>
    explicit ConstructibleController(Args&&... args) : T(std::forward<Args>(args)...) {}
};

template <class T, class... Args>
std::shared_ptr<T> ControllerFactory::make(Args&&... args) {
    std::shared_ptr<T> controller;
    if constexpr (std::is_constructible_v<T, Args...>) {
        controller = std::make_shared<T>(std::forward<Args>(args)...);
    } else {
        controller = std::make_shared<ConstructibleController<T>>(std::forward<Args>(args)...);
    }
    static_cast<ViewController&>(*controller).init();
    return controller;
}

}  // namespace detail

// Constructs a controller (arguments go to the constructor), then runs its init().
template <class T, class... Args>
    requires std::derived_from<T, ViewController>
std::shared_ptr<T> makeController(Args&&... args) {
    return detail::ControllerFactory::make<T>(std::forward<Args>(args)...);
}

}  // namespace ui
