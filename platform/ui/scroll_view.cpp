#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/ui/animation.h"
#include "platform/ui/animator.h"
#include "platform/ui/control.h"
#include "platform/ui/pan.h"
#include "platform/ui/view_animation.h"

namespace ui {

namespace {

constexpr double kRubberBandCoefficient = 0.55;
constexpr double kPagingFlickVelocity = 0.2;       // pt/ms
constexpr double kSpringOmega = 0.016;             // 1/ms: a bounce back settles in about 0.5 s
constexpr double kRestDistance = 0.5;              // pt: closer than this counts as arrived
constexpr double kMaxTargetK = 0.05;               // 1/ms: the quickest ease towards a target
constexpr double kIndicatorThickness = 3;
constexpr double kIndicatorMargin = 3;
constexpr double kIndicatorMinLength = 36;
constexpr double kIndicatorHideDelay = 0.5;
constexpr double kIndicatorZ = 1e6;

double clampTo(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// The classic rubber band: an overshoot x past an edge shows as this much, d the bounds size.
double rubber(double x, double d) { return (1.0 - 1.0 / (x * kRubberBandCoefficient / d + 1.0)) * d; }
// Its inverse: how far the finger went for an overshoot f that shows.
double unrubber(double f, double d) {
    f = std::min(f, d * 0.99);
    return (d / kRubberBandCoefficient) * (1.0 / (1.0 - f / d) - 1.0);
}

double banded(double raw, double lo, double hi, double d) {
    if (raw < lo) return lo - rubber(lo - raw, d);
    if (raw > hi) return hi + rubber(raw - hi, d);
    return raw;
}

double unbanded(double shown, double lo, double hi, double d) {
    if (shown < lo) return lo - unrubber(lo - shown, d);
    if (shown > hi) return hi + unrubber(shown - hi, d);
    return shown;
}

double decayConstant(double rate) { return -std::log(rate); }   // 1/ms

}  // namespace

// --- The recognisers -------------------------------------------------------------------------------------------

namespace detail {

// The scroll view's drag.
class ScrollPanRecognizer : public PanGestureRecognizer {
public:
    ScrollPanRecognizer() {
        addTarget([](GestureRecognizer& r) {
            auto* sv = dynamic_cast<ScrollView*>(r.view());
            if (!sv) return;
            switch (r.state()) {
                case State::Began: sv->dragBegan(); break;
                case State::Changed: sv->dragChanged(); break;
                case State::Ended: sv->dragEnded(false); break;
                case State::Cancelled: sv->dragEnded(true); break;
                default: break;
            }
        });
    }

protected:
    bool shouldBegin() override {
        auto* sv = dynamic_cast<ScrollView*>(view());
        if (!sv || !sv->panShouldBegin()) return false;
        if (sv->contentTouchesDelivered_) {
            if (!sv->canCancelContentTouches_) return false;
            for (const auto& t : trackedTouches()) {
                View* v = t->view();
                if (v && v != sv && v->isDescendantOf(sv) && !sv->touchesShouldCancelInContentView(v)) return false;
            }
        }
        return PanGestureRecognizer::shouldBegin();
    }

    bool shouldBeginWithMovement(gfx::Point movement) override {
        auto* sv = dynamic_cast<ScrollView*>(view());
        return sv && sv->panShouldBeginWithMovement(movement);
    }
};

// Follows every touch on the scroll view: notes tracking, stops a running motion (and keeps that
// touch from the content), and holds the content's touchesBegan back for a moment so that a drag
// can claim the touch first. It never makes another recogniser fail.
class ScrollTouchDelayRecognizer : public GestureRecognizer {
public:
    ScrollTouchDelayRecognizer() {
        setCancelsTouchesInView(true);
        setDelaysTouchesEnded(false);
        setDelaysTouchesBegan(true);
    }

    bool canPreventGestureRecognizer(const GestureRecognizer*) const override { return false; }

protected:
    void touchesBegan(const TouchSet& touches, const Event&) override {
        auto* sv = dynamic_cast<ScrollView*>(view());
        if (!sv || requestedState() != State::Possible) return;
        if (trackedTouches().size() != touches.size()) return;   // a further finger
        sv->touchDidBegin();
        if (sv->caughtMotion_) return setState(State::Ended);
        if (!sv->delaysContentTouches_) {
            sv->contentTouchesDelivered_ = true;
            return setState(State::Failed);
        }
        const std::uint64_t generation = ++generation_;
        std::weak_ptr<GestureRecognizer> weak = weak_from_this();
        base::DispatchQueue::main().asyncAfter(ScrollView::kContentTouchDelay, [weak, generation] {
            auto self = std::static_pointer_cast<ScrollTouchDelayRecognizer>(weak.lock());
            if (!self || self->generation_ != generation || self->requestedState() != State::Possible) return;
            self->release();
        });
    }

    void touchesEnded(const TouchSet&, const Event&) override {
        if (requestedState() == State::Possible) release();
    }

    void touchesCancelled(const TouchSet&, const Event&) override {
        if (requestedState() == State::Possible) setState(State::Failed);
    }

    void reset() override {
        ++generation_;
        if (auto* sv = dynamic_cast<ScrollView*>(view())) sv->touchDidEndWithoutDrag();
    }

private:
    // The content may have the touch now.
    void release() {
        ++generation_;
        if (auto* sv = dynamic_cast<ScrollView*>(view())) sv->contentTouchesDelivered_ = true;
        setState(State::Failed);
    }

    std::uint64_t generation_ = 0;
};

}  // namespace detail

// --- Set-up ------------------------------------------------------------------------------------------------------

ScrollView::ScrollView() {
    pan_ = std::make_shared<detail::ScrollPanRecognizer>();
    touchDelay_ = std::make_shared<detail::ScrollTouchDelayRecognizer>();
    setClipsToBounds(true);
    // The content keeps its pictures while it scrolls: a frame that only moves it composites them.
    layer()->setCachesSublayers(true);
}

void ScrollView::attachRecognizers() {
    // Recognisers attach to views that are owned by a shared pointer: from initView on, or, for a
    // scroll view made without ui::make, when it joins a tree.
    if (pan_->view() == this || !weakSelf<ScrollView>().lock()) return;
    addGestureRecognizer(touchDelay_);
    addGestureRecognizer(pan_);
    if (auto self = weakSelf<ScrollView>().lock()) pan_->setDelegate(self);
}

void ScrollView::didMoveToSuperview() {
    View::didMoveToSuperview();
    attachRecognizers();
}

ScrollView::~ScrollView() = default;

void ScrollView::initView() {
    View::initView();
    attachRecognizers();
    lastAdjustedInset_ = adjustedContentInset();
}

// --- Content -------------------------------------------------------------------------------------------------------

void ScrollView::setContentSize(gfx::Size size) {
    size.width = std::isfinite(size.width) ? std::max(0.0, size.width) : 0;
    size.height = std::isfinite(size.height) ? std::max(0.0, size.height) : 0;
    if (size == contentSize_) return;
    contentSize_ = size;
    notifyAdjustedInsetChange(lastAdjustedInset_);
    updateIndicators();
}

void ScrollView::setContentOffset(gfx::Point offset) {
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return;
    if (!inMotionStep_) {
        if (dragging_) {
            // Keep dragging from the new place.
            const gfx::Point old = contentOffset();
            dragStart_.x += offset.x - old.x;
            dragStart_.y += offset.y - old.y;
        } else if (isMoving()) {
            stopScrolling();
        }
    }
    setOffsetInternal(offset);
}

void ScrollView::setContentOffset(gfx::Point offset, bool animated) {
    if (!animated) return setContentOffset(offset);
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return;
    stopScrolling();
    if (gfx::distance(offset, contentOffset()) < 1e-9) {
        // Nothing to move: the animation ends at once, as a real one would, on the next turn.
        auto weak = weakSelf<ScrollView>();
        base::DispatchQueue::main().async([weak] {
            if (auto self = weak.lock()) {
                if (auto d = self->delegate()) d->scrollViewDidEndScrollingAnimation(*self);
            }
        });
        return;
    }
    startTimedMotion(offset, kScrollAnimationDuration);
}

void ScrollView::setOffsetInternal(gfx::Point offset) {
    const gfx::Point old = contentOffset();
    if (offset == old) return;
    gfx::Rect b = bounds();
    b.origin = offset;
    setBounds(b);
    contentOffsetDidChange(old);
    updateIndicators();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentInset(const gfx::EdgeInsets& insets) {
    if (insets == contentInset_) return;
    contentInset_ = insets;
    notifyAdjustedInsetChange(lastAdjustedInset_);
}

void ScrollView::setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior behavior) {
    if (behavior == adjustmentBehavior_) return;
    adjustmentBehavior_ = behavior;
    notifyAdjustedInsetChange(lastAdjustedInset_);
}

gfx::EdgeInsets ScrollView::adjustedContentInset() const {
    gfx::EdgeInsets a = contentInset_;
    if (adjustmentBehavior_ == ScrollViewContentInsetAdjustmentBehavior::Never) return a;
    const gfx::EdgeInsets safe = safeAreaInsets();
    if (safe == gfx::EdgeInsets{}) return a;
    bool vertical = true, horizontal = true;
    if (adjustmentBehavior_ != ScrollViewContentInsetAdjustmentBehavior::Always) {
        const gfx::Size s = bounds().size;
        vertical = alwaysBounceVertical_ || contentSize_.height + contentInset_.top + contentInset_.bottom > s.height;
        horizontal = alwaysBounceHorizontal_ || contentSize_.width + contentInset_.left + contentInset_.right > s.width;
    }
    if (vertical) {
        a.top += safe.top;
        a.bottom += safe.bottom;
    }
    if (horizontal) {
        a.left += safe.left;
        a.right += safe.right;
    }
    return a;
}

void ScrollView::safeAreaInsetsDidChange() {
    View::safeAreaInsetsDidChange();
    notifyAdjustedInsetChange(lastAdjustedInset_);
}

void ScrollView::notifyAdjustedInsetChange(gfx::EdgeInsets before) {
    const gfx::EdgeInsets after = adjustedContentInset();
    if (after == before) return;
    lastAdjustedInset_ = after;
    gfx::Point offset = contentOffset();
    // An offset that rested at the old minimum stays at the minimum.
    if (std::fabs(offset.x + before.left) < kRestDistance) offset.x = -after.left;
    if (std::fabs(offset.y + before.top) < kRestDistance) offset.y = -after.top;
    if (!dragging_ && !isMoving()) offset = clampedOffset(offset);
    if (offset != contentOffset()) {
        const bool was = inMotionStep_;
        inMotionStep_ = true;
        setContentOffset(offset);
        inMotionStep_ = was;
    }
    adjustedContentInsetDidChange();
    updateIndicators();
}

void ScrollView::adjustedContentInsetDidChange() {
    if (auto d = delegate()) d->scrollViewDidChangeAdjustedContentInset(*this);
}

gfx::Point ScrollView::minimumContentOffset() const {
    const gfx::EdgeInsets a = adjustedContentInset();
    return {-a.left, -a.top};
}

gfx::Point ScrollView::maximumContentOffset() const {
    const gfx::EdgeInsets a = adjustedContentInset();
    const gfx::Size s = bounds().size;
    const gfx::Point lo = minimumContentOffset();
    return {std::max(lo.x, contentSize_.width + a.right - s.width), std::max(lo.y, contentSize_.height + a.bottom - s.height)};
}

gfx::Point ScrollView::clampedOffset(gfx::Point offset) const {
    const gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {clampTo(offset.x, lo.x, hi.x), clampTo(offset.y, lo.y, hi.y)};
}

bool ScrollView::canScrollHorizontally() const {
    if (alwaysBounceHorizontal_) return true;
    const gfx::EdgeInsets a = adjustedContentInset();
    return contentSize_.width + a.left + a.right > bounds().width() + 1e-6;
}

bool ScrollView::canScrollVertically() const {
    if (alwaysBounceVertical_) return true;
    const gfx::EdgeInsets a = adjustedContentInset();
    return contentSize_.height + a.top + a.bottom > bounds().height() + 1e-6;
}

// --- Behaviour -----------------------------------------------------------------------------------------------------

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    pan_->setEnabled(enabled);
}

void ScrollView::setDecelerationRate(double rate) {
    if (!std::isfinite(rate)) return;
    decelerationRate_ = clampTo(rate, 0.5, 0.9999);
}

void ScrollView::setDelaysContentTouches(bool v) {
    delaysContentTouches_ = v;
    touchDelay_->setDelaysTouchesBegan(v);
}

bool ScrollView::touchesShouldCancelInContentView(View* view) { return dynamic_cast<Control*>(view) == nullptr; }

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer*) { return true; }

bool ScrollView::panShouldBegin() { return scrollEnabled_; }

bool ScrollView::panShouldBeginWithMovement(gfx::Point m) const {
    const bool x = canScrollHorizontally(), y = canScrollVertically();
    if (!x && !y) return false;
    if (std::fabs(m.x) > std::fabs(m.y)) return x;
    if (std::fabs(m.y) > std::fabs(m.x)) return y;
    return true;
}

// --- Touches and dragging ---------------------------------------------------------------------------------------------

void ScrollView::touchDidBegin() {
    tracking_ = true;
    contentTouchesDelivered_ = false;
    caughtMotion_ = isMoving();
    if (caughtMotion_) stopScrolling();
}

void ScrollView::touchDidEndWithoutDrag() {
    tracking_ = false;
    caughtMotion_ = false;
    if (dragging_ || isMoving()) return;
    // A touch that stopped the content (or landed while it was out of place) settles it.
    const gfx::Point offset = contentOffset();
    gfx::Point target = clampedOffset(offset);
    if (pagingEnabled_) {
        const gfx::Size s = bounds().size;
        const gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
        const double px = s.width > 0 ? std::round(offset.x / s.width) : 0;
        const double py = s.height > 0 ? std::round(offset.y / s.height) : 0;
        target.x = pagedTarget(offset.x, 0, s.width, px, lo.x, hi.x);
        target.y = pagedTarget(offset.y, 0, s.height, py, lo.y, hi.y);
    }
    if (gfx::distance(target, offset) < kRestDistance) {
        if (target != offset) {
            inMotionStep_ = true;
            setContentOffset(target);
            inMotionStep_ = false;
        }
        if (indicatorsShown_) scheduleIndicatorHide(kIndicatorHideDelay);
        return;
    }
    decelerating_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
    if (decelerating_) startSettle(target, {}, false, pagingEnabled_);
}

void ScrollView::dragBegan() {
    const gfx::Point offset = contentOffset();
    if (isMoving()) stopScrolling();
    dragging_ = true;
    tracking_ = true;
    const gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    const gfx::Size s = bounds().size;
    dragStart_ = {unbanded(offset.x, lo.x, hi.x, std::max(1.0, s.width)),
                  unbanded(offset.y, lo.y, hi.y, std::max(1.0, s.height))};
    dragBaseline_ = pan_->translationInView(this);
    dragStartPageX_ = s.width > 0 ? std::round(clampTo(offset.x / s.width, -1e9, 1e9)) : 0;
    dragStartPageY_ = s.height > 0 ? std::round(clampTo(offset.y / s.height, -1e9, 1e9)) : 0;
    lockedAxis_ = 0;
    if (directionalLock_) {
        const gfx::Point t = dragBaseline_;
        if (std::fabs(t.x) > 1.5 * std::fabs(t.y)) lockedAxis_ = 1;
        else if (std::fabs(t.y) > 1.5 * std::fabs(t.x)) lockedAxis_ = 2;
    }
    showIndicators();
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

void ScrollView::dragChanged() {
    if (!dragging_) return;
    const gfx::Point t = pan_->translationInView(this);
    const gfx::Point moved{t.x - dragBaseline_.x, t.y - dragBaseline_.y};
    const gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    const gfx::Size s = bounds().size;
    gfx::Point offset = contentOffset();
    if (canScrollHorizontally() && lockedAxis_ != 2) {
        const double raw = dragStart_.x - moved.x;
        offset.x = bounces_ ? banded(raw, lo.x, hi.x, std::max(1.0, s.width)) : clampTo(raw, lo.x, hi.x);
    }
    if (canScrollVertically() && lockedAxis_ != 1) {
        const double raw = dragStart_.y - moved.y;
        offset.y = bounces_ ? banded(raw, lo.y, hi.y, std::max(1.0, s.height)) : clampTo(raw, lo.y, hi.y);
    }
    inMotionStep_ = true;
    setContentOffset(offset);
    inMotionStep_ = false;
}

void ScrollView::dragEnded(bool cancelled) {
    if (!dragging_) return;
    dragging_ = false;
    tracking_ = false;
    gfx::Point velocity;
    if (!cancelled) {
        const gfx::Point v = pan_->velocityInView(this);
        velocity = {-v.x / 1000.0, -v.y / 1000.0};
    }
    if (!canScrollHorizontally() || lockedAxis_ == 2) velocity.x = 0;
    if (!canScrollVertically() || lockedAxis_ == 1) velocity.y = 0;

    const gfx::Point offset = contentOffset();
    const gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    const gfx::Size s = bounds().size;
    const bool outside = offset.x < lo.x - 0.01 || offset.x > hi.x + 0.01 || offset.y < lo.y - 0.01 || offset.y > hi.y + 0.01;
    const double k = decayConstant(decelerationRate_);
    gfx::Point target;
    bool free = false;
    if (pagingEnabled_) {
        target = {pagedTarget(offset.x, velocity.x, s.width, dragStartPageX_, lo.x, hi.x),
                  pagedTarget(offset.y, velocity.y, s.height, dragStartPageY_, lo.y, hi.y)};
    } else if (outside) {
        target = clampedOffset(offset);
    } else {
        free = true;
        target = clampedOffset({offset.x + velocity.x / k, offset.y + velocity.y / k});
    }
    const gfx::Point proposed = target;
    target = targetContentOffsetForProposedContentOffset(target, velocity);
    if (auto d = delegate()) d->scrollViewWillEndDragging(*this, velocity, &target);
    if (!std::isfinite(target.x) || !std::isfinite(target.y)) target = proposed;
    target = clampedOffset(target);
    if (gfx::distance(target, proposed) > 1e-6) free = false;

    const bool willDecelerate = gfx::distance(target, offset) >= kRestDistance;
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, willDecelerate);
    if (dragging_) return;   // a new drag began from inside the handler
    if (!willDecelerate) {
        if (target != offset) {
            inMotionStep_ = true;
            setContentOffset(target);
            inMotionStep_ = false;
        }
        scheduleIndicatorHide(kIndicatorHideDelay);
        return;
    }
    decelerating_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
    if (decelerating_) startSettle(target, velocity, free, pagingEnabled_);
}

double ScrollView::pagedTarget(double offset, double velocity, double page, double startPage, double lo, double hi) const {
    if (!(page > 0)) return clampTo(offset, lo, hi);
    const double p = clampTo(offset / page, -1e9, 1e9);
    double n;
    if (velocity > kPagingFlickVelocity) n = std::ceil(p - 1e-6);
    else if (velocity < -kPagingFlickVelocity) n = std::floor(p + 1e-6);
    else n = std::round(p);
    n = clampTo(n, startPage - 1, startPage + 1);
    return clampTo(n * page, lo, hi);
}

// --- Motion --------------------------------------------------------------------------------------------------------

bool ScrollView::isMoving() const {
    return motionX_.mode != AxisMotion::Mode::Idle || motionY_.mode != AxisMotion::Mode::Idle;
}

void ScrollView::stopScrolling() {
    ++motionGeneration_;
    motionX_ = {};
    motionY_ = {};
    decelerating_ = false;
    animating_ = false;
    scrollToTopPending_ = false;
}

void ScrollView::startSettle(gfx::Point target, gfx::Point velocity, bool freeDeceleration, bool paging) {
    const double now = base::Clock::now();
    const gfx::Point offset = contentOffset();
    const gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    const double rateK = decayConstant(decelerationRate_);
    const double minK = paging ? std::max(rateK, decayConstant(ScrollViewDecelerationRate::Fast)) : rateK;
    auto plan = [&](AxisMotion& m, double from, double v, double to, double lower, double upper) {
        m = {};
        m.start = from;
        m.velocity = v;
        m.t0 = now;
        m.target = to;
        if (freeDeceleration) {
            m.k = rateK;
            if (std::fabs(v) / rateK >= kRestDistance) m.mode = AxisMotion::Mode::Decay;
            else if (std::fabs(to - from) >= kRestDistance) m.mode = AxisMotion::Mode::Target, m.k = minK;
            return;
        }
        const double distance = to - from;
        if (std::fabs(distance) < kRestDistance) return;
        if (from < lower - 0.01 || from > upper + 0.01) {
            // Out of place: spring back to the edge.
            m.mode = AxisMotion::Mode::Spring;
            m.k = kSpringOmega;
            return;
        }
        m.mode = AxisMotion::Mode::Target;
        const double towards = (v * distance > 0) ? std::fabs(v) / std::fabs(distance) : 0;
        m.k = clampTo(std::max(minK, towards), minK, kMaxTargetK);
    };
    plan(motionX_, offset.x, velocity.x, target.x, lo.x, hi.x);
    plan(motionY_, offset.y, velocity.y, target.y, lo.y, hi.y);
    ++motionGeneration_;
    if (!isMoving()) {
        if (target != offset) {
            inMotionStep_ = true;
            setContentOffset(target);
            inMotionStep_ = false;
        }
        finishMotion();
        return;
    }
    showIndicators();
    scheduleTick();
}

void ScrollView::startTimedMotion(gfx::Point target, double duration) {
    const double now = base::Clock::now();
    const gfx::Point offset = contentOffset();
    auto plan = [&](AxisMotion& m, double from, double to) {
        m = {};
        m.start = from;
        m.target = to;
        m.t0 = now;
        m.duration = duration;
        if (from != to) m.mode = AxisMotion::Mode::Timed;
    };
    plan(motionX_, offset.x, target.x);
    plan(motionY_, offset.y, target.y);
    ++motionGeneration_;
    animating_ = true;
    showIndicators();
    scheduleTick();
}

void ScrollView::scheduleTick() {
    const std::uint64_t generation = motionGeneration_;
    auto weak = weakSelf<ScrollView>();
    if (weak.expired()) {
        // Not owned by a shared pointer: nothing can call back later, so arrive at once.
        tick(generation);
        while (isMoving() && generation == motionGeneration_) {
            // Jump every axis to its end.
            gfx::Point end{motionX_.mode == AxisMotion::Mode::Idle ? contentOffset().x : motionX_.target,
                           motionY_.mode == AxisMotion::Mode::Idle ? contentOffset().y : motionY_.target};
            if (motionX_.mode == AxisMotion::Mode::Decay) end.x = clampTo(motionX_.start + motionX_.velocity / motionX_.k, minimumContentOffset().x, maximumContentOffset().x);
            if (motionY_.mode == AxisMotion::Mode::Decay) end.y = clampTo(motionY_.start + motionY_.velocity / motionY_.k, minimumContentOffset().y, maximumContentOffset().y);
            motionX_ = {};
            motionY_ = {};
            inMotionStep_ = true;
            setContentOffset(end);
            inMotionStep_ = false;
            finishMotion();
        }
        return;
    }
    base::DispatchQueue::main().asyncAfter(Animator::frameInterval, [weak, generation] {
        if (auto self = weak.lock()) self->tick(generation);
    });
}

bool ScrollView::stepAxis(AxisMotion& m, double now, double lo, double hi, double* value) {
    using Mode = AxisMotion::Mode;
    const double dt = std::max(0.0, (now - m.t0) * 1000.0);
    switch (m.mode) {
        case Mode::Idle: return true;
        case Mode::Decay: {
            const double e = std::exp(-m.k * dt);
            const double x = m.start + m.velocity / m.k * (1 - e);
            const double v = m.velocity * e;
            if (x < lo - 0.01 || x > hi + 0.01) {
                const double edge = x < lo ? lo : hi;
                if (!bounces_) {
                    *value = edge;
                    m = {};
                    return true;
                }
                // Past the edge: a spring takes the motion over from here.
                m.mode = Mode::Spring;
                m.start = x;
                m.velocity = v;
                m.target = edge;
                m.t0 = now;
                m.k = kSpringOmega;
                *value = x;
                return false;
            }
            if (std::fabs(v) / m.k < kRestDistance) {
                *value = clampTo(m.start + m.velocity / m.k, lo, hi);
                m = {};
                return true;
            }
            *value = x;
            return false;
        }
        case Mode::Target: {
            const double remaining = (m.target - m.start) * std::exp(-m.k * dt);
            if (std::fabs(remaining) < kRestDistance * 0.5) {
                *value = m.target;
                m = {};
                return true;
            }
            *value = m.target - remaining;
            return false;
        }
        case Mode::Spring: {
            const double w = m.k;
            const double a = m.start - m.target;
            const double e = std::exp(-w * dt);
            const double x = m.target + (a + (m.velocity + w * a) * dt) * e;
            const double v = e * (m.velocity - w * (m.velocity + w * a) * dt);
            if ((std::fabs(x - m.target) < kRestDistance * 0.5 && std::fabs(v) < 0.02) || dt > 5000) {
                *value = m.target;
                m = {};
                return true;
            }
            *value = x;
            return false;
        }
        case Mode::Timed: {
            const double f = m.duration > 0 ? dt / (m.duration * 1000.0) : 1;
            if (f >= 1) {
                *value = m.target;
                m = {};
                return true;
            }
            static const TimingFunction ease = TimingFunction::easeInEaseOut();
            *value = m.start + (m.target - m.start) * ease.evaluate(f);
            return false;
        }
    }
    return true;
}

void ScrollView::tick(std::uint64_t generation) {
    if (generation != motionGeneration_ || !isMoving()) return;
    const double now = base::Clock::now();
    const gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    gfx::Point offset = contentOffset();
    const bool doneX = stepAxis(motionX_, now, lo.x, hi.x, &offset.x);
    const bool doneY = stepAxis(motionY_, now, lo.y, hi.y, &offset.y);
    inMotionStep_ = true;
    setContentOffset(offset);
    inMotionStep_ = false;
    if (generation != motionGeneration_) return;   // a handler took over
    if (doneX && doneY && !isMoving()) {
        finishMotion();
        return;
    }
    scheduleTick();
}

void ScrollView::finishMotion() {
    const bool wasDecelerating = decelerating_;
    const bool wasAnimating = animating_;
    const bool wasScrollToTop = scrollToTopPending_;
    decelerating_ = false;
    animating_ = false;
    scrollToTopPending_ = false;
    ++motionGeneration_;
    if (!dragging_) scheduleIndicatorHide(kIndicatorHideDelay);
    if (wasDecelerating) {
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
    }
    if (wasAnimating) {
        if (auto d = delegate()) d->scrollViewDidEndScrollingAnimation(*this);
    }
    if (wasScrollToTop) {
        if (auto d = delegate()) d->scrollViewDidScrollToTop(*this);
    }
}

// --- Scroll to top, rectangles ---------------------------------------------------------------------------------------------------

bool ScrollView::scrollToTop() {
    if (!scrollsToTop_) return false;
    if (auto d = delegate(); d && !d->scrollViewShouldScrollToTop(*this)) return false;
    const gfx::Point target{contentOffset().x, minimumContentOffset().y};
    stopScrolling();
    if (std::fabs(target.y - contentOffset().y) < 1e-9) {
        if (auto d = delegate()) d->scrollViewDidScrollToTop(*this);
        return true;
    }
    // The delegate hears of the top once the animation is over.
    scrollToTopPending_ = true;
    startTimedMotion(target, kScrollAnimationDuration);
    return true;
}

ScrollView* ScrollView::scrollViewForScrollToTop(View* root) {
    if (!root) return nullptr;
    ScrollView* found = nullptr;
    int count = 0;
    std::vector<View*> stack{root};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        if (v->isHidden() || v->alpha() < 0.01) continue;
        if (auto* sv = dynamic_cast<ScrollView*>(v); sv && sv->scrollsToTop()) {
            found = sv;
            ++count;
        }
        for (const auto& child : v->subviews()) stack.push_back(child.get());
    }
    return count == 1 ? found : nullptr;
}

void ScrollView::scrollRectToVisible(const gfx::Rect& rect, bool animated) {
    if (rect.isNull() || !std::isfinite(rect.x()) || !std::isfinite(rect.y())) return;
    const gfx::Rect visible = bounds();
    gfx::Point offset = contentOffset();
    auto axis = [](double lo, double hi, double extent, double current) {
        if (hi - lo > extent || lo < current) return lo;
        if (hi > current + extent) return hi - extent;
        return current;
    };
    offset.x = axis(rect.minX(), rect.maxX(), visible.width(), offset.x);
    offset.y = axis(rect.minY(), rect.maxY(), visible.height(), offset.y);
    offset = clampedOffset(offset);
    if (offset != contentOffset()) setContentOffset(offset, animated);
}

// --- Indicators --------------------------------------------------------------------------------------------------------

void ScrollView::setShowsVerticalScrollIndicator(bool v) {
    showsVerticalIndicator_ = v;
    updateIndicators();
}

void ScrollView::setShowsHorizontalScrollIndicator(bool v) {
    showsHorizontalIndicator_ = v;
    updateIndicators();
}

void ScrollView::setIndicatorStyle(ScrollViewIndicatorStyle style) {
    indicatorStyle_ = style;
    updateIndicators();
}

void ScrollView::setScrollIndicatorInsets(const gfx::EdgeInsets& insets) {
    indicatorInsets_ = insets;
    updateIndicators();
}

void ScrollView::flashScrollIndicators() {
    showIndicators();
    if (!dragging_ && !isMoving()) scheduleIndicatorHide(kIndicatorHideDelay);
}

bool ScrollView::isShowingVerticalIndicator() const { return verticalIndicator_ && !verticalIndicator_->isHidden(); }

bool ScrollView::isShowingHorizontalIndicator() const { return horizontalIndicator_ && !horizontalIndicator_->isHidden(); }

void ScrollView::showIndicators() {
    indicatorsShown_ = true;
    ++indicatorGeneration_;
    updateIndicators();
}

void ScrollView::scheduleIndicatorHide(double delay) {
    const std::uint64_t generation = ++indicatorGeneration_;
    auto weak = weakSelf<ScrollView>();
    if (weak.expired()) {
        indicatorsShown_ = false;
        updateIndicators();
        return;
    }
    base::DispatchQueue::main().asyncAfter(delay, [weak, generation] {
        auto self = weak.lock();
        if (!self || self->indicatorGeneration_ != generation || self->dragging_ || self->isMoving()) return;
        self->indicatorsShown_ = false;
        self->updateIndicators();
    });
}

void ScrollView::updateIndicators() {
    const bool wantV = indicatorsShown_ && showsVerticalIndicator_ && canScrollVertically();
    const bool wantH = indicatorsShown_ && showsHorizontalIndicator_ && canScrollHorizontally();
    if (!wantV && !wantH && !verticalIndicator_ && !horizontalIndicator_) return;
    auto ensure = [this](LayerPtr& l) {
        if (l) return;
        l = Layer::make();
        l->name = "scroll indicator";
        l->setZPosition(kIndicatorZ);
        l->setCornerRadius(kIndicatorThickness / 2);
        layer()->addSublayer(l);
    };
    const gfx::Color color = indicatorStyle_ == ScrollViewIndicatorStyle::White ? gfx::Color::white(1, 0.5)
                                                                                 : gfx::Color::white(0, 0.35);
    const gfx::Rect b = bounds();
    const gfx::EdgeInsets a = adjustedContentInset();
    const gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    // Places a bar along one axis: returns (start, length) within the visible extent.
    auto place = [](double extent, double insetLo, double insetHi, double content, double offset, double minO, double maxO) {
        const double trackLo = insetLo + kIndicatorMargin;
        const double track = std::max(0.0, extent - insetLo - insetHi - 2 * kIndicatorMargin);
        const double total = std::max(content, 1.0);
        double length = std::max(std::min(kIndicatorMinLength, track), track * std::min(1.0, extent / total));
        double overshoot = 0;
        if (offset < minO) overshoot = minO - offset;
        if (offset > maxO) overshoot = offset - maxO;
        length = std::max(kIndicatorThickness * 2, length - overshoot);
        const double range = maxO - minO;
        const double progress = range > 0 ? clampTo((offset - minO) / range, 0, 1) : 0;
        return std::pair<double, double>{trackLo + (track - length) * progress, length};
    };
    if (wantV) ensure(verticalIndicator_);
    if (verticalIndicator_) {
        verticalIndicator_->setHidden(!wantV);
        if (wantV) {
            auto [start, length] = place(b.height(), a.top + indicatorInsets_.top, a.bottom + indicatorInsets_.bottom,
                                         contentSize_.height + a.top + a.bottom, b.y(), lo.y, hi.y);
            verticalIndicator_->setBackgroundColor(color);
            verticalIndicator_->setFrame({b.x() + b.width() - kIndicatorMargin - kIndicatorThickness - indicatorInsets_.right,
                                          b.y() + start, kIndicatorThickness, length});
        }
    }
    if (wantH) ensure(horizontalIndicator_);
    if (horizontalIndicator_) {
        horizontalIndicator_->setHidden(!wantH);
        if (wantH) {
            auto [start, length] = place(b.width(), a.left + indicatorInsets_.left, a.right + indicatorInsets_.right,
                                         contentSize_.width + a.left + a.right, b.x(), lo.x, hi.x);
            horizontalIndicator_->setBackgroundColor(color);
            horizontalIndicator_->setFrame({b.x() + start,
                                            b.y() + b.height() - kIndicatorMargin - kIndicatorThickness - indicatorInsets_.bottom,
                                            length, kIndicatorThickness});
        }
    }
}

void ScrollView::layoutSubviews() {
    View::layoutSubviews();
    notifyAdjustedInsetChange(lastAdjustedInset_);
    updateIndicators();
}

// --- Zoom ------------------------------------------------------------------------------------------------------------

void ScrollView::setMinimumZoomScale(double s) {
    if (std::isfinite(s) && s > 0) minimumZoomScale_ = s;
}

void ScrollView::setMaximumZoomScale(double s) {
    if (std::isfinite(s) && s > 0) maximumZoomScale_ = s;
}

void ScrollView::setZoomScale(double scale, bool animated) {
    if (!std::isfinite(scale)) return;
    auto d = delegate();
    View* view = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    if (!view) return;
    scale = clampTo(scale, std::min(minimumZoomScale_, maximumZoomScale_), std::max(minimumZoomScale_, maximumZoomScale_));
    const gfx::Size s = bounds().size;
    const gfx::Point offset = contentOffset();
    const double old = zoomScale_ > 0 ? zoomScale_ : 1;
    // The content point under the visible centre, in the zooming view's own units.
    const gfx::Point centre{(offset.x + s.width / 2) / old, (offset.y + s.height / 2) / old};
    zoomToCentre(view, scale, centre, animated);
}

void ScrollView::zoomToRect(const gfx::Rect& rect, bool animated) {
    if (rect.isEmpty() || !std::isfinite(rect.width()) || !std::isfinite(rect.height())) return;
    auto d = delegate();
    View* view = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    if (!view) return;
    const gfx::Size s = bounds().size;
    double scale = std::min(s.width / rect.width(), s.height / rect.height());
    scale = clampTo(scale, std::min(minimumZoomScale_, maximumZoomScale_), std::max(minimumZoomScale_, maximumZoomScale_));
    zoomToCentre(view, scale, rect.center(), animated);
}

void ScrollView::zoomToCentre(View* view, double scale, gfx::Point centre, bool animated) {
    stopScrolling();
    zooming_ = true;
    auto apply = [this, view, scale, centre] {
        zoomScale_ = scale;
        const gfx::Size b = view->bounds().size;
        const gfx::Point anchor = view->layer()->anchorPoint();
        view->setTransform(gfx::AffineTransform::scale(scale, scale));
        view->setCenter({b.width * scale * anchor.x, b.height * scale * anchor.y});
        setContentSize({b.width * scale, b.height * scale});
        const gfx::Size s = bounds().size;
        inMotionStep_ = true;
        setContentOffset(clampedOffset({centre.x * scale - s.width / 2, centre.y * scale - s.height / 2}));
        inMotionStep_ = false;
        if (auto d = delegate()) d->scrollViewDidZoom(*this);
    };
    auto weak = weakSelf<ScrollView>();
    auto done = [weak, view, scale](bool) {
        auto self = weak.lock();
        if (!self) return;
        self->zooming_ = false;
        if (auto d = self->delegate()) d->scrollViewDidEndZooming(*self, view, scale);
    };
    if (animated && !weak.expired()) {
        animate(kScrollAnimationDuration, 0, AnimationOptions::None, apply, done);
    } else {
        apply();
        zooming_ = false;
        if (auto d = delegate()) d->scrollViewDidEndZooming(*this, view, scale);
    }
}

}  // namespace ui
