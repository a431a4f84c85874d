#include "platform/ui/navigation_controller.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/gfx/font.h"
#include "platform/ui/controller_internal.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/view_animation.h"

namespace ui {

// --- The bar ----------------------------------------------------------------------------------------------------

void NavigationBar::initView() {
    enableDrawRect();
    setBackgroundColor(barTint_);
}

void NavigationBar::setTitle(const std::string& title) {
    if (title == title_) return;
    title_ = title;
    setNeedsDisplay();
}

void NavigationBar::setBarTintColor(const gfx::Color& color) {
    barTint_ = color;
    setBackgroundColor(color);
}

void NavigationBar::setTitleColor(const gfx::Color& color) {
    titleColor_ = color;
    setNeedsDisplay();
}

void NavigationBar::drawRect(gfx::BitmapContext& ctx, const gfx::Rect& rect) {
    if (title_.empty()) return;
    const double band = NavigationController::kBarHeight;
    detail::drawBarTitle(ctx, title_, gfx::Font::systemFont(17, gfx::Font::Weight::Semibold), titleColor_,
                         {rect.x() + 60, rect.maxY() - band, std::max(0.0, rect.width() - 120), band});
}

// --- The swipe-back recogniser ------------------------------------------------------------------------------------

// Starts only where a pop can start; the delegate has the last word.
class InteractivePopGestureRecognizer final : public ScreenEdgePanGestureRecognizer {
public:
    explicit InteractivePopGestureRecognizer(std::weak_ptr<NavigationController> nav) : nav_(std::move(nav)) {}

protected:
    bool shouldBegin() override {
        auto nav = nav_.lock();
        if (!nav || !nav->popGestureMayBegin()) return false;
        return ScreenEdgePanGestureRecognizer::shouldBegin();
    }

private:
    std::weak_ptr<NavigationController> nav_;
};

// --- Construction --------------------------------------------------------------------------------------------------

NavigationController::NavigationController(ViewControllerPtr root) : pendingRoot_(std::move(root)) {}

NavigationController::~NavigationController() {
    if (popGesture_) popGesture_->removeAllTargets();
}

void NavigationController::init() {
    ViewController::init();
    adoptPendingRoot();
}

// The root given to the constructor joins the stack once the controller is owned (children need
// a shared owner to point back to).
void NavigationController::adoptPendingRoot() {
    if (!pendingRoot_ || !weak_from_this().lock()) return;
    ViewControllerPtr root = std::move(pendingRoot_);
    pendingRoot_ = nullptr;
    if (stack_.empty()) applyStack({root}, false);
}

void NavigationController::loadView() {
    ViewController::loadView();
    view()->setClipsToBounds(true);
    bar_ = make<NavigationBar>(gfx::Rect{0, 0, view()->bounds().width(), kBarHeight});
    bar_->setHidden(barHidden_);
    view()->addSubview(bar_);
    makePopGesture();
    adoptPendingRoot();
    installTopView();
    updateBar();
}

void NavigationController::makePopGesture() {
    if (popGesture_) return;
    auto weak = weakSelf<NavigationController>();
    popGesture_ = std::make_shared<InteractivePopGestureRecognizer>(weak);
    popGesture_->setEdges(RectEdge::Left);
    popGesture_->addTarget([weak](GestureRecognizer& r) {
        auto nav = weak.lock();
        if (!nav) return;
        auto& pan = static_cast<PanGestureRecognizer&>(r);
        const View* space = nav->viewIfLoaded();
        const double tx = pan.translationInView(space).x;
        switch (r.state()) {
            case GestureRecognizer::State::Began:
                if (nav->beginInteractivePop()) nav->updateInteractivePop(tx);
                break;
            case GestureRecognizer::State::Changed: nav->updateInteractivePop(tx); break;
            case GestureRecognizer::State::Ended:
                nav->endInteractivePop(tx, pan.velocityInView(space).x, false);
                break;
            case GestureRecognizer::State::Cancelled:
                nav->endInteractivePop(tx, pan.velocityInView(space).x, true);
                break;
            default: break;
        }
    });
    view()->addGestureRecognizer(popGesture_);
}

std::shared_ptr<ScreenEdgePanGestureRecognizer> NavigationController::interactivePopGestureRecognizer() {
    loadViewIfNeeded();
    return popGesture_;
}

NavigationBar& NavigationController::navigationBar() {
    loadViewIfNeeded();
    return *bar_;
}

// --- Queries -----------------------------------------------------------------------------------------------------------

ViewController* NavigationController::visibleViewController() const {
    if (ViewController* shown = presentedViewController()) return shown;
    return topViewController();
}

std::vector<ViewControllerPtr> NavigationController::childViewControllersForAppearance() const {
    if (transition_ || stack_.empty()) return {};
    return {stack_.back()};
}

unsigned NavigationController::supportedInterfaceOrientations() const {
    if (ViewController* top = topViewController()) return top->supportedInterfaceOrientations();
    return ViewController::supportedInterfaceOrientations();
}

gfx::Size NavigationController::sizeForChildContentContainer(const ViewController&, gfx::Size parentSize) const {
    if (barHidden_ || !viewIfLoaded()) return parentSize;
    const double top = viewIfLoaded()->safeAreaInsets().top + kBarHeight;
    return {parentSize.width, std::max(0.0, parentSize.height - top)};
}

// --- Stack changes ---------------------------------------------------------------------------------------------------

void NavigationController::setViewControllers(std::vector<ViewControllerPtr> controllers, bool animated) {
    detail::assertControllerOnMain("setViewControllers");
    adoptPendingRoot();
    std::vector<ViewControllerPtr> clean;
    for (auto& c : controllers) {
        if (!c || std::find(clean.begin(), clean.end(), c) != clean.end()) continue;
        if (dynamic_cast<NavigationController*>(c.get()) || c.get() == this) {
            base::log::warning("ui::NavigationController: a navigation controller cannot be in a stack; left out");
            continue;
        }
        if (c->presentingViewController() && c->parentViewController() != this) {
            base::log::warning("ui::NavigationController: a presented controller cannot be in a stack; left out");
            continue;
        }
        clean.push_back(std::move(c));
    }
    applyStack(std::move(clean), animated);
}

void NavigationController::pushViewController(const ViewControllerPtr& controller, bool animated) {
    detail::assertControllerOnMain("pushViewController");
    adoptPendingRoot();
    finishTransitionNow();
    if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end() ||
        dynamic_cast<NavigationController*>(controller.get()) || controller->presentingViewController()) {
        base::log::warning("ui::NavigationController: push refused (no controller, already in the stack, a navigation "
                           "controller or a presented one)");
        return;
    }
    std::vector<ViewControllerPtr> stack = stack_;
    stack.push_back(controller);
    applyStack(std::move(stack), animated, false);
}

ViewControllerPtr NavigationController::popViewControllerAnimated(bool animated) {
    detail::assertControllerOnMain("popViewController");
    finishTransitionNow();
    if (stack_.size() < 2) return nullptr;
    ViewControllerPtr top = stack_.back();
    std::vector<ViewControllerPtr> stack(stack_.begin(), stack_.end() - 1);
    applyStack(std::move(stack), animated, true);
    return top;
}

std::vector<ViewControllerPtr> NavigationController::popToRootViewControllerAnimated(bool animated) {
    finishTransitionNow();
    if (stack_.size() < 2) return {};
    return popToViewController(stack_.front().get(), animated);
}

std::vector<ViewControllerPtr> NavigationController::popToViewController(const ViewController* controller, bool animated) {
    detail::assertControllerOnMain("popToViewController");
    finishTransitionNow();
    const auto it = std::find_if(stack_.begin(), stack_.end(), [controller](const ViewControllerPtr& c) { return c.get() == controller; });
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    std::vector<ViewControllerPtr> popped(it + 1, stack_.end());
    std::vector<ViewControllerPtr> stack(stack_.begin(), it + 1);
    applyStack(std::move(stack), animated, true);
    return popped;
}

void NavigationController::applyStack(std::vector<ViewControllerPtr> stack, bool animated, std::optional<bool> asPop) {
    auto keep = sharedSelf();
    finishTransitionNow();
    const std::vector<ViewControllerPtr> old = stack_;
    ViewControllerPtr oldTop = old.empty() ? nullptr : old.back();
    ViewControllerPtr newTop = stack.empty() ? nullptr : stack.back();
    auto contains = [](const std::vector<ViewControllerPtr>& v, const ViewControllerPtr& c) {
        return std::find(v.begin(), v.end(), c) != v.end();
    };
    Transition t;
    for (const auto& c : stack) {
        if (!contains(old, c)) t.added.push_back(c);
    }
    for (const auto& c : old) {
        if (!contains(stack, c)) t.removed.push_back(c);
    }
    for (const auto& c : t.removed) {
        if (c == oldTop) detail::ControllerAccess::setMovingFromParent(*c, true);
        c->willMoveToParentViewController(nullptr);
    }
    for (const auto& c : t.added) {
        if (c == newTop) detail::ControllerAccess::setMovingToParent(*c, true);
        addChildViewController(c);
    }
    stack_ = std::move(stack);

    t.from = oldTop;
    t.to = newTop;
    t.pop = asPop.value_or(newTop && contains(old, newTop));
    t.animated = animated && isViewLoaded() && oldTop && newTop && oldTop != newTop && view()->window();
    t.visible = isViewLoaded() && isVisible() && oldTop != newTop;
    t.serial = ++serial_;
    transition_ = std::move(t);
    Transition& tr = *transition_;

    if (tr.visible) {
        if (tr.from) tr.from->beginAppearanceTransition(false, tr.animated);
        if (tr.to) tr.to->beginAppearanceTransition(true, tr.animated);
    }
    if (auto d = delegate(); d && tr.to && tr.from != tr.to) d->willShowViewController(*this, *tr.to, tr.animated);
    if (!transition_ || transition_->serial != tr.serial) return;   // an appearance call changed the stack

    if (isViewLoaded() && tr.to && tr.from != tr.to) {
        View* content = view().get();
        const ViewPtr& toView = tr.to->view();
        if (tr.pop && tr.from && tr.from->viewIfLoaded() && tr.from->viewIfLoaded()->superview() == content) {
            content->insertSubviewBelow(toView, tr.from->viewIfLoaded());
        } else {
            content->insertSubviewBelow(toView, bar_.get());
        }
    }
    updateBar();
    if (!tr.animated) {
        finishTransition(tr.serial);
        return;
    }
    // Start positions, then the slide to the end positions.
    const gfx::Rect c = contentRect();
    const double w = c.width();
    View* toView = tr.to->viewIfLoaded();
    View* fromView = tr.from->viewIfLoaded();
    if (toView) toView->setFrame(c.offsetBy(tr.pop ? -w * kParallax : w, 0));
    if (fromView) fromView->setFrame(c);
    view()->setUserInteractionEnabled(false);
    runTransitionAnimation(kTransitionDuration);
}

// Animates the transition's views from where they are to where placeTransitionViews() puts them.
void NavigationController::runTransitionAnimation(double duration) {
    const std::uint64_t serial = transition_->serial;
    auto weak = weakSelf<NavigationController>();
    animate(duration, 0, AnimationOptions::CurveEaseInOut, [this] { placeTransitionViews(); },
            [weak, serial](bool) {
                if (auto nav = weak.lock()) nav->finishTransition(serial);
            });
}

gfx::Rect NavigationController::contentRect() const {
    View* v = viewIfLoaded();
    if (!v) return {};
    const gfx::Rect b = v->bounds();
    if (barHidden_) return b;
    const double top = v->safeAreaInsets().top + kBarHeight;
    return {b.x(), b.y() + top, b.width(), std::max(0.0, b.height() - top)};
}

// Where the views of a running transition are at its present point (for an interactive one), or
// at its end (for an animated one).
void NavigationController::placeTransitionViews() {
    if (!transition_) return;
    const Transition& t = *transition_;
    const gfx::Rect c = contentRect();
    const double w = c.width();
    View* fromView = t.from ? t.from->viewIfLoaded() : nullptr;
    View* toView = t.to ? t.to->viewIfLoaded() : nullptr;
    if (t.interactive) {
        const double p = t.released ? (t.cancelling ? 0.0 : 1.0) : t.progress;
        if (fromView) fromView->setFrame(c.offsetBy(w * p, 0));
        if (toView) toView->setFrame(c.offsetBy(-w * kParallax * (1 - p), 0));
        return;
    }
    if (t.pop) {
        if (fromView) fromView->setFrame(c.offsetBy(w, 0));
        if (toView) toView->setFrame(c);
    } else {
        if (fromView) fromView->setFrame(c.offsetBy(-w * kParallax, 0));
        if (toView) toView->setFrame(c);
    }
}

void NavigationController::finishTransitionNow() {
    if (!transition_) return;
    if (transition_->interactive && !transition_->released) {
        // A stack change in the middle of a drag: the drag is turned back at once.
        endInteractivePop(0, 0, true);
    }
    if (transition_) finishTransition(transition_->serial);
}

void NavigationController::finishTransition(std::uint64_t serial) {
    if (!transition_ || transition_->serial != serial) return;
    auto keep = sharedSelf();
    Transition t = std::move(*transition_);
    transition_.reset();
    if (isViewLoaded()) view()->setUserInteractionEnabled(true);

    if (t.interactive) {
        // The pop was finished or turned back; the stack changes only when it finished.
        View* content = viewIfLoaded();
        if (t.cancelling) {
            if (View* v = t.to ? t.to->viewIfLoaded() : nullptr; v && v->superview() == content) v->removeFromSuperview();
            if (t.visible) {
                t.from->endAppearanceTransition();
                t.to->endAppearanceTransition();
            }
        } else {
            if (View* v = t.from->viewIfLoaded(); v && v->superview() == content) v->removeFromSuperview();
            if (auto it = std::find(stack_.begin(), stack_.end(), t.from); it != stack_.end()) stack_.erase(it);
            if (t.visible) {
                t.from->endAppearanceTransition();
                t.to->endAppearanceTransition();
            }
            t.from->removeFromParentViewController();
            detail::ControllerAccess::setMovingFromParent(*t.from, false);
            updateBar();
            if (auto d = delegate()) d->didShowViewController(*this, *t.to, true);
        }
        if (isViewLoaded()) view()->setNeedsLayout();
        return;
    }

    View* content = viewIfLoaded();
    if (t.from && t.from != t.to) {
        if (View* v = t.from->viewIfLoaded(); v && v->superview() == content) v->removeFromSuperview();
    }
    if (t.visible) {
        if (t.from) t.from->endAppearanceTransition();
        if (t.to) t.to->endAppearanceTransition();
    }
    for (const auto& c : t.removed) {
        if (View* v = c->viewIfLoaded(); v && v->superview() == content) v->removeFromSuperview();
        c->removeFromParentViewController();
        detail::ControllerAccess::setMovingFromParent(*c, false);
    }
    for (const auto& c : t.added) {
        if (c->parentViewController() == this) c->didMoveToParentViewController(this);
        detail::ControllerAccess::setMovingToParent(*c, false);
    }
    installTopView();
    if (isViewLoaded()) view()->setNeedsLayout();
    if (auto d = delegate(); d && t.to && t.from != t.to) d->didShowViewController(*this, *t.to, t.animated);
}

// Puts the top controller's view in place when no transition does.
void NavigationController::installTopView() {
    if (transition_ || !isViewLoaded() || stack_.empty()) return;
    View* content = view().get();
    const ViewPtr& topView = stack_.back()->view();
    if (topView->superview() != content) content->insertSubviewBelow(topView, bar_.get());
    topView->setFrame(contentRect());
}

void NavigationController::layoutChildViews() {
    if (bar_) {
        const gfx::Rect b = view()->bounds();
        const double top = view()->safeAreaInsets().top;
        bar_->setFrame({b.x(), b.y(), b.width(), top + kBarHeight});
        bar_->setHidden(barHidden_);
    }
    if (transition_) {
        // An animated change has its views at their end positions already, a drag where it is;
        // this keeps them there at a new size.
        placeTransitionViews();
        return;
    }
    installTopView();
}

// --- The bar ---------------------------------------------------------------------------------------------------------

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (hidden == barHidden_) return;
    barHidden_ = hidden;
    if (!isViewLoaded()) return;
    if (animated) {
        // The bar slides with the content's new frame; it shows at once and hides at the end.
        if (!hidden) bar_->setHidden(false);
        std::weak_ptr<NavigationBar> weakBar = bar_;
        auto weak = weakSelf<NavigationController>();
        animate(0.2, 0, AnimationOptions::CurveEaseInOut,
                [this] {
                    view()->setNeedsLayout();
                    view()->layoutIfNeeded();
                },
                [weak](bool) {
                    if (auto nav = weak.lock(); nav && nav->bar_) nav->bar_->setHidden(nav->barHidden_);
                });
        return;
    }
    bar_->setHidden(hidden);
    view()->setNeedsLayout();
}

void NavigationController::updateBar() {
    if (bar_) bar_->setTitle(stack_.empty() ? std::string() : stack_.back()->title());
}

void NavigationController::childTitleDidChange(ViewController& child) {
    if (topViewController() == &child) updateBar();
}

// --- Swipe-back -------------------------------------------------------------------------------------------------------

bool NavigationController::popGestureMayBegin() const {
    return stack_.size() >= 2 && !transition_ && viewIfLoaded() && !presentedViewController();
}

bool NavigationController::beginInteractivePop() {
    detail::assertControllerOnMain("beginInteractivePop");
    if (!popGestureMayBegin()) return false;
    auto keep = sharedSelf();
    Transition t;
    t.from = stack_.back();
    t.to = stack_[stack_.size() - 2];
    t.pop = true;
    t.animated = true;
    t.interactive = true;
    t.visible = isVisible();
    t.serial = ++serial_;
    transition_ = std::move(t);
    Transition& tr = *transition_;
    detail::ControllerAccess::setMovingFromParent(*tr.from, true);
    if (tr.visible) {
        tr.from->beginAppearanceTransition(false, true);
        tr.to->beginAppearanceTransition(true, true);
    }
    if (!transition_ || transition_->serial != tr.serial) return false;
    View* content = view().get();
    View* fromView = tr.from->view().get();
    content->insertSubviewBelow(tr.to->view(), fromView->superview() == content ? fromView : bar_.get());
    placeTransitionViews();
    return true;
}

void NavigationController::updateInteractivePop(double translationX) {
    if (!transition_ || !transition_->interactive || transition_->released) return;
    const double w = contentRect().width();
    transition_->progress = w > 0 ? std::clamp(translationX / w, 0.0, 1.0) : 0.0;
    placeTransitionViews();
}

void NavigationController::endInteractivePop(double translationX, double velocityX, bool cancelled) {
    if (!transition_ || !transition_->interactive || transition_->released) return;
    auto keep = sharedSelf();
    updateInteractivePop(translationX);
    Transition& t = *transition_;
    const double p = t.progress;
    const bool finish = !cancelled && (velocityX >= kPopVelocity || (velocityX > -kPopVelocity && p > 0.5));
    t.released = true;
    t.cancelling = !finish;
    const std::uint64_t serial = t.serial;
    if (finish) {
        t.from->willMoveToParentViewController(nullptr);
    } else {
        detail::ControllerAccess::setMovingFromParent(*t.from, false);
        // Turned back: the calls go the other way, so every will has its did.
        if (t.visible) {
            t.from->beginAppearanceTransition(true, true);
            t.to->beginAppearanceTransition(false, true);
        }
    }
    if (!transition_ || transition_->serial != serial) return;
    const double remaining = finish ? 1 - p : p;
    if (remaining <= 0 || !isViewLoaded() || !view()->window()) {
        placeTransitionViews();
        finishTransition(serial);
        return;
    }
    view()->setUserInteractionEnabled(false);
    runTransitionAnimation(kTransitionDuration * remaining);
}

}  // namespace ui
