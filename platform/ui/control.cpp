#include "platform/ui/control.h"

#include <algorithm>

namespace ui {

Control::Control() = default;
Control::~Control() = default;

// --- Targets -----------------------------------------------------------------------------------------

Control::TargetToken Control::addTarget(Action action, ControlEvents events) {
    if (!action || !any(events)) return 0;
    const TargetToken token = nextToken_++;
    targets_.push_back(Target{token, std::move(action), events});
    return token;
}

void Control::removeTarget(TargetToken token, ControlEvents events) {
    for (auto it = targets_.begin(); it != targets_.end(); ++it) {
        if (it->token != token) continue;
        it->events = it->events & ~events;
        if (!any(it->events)) targets_.erase(it);
        return;
    }
}

void Control::removeTargets(ControlEvents events) {
    for (auto& t : targets_) t.events = t.events & ~events;
    std::erase_if(targets_, [](const Target& t) { return !any(t.events); });
}

ControlEvents Control::allControlEvents() const {
    ControlEvents all = ControlEvents::None;
    for (const auto& t : targets_) all |= t.events;
    return all;
}

void Control::sendActions(ControlEvents events, const Event* event) {
    if (!any(events) || targets_.empty()) return;
    // Keep the control alive while actions run (an action may remove it from its superview).
    ViewPtr keep = sharedSelf();
    std::vector<std::pair<TargetToken, Action>> due;
    for (const auto& t : targets_) {
        if (any(t.events & events)) due.emplace_back(t.token, t.action);
    }
    for (auto& [token, action] : due) {
        // An earlier action may have removed this target (or stopped it for these events).
        const bool stillWanted = std::any_of(targets_.begin(), targets_.end(), [&](const Target& t) {
            return t.token == token && any(t.events & events);
        });
        if (stillWanted) action(*this, event);
    }
}

// --- State -------------------------------------------------------------------------------------------

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!enabled && highlighted_) setHighlighted(false);
    setNeedsDisplay();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

ControlState Control::state() const {
    ControlState s = ControlState::Normal;
    if (highlighted_) s = s | ControlState::Highlighted;
    if (!enabled_) s = s | ControlState::Disabled;
    if (selected_) s = s | ControlState::Selected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment a) {
    if (horizontalAlignment_ == a) return;
    horizontalAlignment_ = a;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment a) {
    if (verticalAlignment_ == a) return;
    verticalAlignment_ = a;
    setNeedsLayout();
}

ContentHorizontalAlignment Control::effectiveContentHorizontalAlignment() const {
    switch (horizontalAlignment_) {
        case ContentHorizontalAlignment::Leading: return ContentHorizontalAlignment::Left;
        case ContentHorizontalAlignment::Trailing: return ContentHorizontalAlignment::Right;
        default: return horizontalAlignment_;
    }
}

// --- Hit testing and tracking ---------------------------------------------------------------------------

View* Control::hitTest(gfx::Point point, const Event* event) {
    if (!enabled_) return nullptr;
    return View::hitTest(point, event);
}

bool Control::pointInsideForTracking(gfx::Point point) const {
    const gfx::Rect b = bounds();
    return gfx::Rect(b.x() - kTrackingSlop, b.y() - kTrackingSlop, b.width() + 2 * kTrackingSlop,
                     b.height() + 2 * kTrackingSlop)
        .contains(point);
}

bool Control::beginTracking(const Touch&, const Event*) { return true; }
bool Control::continueTracking(const Touch&, const Event*) { return true; }
void Control::endTracking(const Touch*, const Event*) {}
void Control::cancelTracking(const Event*) {}

bool Control::owns(const TouchSet& touches) const {
    auto tracked = trackedTouch_.lock();
    if (!tracking_ || !tracked) return false;
    return std::find(touches.begin(), touches.end(), tracked) != touches.end();
}

void Control::finishTracking() {
    tracking_ = false;
    continueTracking_ = false;
    trackedTouch_.reset();
    if (highlighted_) setHighlighted(false);
}

void Control::touchesBegan(const TouchSet& touches, const Event* event) {
    if (tracking_ || touches.empty() || !enabled_) return;
    const TouchPtr& touch = touches.front();
    ViewPtr keep = sharedSelf();
    trackedTouch_ = touch;
    tracking_ = true;
    touchInside_ = true;
    continueTracking_ = beginTracking(*touch, event);
    if (!highlighted_) setHighlighted(true);
    ControlEvents events = ControlEvents::TouchDown;
    if (touch->tapCount() > 1) events |= ControlEvents::TouchDownRepeat;
    sendActions(events, event);
}

void Control::touchesMoved(const TouchSet& touches, const Event* event) {
    if (!owns(touches)) return;
    ViewPtr keep = sharedSelf();
    const TouchPtr touch = trackedTouch_.lock();
    const bool wasInside = touchInside_;
    touchInside_ = pointInsideForTracking(touch->locationInView(this));
    if (enabled_ && highlighted_ != touchInside_) setHighlighted(touchInside_);
    if (continueTracking_) continueTracking_ = continueTracking(*touch, event);
    ControlEvents events = touchInside_ ? ControlEvents::TouchDragInside : ControlEvents::TouchDragOutside;
    if (touchInside_ && !wasInside) events |= ControlEvents::TouchDragEnter;
    if (!touchInside_ && wasInside) events |= ControlEvents::TouchDragExit;
    sendActions(events, event);
}

void Control::touchesEnded(const TouchSet& touches, const Event* event) {
    if (!owns(touches)) return;
    ViewPtr keep = sharedSelf();
    const TouchPtr touch = trackedTouch_.lock();
    touchInside_ = pointInsideForTracking(touch->locationInView(this));
    const bool keepTracking = continueTracking_;
    finishTracking();
    if (keepTracking) endTracking(touch.get(), event);
    // A control disabled while the finger was down sends no touch-up.
    if (!enabled_) return;
    sendActions(touchInside_ ? eventsForTouchUpInside() : ControlEvents::TouchUpOutside, event);
}

void Control::touchesCancelled(const TouchSet& touches, const Event* event) {
    if (!owns(touches)) return;
    ViewPtr keep = sharedSelf();
    finishTracking();
    cancelTracking(event);
    sendActions(ControlEvents::TouchCancel, event);
}

}  // namespace ui
