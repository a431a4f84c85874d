#include "platform/ui/view_controller.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/base/main_thread.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/controller_internal.h"
#include "platform/ui/device.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace ui {

namespace detail {

void assertControllerOnMain(const char* what) { base::assertMainThread("ui::ViewController", what); }

void drawBarTitle(gfx::BitmapContext& ctx, const std::string& title, const gfx::Font& font, const gfx::Color& color,
                  const gfx::Rect& band) {
    gfx::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = color;
    gfx::ParagraphStyle paragraph;
    paragraph.alignment = gfx::TextAlignment::Center;
    paragraph.lineBreakMode = gfx::LineBreakMode::TruncateTail;
    attributes.paragraphStyle = paragraph;
    const gfx::AttributedString text(title, attributes);
    const gfx::Size size = gfx::boundingRect(text, band.size).size;
    gfx::drawText(text, {band.x(), band.y() + (band.height() - size.height) / 2, band.width(), size.height}, ctx);
}

// Size transitions: the blocks run on the main queue after the new size is in place.
class SizeTransitionCoordinator final : public TransitionCoordinator,
                                        public std::enable_shared_from_this<SizeTransitionCoordinator> {
public:
    explicit SizeTransitionCoordinator(gfx::Size size) : size_(size) {}

    gfx::Size targetSize() const override { return size_; }
    bool animateAlongsideTransition(Block animation, Block completion) override {
        if (animation) alongside_.push_back(std::move(animation));
        if (completion) completions_.push_back(std::move(completion));
        return true;
    }
    void addFinisher(std::function<void()> fn) { finishers_.push_back(std::move(fn)); }

    void schedule() {
        auto self = shared_from_this();
        base::DispatchQueue::main().async([self] { self->run(); });
    }

private:
    void run() {
        // Finishers (presentations following the new size) first, so that alongside work sees the
        // final frames.
        for (auto& f : finishers_) f();
        for (auto& a : alongside_) a(*this);
        for (auto& c : completions_) c(*this);
        finishers_.clear();
        alongside_.clear();
        completions_.clear();
    }

    gfx::Size size_;
    std::vector<std::function<void()>> finishers_;
    std::vector<Block> alongside_;
    std::vector<Block> completions_;
};

}  // namespace detail

// --- ControllerView ------------------------------------------------------------------------------------------

void ControllerView::layoutSubviews() {
    if (controller_) controller_->runLayoutPass();
}

void ControllerView::didMoveToWindow() {
    if (controller_) controller_->rootViewMovedToWindow();
}

// --- Construction ----------------------------------------------------------------------------------------------

ViewController::ViewController() {
    detail::assertControllerOnMain("create");
    // Memory warnings are posted on the main thread; the token goes with the controller.
    observers_.push_back(base::NotificationCenter::defaultCenter().addObserver(
        kApplicationDidReceiveMemoryWarning, nullptr, [this](const base::Notification&) { didReceiveMemoryWarning(); }));
}

ViewController::~ViewController() {
    cancelAllTimers();
    observers_.clear();
    base::cancelPreviousPerformRequests(this);
    if (presentation_) detail::PresentationAccess::tearDown(*this);
    if (presentedBy_) detail::PresentationAccess::forgetPresented(*this);
    for (const auto& c : children_) {
        if (c && c->parent_ == this) c->parent_ = nullptr;
    }
    if (view_) {
        if (auto* cv = dynamic_cast<ControllerView*>(view_.get())) cv->controller_ = nullptr;
        if (view_->owningController() == this) view_->setOwningController(nullptr);
    }
}

// --- View ------------------------------------------------------------------------------------------------------

const ViewPtr& ViewController::view() {
    loadViewIfNeeded();
    return view_;
}

void ViewController::loadViewIfNeeded() {
    detail::assertControllerOnMain("view");
    if (view_ || loadingView_) {
        if (!view_) base::log::warning("ui::ViewController: view() asked for while loadView() runs");
        return;
    }
    loadingView_ = true;
    loadView();
    loadingView_ = false;
    if (!view_) {
        base::log::warning("ui::ViewController: loadView() set no view; using a plain one");
        setView(make<ControllerView>(Screen::main().bounds()));
    }
    if (!viewDidLoadRan_) {
        viewDidLoadRan_ = true;
        viewDidLoad();
    }
}

void ViewController::setView(ViewPtr view) {
    detail::assertControllerOnMain("setView");
    if (view == view_) return;
    if (view_) {
        if (auto* cv = dynamic_cast<ControllerView*>(view_.get())) cv->controller_ = nullptr;
        if (view_->owningController() == this) view_->setOwningController(nullptr);
    }
    view_ = std::move(view);
    if (!view_) {
        viewDidLoadRan_ = false;
        return;
    }
    view_->setOwningController(this);
    if (auto* cv = dynamic_cast<ControllerView*>(view_.get())) cv->controller_ = this;
}

void ViewController::loadView() { setView(make<ControllerView>(Screen::main().bounds())); }

// --- Appearance ------------------------------------------------------------------------------------------------

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    detail::assertControllerOnMain("beginAppearanceTransition");
    auto keep = sharedSelf();
    if (isAppearing) {
        if (appearance_ == AppearanceState::Appearing || appearance_ == AppearanceState::Appeared) return;
        loadViewIfNeeded();
        appearance_ = AppearanceState::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == AppearanceState::Disappearing || appearance_ == AppearanceState::Disappeared) return;
        appearance_ = AppearanceState::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    forwardAppearance(true, isAppearing, animated);
}

void ViewController::endAppearanceTransition() {
    detail::assertControllerOnMain("endAppearanceTransition");
    auto keep = sharedSelf();
    const bool animated = appearanceAnimated_;
    bool appearing = false;
    if (appearance_ == AppearanceState::Appearing) {
        appearance_ = AppearanceState::Appeared;
        appearing = true;
        viewDidAppear(animated);
    } else if (appearance_ == AppearanceState::Disappearing) {
        appearance_ = AppearanceState::Disappeared;
        viewDidDisappear(animated);
    } else {
        return;
    }
    forwardAppearance(false, appearing, animated);
}

void ViewController::forwardAppearance(bool begin, bool appearing, bool animated) {
    for (const auto& child : childViewControllersForAppearance()) {
        if (!child || child->parent_ != this) continue;
        if (begin) {
            child->beginAppearanceTransition(appearing, animated);
        } else {
            child->endAppearanceTransition();
        }
    }
}

std::vector<ViewControllerPtr> ViewController::childViewControllersForAppearance() const {
    std::vector<ViewControllerPtr> out;
    if (!shouldAutomaticallyForwardAppearanceMethods() || !view_) return out;
    for (const auto& c : children_) {
        if (c && c->view_ && c->view_->isDescendantOf(view_.get())) out.push_back(c);
    }
    return out;
}

// A child's view joined or left a window outside its container's own transitions: it appears or
// disappears with its parent.
void ViewController::rootViewMovedToWindow() {
    ViewController* p = parent_;
    if (!p || !p->shouldAutomaticallyForwardAppearanceMethods() || !view_) return;
    // A view that a presentation takes away and brings back moves with that presentation's calls.
    if (presentation_) return;
    const bool inWindow = view_->window() != nullptr && view_->isDescendantOf(p->view_.get());
    if (inWindow) {
        if (p->appearance_ == AppearanceState::Appeared) {
            beginAppearanceTransition(true, false);
            endAppearanceTransition();
        } else if (p->appearance_ == AppearanceState::Appearing) {
            beginAppearanceTransition(true, p->appearanceAnimated_);   // ends with the parent
        }
    } else if (appearance_ == AppearanceState::Appeared || appearance_ == AppearanceState::Appearing) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
}

// --- Layout and size -------------------------------------------------------------------------------------------

void ViewController::runLayoutPass() {
    auto keep = sharedSelf();
    viewWillLayoutSubviews();
    layoutChildViews();
    viewDidLayoutSubviews();
}

void ViewController::rootControllerDidMoveToWindow(Window* window) {
    Window* old = rootWindow_;
    rootWindow_ = window;
    // Presentations over the old window do not follow a root that another one replaced.
    if (old && old != window) detail::PresentationAccess::tearDownWithin(*this);
}

void ViewController::rootViewWillTransitionToSize(gfx::Size size) {
    auto keep = sharedSelf();
    auto coordinator = std::make_shared<detail::SizeTransitionCoordinator>(size);
    deliverSizeTransition(size, *coordinator);
    coordinator->schedule();
}

void ViewController::deliverSizeTransition(gfx::Size size, TransitionCoordinator& coordinator) {
    viewWillTransitionToSize(size, coordinator);
    if (presentation_) {
        auto& sized = static_cast<detail::SizeTransitionCoordinator&>(coordinator);
        detail::PresentationAccess::forwardSizeTransition(*this, size, coordinator,
                                                          [&sized](std::function<void()> fn) { sized.addFinisher(std::move(fn)); });
    }
}

void ViewController::viewWillTransitionToSize(gfx::Size size, TransitionCoordinator& coordinator) {
    const std::vector<ViewControllerPtr> children = children_;
    for (const auto& c : children) {
        if (c && c->parent_ == this) c->deliverSizeTransition(sizeForChildContentContainer(*c, size), coordinator);
    }
}

gfx::Size ViewController::sizeForChildContentContainer(const ViewController&, gfx::Size parentSize) const {
    return parentSize;
}

// --- Children --------------------------------------------------------------------------------------------------

void ViewController::addChildViewController(const ViewControllerPtr& child) {
    detail::assertControllerOnMain("addChildViewController");
    if (!child) return;
    if (child->parent_ == this) return;
    for (const ViewController* a = this; a; a = a->parent_) {
        if (a == child.get()) {
            base::log::warning("ui::ViewController: a controller cannot be its own descendant; child not added");
            return;
        }
    }
    if (child->presentedBy_) {
        base::log::warning("ui::ViewController: a presented controller cannot become a child; child not added");
        return;
    }
    if (child->parent_) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    detail::assertControllerOnMain("removeFromParentViewController");
    ViewController* p = parent_;
    if (!p) return;
    auto keep = sharedSelf();
    auto& siblings = p->children_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const ViewControllerPtr& c) { return c.get() == this; }),
                   siblings.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const {
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (auto* c = p->asNavigationController()) return c;
    }
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (auto* c = p->asTabBarController()) return c;
    }
    return nullptr;
}

SplitViewController* ViewController::splitViewController() const {
    for (ViewController* p = parent_; p; p = p->parent_) {
        if (auto* c = p->asSplitViewController()) return c;
    }
    return nullptr;
}

// --- Status bar and orientation --------------------------------------------------------------------------------

namespace {

// The controller whose preferences count, following the named children and full-screen
// presentations down.
template <class ChildOf>
const ViewController* preferenceOwner(const ViewController* c, ChildOf childOf) {
    for (int guard = 0; c && guard < 64; ++guard) {
        if (const ViewController* shown = detail::PresentationAccess::fullScreenPresented(*c)) {
            c = shown;
            continue;
        }
        const ViewController* child = childOf(c);
        if (!child || child == c) break;
        c = child;
    }
    return c;
}

}  // namespace

StatusBarStyle ViewController::effectiveStatusBarStyle() const {
    const ViewController* c = preferenceOwner(this, [](const ViewController* v) { return v->childViewControllerForStatusBarStyle(); });
    return c ? c->preferredStatusBarStyle() : StatusBarStyle::Default;
}

bool ViewController::effectiveStatusBarHidden() const {
    const ViewController* c = preferenceOwner(this, [](const ViewController* v) { return v->childViewControllerForStatusBarHidden(); });
    return c ? c->prefersStatusBarHidden() : false;
}

unsigned ViewController::supportedInterfaceOrientations() const {
    return Device::isPad() ? InterfaceOrientationMask::All : InterfaceOrientationMask::AllButUpsideDown;
}

// --- Title -------------------------------------------------------------------------------------------------------

void ViewController::setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    titleDidChange();
    if (parent_) parent_->childTitleDidChange(*this);
}

// --- Observers and timers ------------------------------------------------------------------------------------------

void ViewController::observe(std::string name, const void* object, std::function<void(const base::Notification&)> handler) {
    observers_.push_back(base::NotificationCenter::defaultCenter().addObserver(std::move(name), object, std::move(handler)));
}

void ViewController::keepObserver(base::ObserverToken token) {
    if (token) observers_.push_back(std::move(token));
}

void ViewController::removeAllObservers() {
    // The memory-warning observer is part of the controller, not of its subclass's observers.
    if (observers_.size() > 1) observers_.erase(observers_.begin() + 1, observers_.end());
}

base::TimerSource& ViewController::startTimer(double interval, double firstDelay, std::function<void()> handler) {
    auto timer = std::make_unique<base::TimerSource>(base::DispatchQueue::main(), interval, 0, firstDelay, std::move(handler));
    timer->resume();
    timers_.push_back(std::move(timer));
    return *timers_.back();
}

void ViewController::cancelAllTimers() {
    for (auto& t : timers_) t->cancel();
    timers_.clear();
}

// --- Responder -------------------------------------------------------------------------------------------------------

Responder* ViewController::nextResponder() const {
    if (view_ && view_->superview()) return view_->superview();
    if (parent_) return parent_;
    return presentingViewController();
}

}  // namespace ui
