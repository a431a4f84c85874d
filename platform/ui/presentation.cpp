#include "platform/ui/presentation.h"

#include <algorithm>
#include <cstdint>

#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/ui/controller_internal.h"
#include "platform/ui/device.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/view_controller.h"

namespace ui {

// --- Placement ------------------------------------------------------------------------------------------------

bool isRegularWidth(double windowWidth) { return Device::isPad() && windowWidth > 414; }

ModalPresentationStyle resolvedPresentationStyle(ModalPresentationStyle style, bool regularWidth) {
    switch (style) {
        case ModalPresentationStyle::Automatic: return ModalPresentationStyle::PageSheet;
        case ModalPresentationStyle::None: return ModalPresentationStyle::FullScreen;
        case ModalPresentationStyle::Popover:
            return regularWidth ? ModalPresentationStyle::Popover : ModalPresentationStyle::PageSheet;
        default: return style;
    }
}

bool presentationRemovesCoveredView(ModalPresentationStyle style) {
    return style == ModalPresentationStyle::FullScreen || style == ModalPresentationStyle::CurrentContext ||
           style == ModalPresentationStyle::None;
}

namespace {

bool isContextStyle(ModalPresentationStyle s) {
    return s == ModalPresentationStyle::CurrentContext || s == ModalPresentationStyle::OverCurrentContext;
}

gfx::Size clampSize(gfx::Size s, gfx::Size limit) {
    return {std::clamp(s.width, 0.0, std::max(0.0, limit.width)), std::clamp(s.height, 0.0, std::max(0.0, limit.height))};
}

PresentationLayout layoutPopover(const gfx::Rect& bounds, const gfx::EdgeInsets& safe, gfx::Size preferred,
                                 std::optional<gfx::Rect> anchor, unsigned permitted) {
    PresentationLayout out;
    out.cornerRadius = 10;
    const gfx::Rect area{bounds.x() + safe.left + kPopoverMargin, bounds.y() + safe.top + kPopoverMargin,
                         std::max(0.0, bounds.width() - safe.left - safe.right - 2 * kPopoverMargin),
                         std::max(0.0, bounds.height() - safe.top - safe.bottom - 2 * kPopoverMargin)};
    gfx::Size size = preferred.width > 0 && preferred.height > 0 ? preferred : kDefaultPopoverSize;
    size = clampSize(size, area.size);
    auto clampX = [&](double x) { return std::clamp(x, area.minX(), std::max(area.minX(), area.maxX() - size.width)); };
    auto clampY = [&](double y) { return std::clamp(y, area.minY(), std::max(area.minY(), area.maxY() - size.height)); };
    if (!anchor) {
        out.frame = {bounds.midX() - size.width / 2, bounds.midY() - size.height / 2, size.width, size.height};
        return out;
    }
    const gfx::Rect a = anchor->standardized();
    if (permitted == PopoverArrowDirection::Unknown) permitted = PopoverArrowDirection::Any;
    if ((permitted & PopoverArrowDirection::Any) == 0) {
        out.frame = {clampX(a.midX() - size.width / 2), clampY(a.midY() - size.height / 2), size.width, size.height};
        return out;
    }
    struct Side {
        unsigned arrow;
        double room;    // space for the box's extent along the arrow
        double need;
    };
    const double gap = kPopoverArrowLength;
    const Side sides[] = {
        {PopoverArrowDirection::Up, area.maxY() - (a.maxY() + gap), size.height},
        {PopoverArrowDirection::Down, a.minY() - gap - area.minY(), size.height},
        {PopoverArrowDirection::Left, area.maxX() - (a.maxX() + gap), size.width},
        {PopoverArrowDirection::Right, a.minX() - gap - area.minX(), size.width},
    };
    const Side* chosen = nullptr;
    for (const Side& s : sides) {
        if ((permitted & s.arrow) && s.room >= s.need) {
            chosen = &s;
            break;
        }
    }
    if (!chosen) {
        // Nothing fits whole: the permitted side with the most room, the box shortened to it.
        for (const Side& s : sides) {
            if ((permitted & s.arrow) && (!chosen || s.room > chosen->room)) chosen = &s;
        }
    }
    const double extent = std::clamp(chosen->need, 0.0, std::max(0.0, chosen->room));
    out.arrow = chosen->arrow;
    switch (chosen->arrow) {
        case PopoverArrowDirection::Up:
            size.height = extent;
            out.frame = {clampX(a.midX() - size.width / 2), a.maxY() + gap, size.width, size.height};
            break;
        case PopoverArrowDirection::Down:
            size.height = extent;
            out.frame = {clampX(a.midX() - size.width / 2), a.minY() - gap - size.height, size.width, size.height};
            break;
        case PopoverArrowDirection::Left:
            size.width = extent;
            out.frame = {a.maxX() + gap, clampY(a.midY() - size.height / 2), size.width, size.height};
            break;
        default:
            size.width = extent;
            out.frame = {a.minX() - gap - size.width, clampY(a.midY() - size.height / 2), size.width, size.height};
            break;
    }
    return out;
}

}  // namespace

PresentationLayout layoutPresentation(ModalPresentationStyle resolved, const gfx::Rect& bounds, const gfx::EdgeInsets& safe,
                                      bool regularWidth, gfx::Size preferred, std::optional<gfx::Rect> anchor,
                                      unsigned permittedArrows) {
    PresentationLayout out;
    switch (resolved) {
        case ModalPresentationStyle::PageSheet:
        case ModalPresentationStyle::FormSheet:
        case ModalPresentationStyle::Automatic:
            out.cornerRadius = 10;
            if (!regularWidth) {
                const double top = std::min(bounds.height(), safe.top + kSheetTopGap);
                out.frame = {bounds.x(), bounds.y() + top, bounds.width(), bounds.height() - top};
                out.dimming = 0.2;
            } else {
                const gfx::Size limit{bounds.width() - 2 * kPopoverMargin,
                                      bounds.height() - safe.top - safe.bottom - 2 * kPopoverMargin};
                gfx::Size s = preferred.width > 0 && preferred.height > 0 ? preferred : kFormSheetSize;
                s = clampSize(s, limit);
                out.frame = {bounds.midX() - s.width / 2, bounds.midY() - s.height / 2, s.width, s.height};
                out.dimming = 0.4;
            }
            return out;
        case ModalPresentationStyle::Popover:
            if (regularWidth) return layoutPopover(bounds, safe, preferred, anchor, permittedArrows);
            return layoutPresentation(ModalPresentationStyle::PageSheet, bounds, safe, false, preferred, anchor, permittedArrows);
        default:
            out.frame = bounds;
            return out;
    }
}

std::optional<gfx::Rect> PopoverPresentationController::anchorIn(const View* container) const {
    if (!container) return std::nullopt;
    if (auto source = sourceView_.lock()) {
        return source->convertRectTo(sourceRect_ == gfx::Rect{} ? source->bounds() : sourceRect_, container);
    }
    if (sourceRect_ == gfx::Rect{}) return std::nullopt;
    return container->convertRectFrom(sourceRect_, nullptr);
}

// --- The presentation's views ---------------------------------------------------------------------------------

namespace detail {

struct Presentation;
void finishPresenting(Presentation& p);
void dismissPresentation(ViewController& presenter, bool animated, std::function<void()> completion);

// Clips and rounds the presented view, which fills it.
class PresentedWrapperView final : public View {
public:
    View* content = nullptr;
    void layoutSubviews() override {
        if (content && content->superview() == this) content->setFrame(bounds());
    }
};

// The presentation's own layer over the covered side: the dimming, then the presented view.
class PresentationContainerView final : public View {
public:
    Presentation* presentation = nullptr;
    void layoutSubviews() override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
};

struct Presentation {
    enum class Phase { Presenting, Shown, Dismissing };

    ViewController* presenter = nullptr;
    ViewControllerPtr presented;
    ModalPresentationStyle requested = ModalPresentationStyle::FullScreen;
    ModalPresentationStyle resolved = ModalPresentationStyle::FullScreen;
    bool context = false;
    bool removesCovered = false;
    std::uint64_t serial = 0;
    Phase phase = Phase::Presenting;

    std::shared_ptr<PresentationContainerView> container;
    std::shared_ptr<View> dimming;
    std::shared_ptr<PresentedWrapperView> wrapper;
    std::weak_ptr<View> window;
    PresentationLayout layout;

    // The view the presentation covers, and where it was when it left the window.
    ViewPtr covered;
    std::weak_ptr<View> coveredSuperview;
    std::size_t coveredIndex = 0;
    bool coveredRemoved = false;

    bool presenterAppearance = false;   // the presenter disappears (and later appears again)
    bool presentedAppearance = false;
    std::function<void()> presentCompletion;
    std::vector<std::function<void()>> dismissCompletions;

    ~Presentation() {
        if (container) container->presentation = nullptr;
    }

    bool isPopover() const { return resolved == ModalPresentationStyle::Popover; }

    PresentationLayout computeLayout() {
        View* c = container.get();
        auto w = window.lock();
        const bool regular = isRegularWidth(w ? w->bounds().width() : c->bounds().width());
        resolved = resolvedPresentationStyle(requested, regular);
        std::optional<gfx::Rect> anchor;
        unsigned arrows = PopoverArrowDirection::Any;
        if (auto* pop = presented->popoverPresentationController()) {
            anchor = pop->anchorIn(c);
            arrows = pop->permittedArrowDirections();
        }
        PresentationLayout l = layoutPresentation(resolved, c->bounds(), c->safeAreaInsets(), regular,
                                                  presented->preferredContentSize(), anchor, arrows);
        if (auto* pop = presented->popoverPresentationController()) {
            pop->setArrowDirection(resolved == ModalPresentationStyle::Popover ? l.arrow : PopoverArrowDirection::Unknown);
        }
        return l;
    }

    // The frame the container takes in its superview: the covered view's for the context styles,
    // else the window's bounds.
    gfx::Rect containerFrame() const {
        if (context && covered) return covered->frame();
        if (auto w = window.lock()) return w->bounds();
        return container ? container->frame() : gfx::Rect{};
    }

    // Where the presented view starts when it comes in (and goes when it leaves).
    gfx::Rect offscreenFrame() const {
        gfx::Rect f = layout.frame;
        if (!isPopover()) f.origin.y = container->bounds().maxY();
        return f;
    }
};

void PresentationContainerView::layoutSubviews() {
    Presentation* p = presentation;
    if (!p || p->phase == Presentation::Phase::Dismissing) return;
    p->layout = p->computeLayout();
    if (p->dimming) p->dimming->setFrame(bounds());
    if (p->wrapper) {
        p->wrapper->setFrame(p->layout.frame);
        p->wrapper->layer()->setCornerRadius(p->layout.cornerRadius);
        p->wrapper->setClipsToBounds(p->layout.cornerRadius > 0);
    }
    if (p->dimming && p->phase == Presentation::Phase::Shown) p->dimming->setAlpha(p->layout.dimming);
}

void PresentationContainerView::touchesEnded(const TouchSet& touches, const Event* event) {
    Presentation* p = presentation;
    if (p && p->isPopover() && p->phase == Presentation::Phase::Shown && !touches.empty()) {
        const gfx::Point at = touches.front()->locationInView(this);
        if (!p->layout.frame.contains(at)) {
            dismissPresentation(*p->presenter, true, {});
            return;
        }
    }
    View::touchesEnded(touches, event);
}

namespace {

std::uint64_t nextSerial() {
    static std::uint64_t serial = 0;
    return ++serial;
}

ViewController* topOfParentChain(ViewController* c) {
    while (c->parentViewController()) c = c->parentViewController();
    return c;
}

void removeCovered(Presentation& p) {
    if (!p.covered || p.coveredRemoved) return;
    View* s = p.covered->superview();
    if (!s) return;
    p.coveredSuperview = s->sharedSelf();
    const auto& subs = s->subviews();
    const auto it = std::find(subs.begin(), subs.end(), p.covered);
    p.coveredIndex = it == subs.end() ? subs.size() : std::size_t(it - subs.begin());
    p.covered->removeFromSuperview();
    p.coveredRemoved = true;
}

void restoreCovered(Presentation& p) {
    if (!p.coveredRemoved) return;
    p.coveredRemoved = false;
    auto s = p.coveredSuperview.lock();
    if (!s || p.covered->superview()) return;
    s->insertSubview(p.covered, std::min(p.coveredIndex, s->subviews().size()));
    // A window's root view (and a presentation over the window) fills the window, which may have
    // turned meanwhile; other views are placed by their container's next layout pass.
    if (s->isWindow()) p.covered->setFrame(s->bounds());
    s->setNeedsLayout();
}

// Every presentation made by `root` or by a controller inside it ends at once, the top-most first.
void dismissAllWithin(ViewController& root) {
    const auto children = root.childViewControllers();
    for (const auto& c : children) {
        if (c) dismissAllWithin(*c);
    }
    if (root.presentedViewController() && root.presentedViewController()->presentingViewController() == &root) {
        dismissPresentation(root, false, {});
    }
}

}  // namespace

void finishPresenting(Presentation& p) {
    if (p.phase != Presentation::Phase::Presenting) return;
    p.phase = Presentation::Phase::Shown;
    ViewControllerPtr presented = p.presented;
    ViewControllerPtr presenter = p.presenter->sharedSelf();
    if (p.dimming) p.dimming->setAlpha(p.layout.dimming);
    if (p.removesCovered) removeCovered(p);
    if (p.presenterAppearance) presenter->endAppearanceTransition();
    if (p.presentedAppearance) presented->endAppearanceTransition();
    PresentationAccess::setBeingPresented(*presented, false);
    auto completion = std::move(p.presentCompletion);
    p.presentCompletion = nullptr;
    if (completion) completion();
}

void finishDismissing(ViewController& presenter, std::uint64_t serial) {
    Presentation* p = PresentationAccess::presentationOf(presenter);
    if (!p || p->serial != serial || p->phase != Presentation::Phase::Dismissing) return;
    ViewControllerPtr keepPresenter = presenter.sharedSelf();
    ViewControllerPtr presented = p->presented;
    p->container->removeFromSuperview();
    if (p->presentedAppearance) presented->endAppearanceTransition();
    if (p->presenterAppearance) presenter.endAppearanceTransition();
    PresentationAccess::setBeingDismissed(*presented, false);
    std::shared_ptr<Presentation> owned = PresentationAccess::takePresentation(presenter, *presented);
    auto completions = std::move(owned->dismissCompletions);
    // The presented controller may have started its own dismissal and still be on the stack: it is
    // released on the next turn of the main queue.
    base::DispatchQueue::main().async([owned] {});
    for (auto& c : completions) {
        if (c) c();
    }
}

void dismissPresentation(ViewController& presenter, bool animated, std::function<void()> completion) {
    ViewControllerPtr keepPresenter = presenter.sharedSelf();
    Presentation* p = PresentationAccess::presentationOf(presenter);
    if (!p) {
        if (completion) completion();
        return;
    }
    if (p->phase == Presentation::Phase::Dismissing) {
        if (completion) p->dismissCompletions.push_back(std::move(completion));
        return;
    }
    if (p->phase == Presentation::Phase::Presenting) {
        const std::uint64_t serial = p->serial;
        finishPresenting(*p);
        p = PresentationAccess::presentationOf(presenter);
        if (!p || p->serial != serial || p->phase != Presentation::Phase::Shown) {
            // The presentation's own completion ended it already.
            if (completion) completion();
            return;
        }
    }
    ViewControllerPtr presented = p->presented;
    dismissAllWithin(*presented);

    p->phase = Presentation::Phase::Dismissing;
    if (completion) p->dismissCompletions.push_back(std::move(completion));
    PresentationAccess::setBeingDismissed(*presented, true);
    const bool onScreen = presented->isVisible();
    p->presentedAppearance = onScreen;
    p->presenterAppearance = onScreen && p->removesCovered;
    restoreCovered(*p);
    if (p->presentedAppearance) presented->beginAppearanceTransition(false, animated);
    if (p->presenterAppearance) presenter.beginAppearanceTransition(true, animated);

    const std::uint64_t serial = p->serial;
    std::weak_ptr<ViewController> weakPresenter = keepPresenter;
    if (!animated) {
        finishDismissing(presenter, serial);
        return;
    }
    const bool popover = p->isPopover();
    const gfx::Rect away = p->offscreenFrame();
    auto wrapper = p->wrapper;
    auto dimming = p->dimming;
    animate(popover ? kPopoverFadeDuration : kPresentationDuration, 0, AnimationOptions::CurveEaseInOut,
            [&] {
                if (popover) {
                    wrapper->setAlpha(0);
                } else {
                    wrapper->setFrame(away);
                }
                dimming->setAlpha(0);
            },
            [weakPresenter, serial](bool) {
                if (auto pr = weakPresenter.lock()) finishDismissing(*pr, serial);
            });
}

void PresentationDeleter::operator()(Presentation* p) const { delete p; }

// --- PresentationAccess ------------------------------------------------------------------------------------------

void PresentationAccess::tearDown(ViewController& presenter) {
    auto p = std::move(presenter.presentation_);
    if (!p) return;
    if (p->container) {
        p->container->presentation = nullptr;
        p->container->removeFromSuperview();
    }
    // The covered view stays where it is: its controller is going away or leaving its window.
    if (ViewControllerPtr presented = p->presented) {
        tearDownWithin(*presented);
        presented->presentedBy_ = nullptr;
        presented->beingPresented_ = false;
        presented->beingDismissed_ = false;
        if (presented->appearanceState() != ViewController::AppearanceState::Disappeared) {
            presented->beginAppearanceTransition(false, false);   // nothing new while it disappears already
            presented->endAppearanceTransition();
        }
    }
    // Completions always run; not from inside a destructor, though.
    std::vector<std::function<void()>> pending = std::move(p->dismissCompletions);
    if (p->presentCompletion) pending.insert(pending.begin(), std::move(p->presentCompletion));
    if (!pending.empty()) {
        base::DispatchQueue::main().async([pending] {
            for (const auto& c : pending) {
                if (c) c();
            }
        });
    }
    // Released on the next turn: the presented controller may be on the stack.
    base::DispatchQueue::main().async([owned = std::shared_ptr<Presentation>(std::move(p))] {});
}

void PresentationAccess::tearDownWithin(ViewController& root) {
    const auto children = root.childViewControllers();
    for (const auto& c : children) {
        if (c) tearDownWithin(*c);
    }
    if (root.presentation_) tearDown(root);
}

void PresentationAccess::forgetPresented(ViewController& presented) { presented.presentedBy_ = nullptr; }

void PresentationAccess::forwardSizeTransition(ViewController& presenter, gfx::Size size, TransitionCoordinator& coordinator,
                                               const std::function<void(std::function<void()>)>& addFinisher) {
    Presentation* p = presenter.presentation_.get();
    if (!p || !p->presented) return;
    // The container follows the covered view (context styles) or the window, whose new size is the
    // one the transition started from.
    const gfx::Size containerSize = p->context ? size : coordinator.targetSize();
    const bool regular = isRegularWidth(coordinator.targetSize().width);
    const ModalPresentationStyle resolved = resolvedPresentationStyle(p->requested, regular);
    std::optional<gfx::Rect> anchor;
    unsigned arrows = PopoverArrowDirection::Any;
    if (auto* pop = p->presented->popoverPresentationController()) {
        anchor = pop->anchorIn(p->container.get());
        arrows = pop->permittedArrowDirections();
    }
    // A container over the whole window gets the insets of the screen in its coming orientation.
    const gfx::EdgeInsets safe =
        p->context ? p->container->safeAreaInsets()
                   : Screen::main().profile().safeAreaInsetsFor(containerSize.width > containerSize.height ? InterfaceOrientation::LandscapeRight
                                                                                                         : InterfaceOrientation::Portrait);
    const PresentationLayout l = layoutPresentation(resolved, {0, 0, containerSize.width, containerSize.height}, safe, regular,
                                                    p->presented->preferredContentSize(), anchor, arrows);
    ControllerAccess::deliverSizeTransition(*p->presented, l.frame.size, coordinator);
    std::weak_ptr<ViewController> weak = presenter.sharedSelf();
    const std::uint64_t serial = p->serial;
    addFinisher([weak, serial] {
        auto pr = weak.lock();
        if (!pr) return;
        Presentation* q = pr->presentation_.get();
        if (!q || q->serial != serial || q->phase == Presentation::Phase::Dismissing) return;
        q->container->setFrame(q->containerFrame());
        q->container->setNeedsLayout();
        q->container->layoutIfNeeded();
    });
}

const ViewController* PresentationAccess::fullScreenPresented(const ViewController& c) {
    const Presentation* p = c.presentation_.get();
    if (!p || p->phase == Presentation::Phase::Dismissing) return nullptr;
    return p->resolved == ModalPresentationStyle::FullScreen ? p->presented.get() : nullptr;
}

Presentation* PresentationAccess::presentationOf(ViewController& presenter) { return presenter.presentation_.get(); }

std::shared_ptr<Presentation> PresentationAccess::takePresentation(ViewController& presenter, ViewController& presented) {
    presented.presentedBy_ = nullptr;
    return std::shared_ptr<Presentation>(std::move(presenter.presentation_));
}

void PresentationAccess::setBeingPresented(ViewController& c, bool v) { c.beingPresented_ = v; }
void PresentationAccess::setBeingDismissed(ViewController& c, bool v) { c.beingDismissed_ = v; }

}  // namespace detail

// --- ViewController's presentation side ---------------------------------------------------------------------------

ViewController* ViewController::presentingViewController() const {
    for (const ViewController* c = this; c; c = c->parent_) {
        if (c->presentedBy_) return c->presentedBy_->presenter;
    }
    return nullptr;
}

ViewController* ViewController::presentedViewController() const {
    for (const ViewController* c = this; c; c = c->parent_) {
        if (c->presentation_) return c->presentation_->presented.get();
    }
    return nullptr;
}

PopoverPresentationController* ViewController::popoverPresentationController() {
    if (modalStyle_ != ModalPresentationStyle::Popover) return nullptr;
    if (!popover_) popover_ = std::make_unique<PopoverPresentationController>();
    return popover_.get();
}

void ViewController::present(const ViewControllerPtr& controller, bool animated, std::function<void()> completion) {
    detail::assertControllerOnMain("present");
    auto refuse = [&](const char* why) {
        base::log::warning(std::string("ui::ViewController::present: ") + why + "; nothing presented");
        if (completion) completion();
    };
    if (!controller) return refuse("no controller");
    if (controller.get() == this || controller->parent_ || controller->presentedBy_ || controller->rootWindow_) {
        return refuse("the controller is already shown elsewhere");
    }
    for (const ViewController* a = this; a; a = a->parent_) {
        if (a == controller.get()) return refuse("a controller cannot present its own ancestor");
    }
    View* window = view_ ? view_->window() : nullptr;
    if (!window) return refuse("the presenting controller's view is in no window");

    const ModalPresentationStyle requested = controller->modalStyle_;
    const bool context = isContextStyle(requested);
    ViewController* presenter = detail::topOfParentChain(this);
    if (context) {
        for (ViewController* c = this; c; c = c->parent_) {
            if (c->definesPresentationContext_) {
                presenter = c;
                break;
            }
        }
    }
    if (presenter->presentation_) return refuse("the presenting controller already presents another one");
    if (context && (!presenter->view_ || !presenter->view_->superview())) return refuse("the presentation context has no superview");

    auto keepPresenter = presenter->sharedSelf();
    std::unique_ptr<detail::Presentation, detail::PresentationDeleter> p(new detail::Presentation);
    p->presenter = presenter;
    p->presented = controller;
    p->requested = requested;
    p->context = context;
    p->removesCovered = presentationRemovesCoveredView(requested);
    p->serial = detail::nextSerial();
    p->window = window->sharedSelf();
    p->presentCompletion = std::move(completion);
    if (context) {
        p->covered = presenter->view_;
    } else if (presenter->presentedBy_) {
        p->covered = presenter->presentedBy_->container;
    } else {
        p->covered = presenter->view_;
    }

    p->container = make<detail::PresentationContainerView>(p->containerFrame());
    p->container->presentation = p.get();
    p->dimming = make<View>(p->container->bounds());
    p->dimming->setBackgroundColor(gfx::Color::black());
    p->dimming->setAlpha(0);
    p->wrapper = make<detail::PresentedWrapperView>();
    const ViewPtr& shown = controller->view();
    p->wrapper->content = shown.get();
    p->wrapper->addSubview(shown);
    p->container->addSubview(p->dimming);
    p->container->addSubview(p->wrapper);
    if (context) {
        p->covered->superview()->insertSubviewAbove(p->container, p->covered.get());
    } else {
        window->addSubview(p->container);
    }

    detail::Presentation* raw = p.get();
    presenter->presentation_ = std::move(p);
    controller->presentedBy_ = raw;
    raw->container->layoutIfNeeded();

    const bool onScreen = presenter->isVisible();
    raw->presenterAppearance = onScreen && raw->removesCovered;
    raw->presentedAppearance = onScreen;
    controller->beingPresented_ = true;
    if (raw->presenterAppearance) presenter->beginAppearanceTransition(false, animated);
    if (raw->presentedAppearance) controller->beginAppearanceTransition(true, animated);
    // Appearance methods may have changed the presentation (a dismissal from viewWillAppear).
    if (presenter->presentation_.get() != raw || raw->phase != detail::Presentation::Phase::Presenting) return;

    if (!animated) {
        detail::finishPresenting(*raw);
        return;
    }
    const bool popover = raw->isPopover();
    const gfx::Rect target = raw->layout.frame;
    const double dim = raw->layout.dimming;
    auto wrapper = raw->wrapper;
    auto dimming = raw->dimming;
    if (popover) {
        wrapper->setAlpha(0);
    } else {
        wrapper->setFrame(raw->offscreenFrame());
    }
    const std::uint64_t serial = raw->serial;
    std::weak_ptr<ViewController> weakPresenter = keepPresenter;
    animate(popover ? kPopoverFadeDuration : kPresentationDuration, 0, AnimationOptions::CurveEaseInOut,
            [&] {
                if (popover) {
                    wrapper->setAlpha(1);
                } else {
                    wrapper->setFrame(target);
                }
                dimming->setAlpha(dim);
            },
            [weakPresenter, serial](bool) {
                auto pr = weakPresenter.lock();
                if (!pr) return;
                detail::Presentation* q = detail::PresentationAccess::presentationOf(*pr);
                if (q && q->serial == serial) detail::finishPresenting(*q);
            });
}

void ViewController::dismiss(bool animated, std::function<void()> completion) {
    detail::assertControllerOnMain("dismiss");
    for (ViewController* c = this; c; c = c->parent_) {
        if (c->presentation_) return detail::dismissPresentation(*c, animated, std::move(completion));
    }
    for (ViewController* c = this; c; c = c->parent_) {
        if (c->presentedBy_) return detail::dismissPresentation(*c->presentedBy_->presenter, animated, std::move(completion));
    }
    if (completion) completion();
}

}  // namespace ui
