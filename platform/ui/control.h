#pragma once
// ui::Control: a view that turns touches into control events (touch down, drags, touch up inside or
// outside, cancel, value changed, editing events) and sends them to targets, and that has the
// states normal, highlighted, selected and disabled.
//
// Tracking. The first touch that lands on an enabled control is tracked until it lifts or is
// cancelled; further touches are ignored meanwhile. Touch down highlights the control; while the
// finger moves, the control stays highlighted as long as the touch is "inside", which during
// tracking means within kTrackingSlop points of the bounds (so a finger that wanders a little off a
// small button still counts). Lifting inside sends touch-up-inside, outside touch-up-outside;
// a cancelled touch sends touch-cancel. Each case clears the highlight. Subclasses refine tracking
// through beginTracking / continueTracking / endTracking / cancelTracking.
//
// A disabled control takes no touches: hit testing passes over it (and over its subviews), so the
// touch reaches the views below it and their gesture recognisers. Changing a state calls the
// virtual setter, so subclasses that override setHighlighted, setSelected or setEnabled see every
// change (call the base to store it).
//
// Targets. addTarget(action, events) registers a function called with the control and the touch
// event (nullptr when the events were sent from code) whenever one of the events is sent; it returns
// a token for removal. One sending calls each matching target once, in the order they were added;
// a target added or removed by an action takes effect from the next sending (a removed one is not
// called any more).
//
// Main thread only, as every view.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/flags.h"
#include "platform/ui/view.h"

namespace ui {

// Control events, as bit flags numbered as the platform numbers them.
enum class ControlEvents : std::uint32_t {
    None = 0,
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,       // a touch down whose tap count is above 1 (sent with TouchDown)
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,        // sent with TouchDragInside when the finger comes back inside
    TouchDragExit = 1u << 5,         // sent with TouchDragOutside when the finger leaves
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    PrimaryActionTriggered = 1u << 13,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
    AllTouchEvents = 0x00000FFFu,
    AllEditingEvents = 0x000F0000u,
    AllEvents = 0xFFFFFFFFu,
};

VL_FLAGS(ControlEvents)

// Control states, as bit flags numbered as the platform numbers them. Normal is the absence of the
// others.
enum class ControlState : std::uint32_t {
    Normal = 0,
    Highlighted = 1u << 0,
    Disabled = 1u << 1,
    Selected = 1u << 2,
};

VL_FLAGS(ControlState)

// Where content sits horizontally and vertically inside a control (buttons), numbered as the
// platform numbers them. Leading and trailing are left and right (left-to-right text).
enum class ContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3, Leading = 4, Trailing = 5 };
enum class ContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

class Control : public View {
public:
    using Action = std::function<void(Control& sender, const Event* event)>;
    using TargetToken = std::uint64_t;

    // How far outside the bounds (points, every side) a tracked touch still counts as inside.
    static constexpr double kTrackingSlop = 70;

    Control();
    ~Control() override;

    // --- Targets ----------------------------------------------------------------------------------
    // Calls `action` for each of `events`; returns a token (never 0) for removeTarget. An empty
    // action or no events gives 0 and registers nothing.
    TargetToken addTarget(Action action, ControlEvents events);
    // Stops the target for `events` (all of them by default); once it has no events left it is
    // removed. Unknown tokens are ignored.
    void removeTarget(TargetToken token, ControlEvents events = ControlEvents::AllEvents);
    // Removes every target registered for any of `events` from those events.
    void removeTargets(ControlEvents events = ControlEvents::AllEvents);
    // The union of the events that targets are registered for.
    ControlEvents allControlEvents() const;
    // Sends `events` now, as if they had happened (with no touch event).
    void sendActions(ControlEvents events) { sendActions(events, nullptr); }
    void sendActions(ControlEvents events, const Event* event);

    // --- State ------------------------------------------------------------------------------------
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // The state bits: Highlighted, Disabled and Selected as they are set.
    ControlState state() const;

    // Whether a touch is being tracked, and whether it is inside (with the slop) at its last step.
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    ContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);
    // Leading and trailing resolved to left and right.
    ContentHorizontalAlignment effectiveContentHorizontalAlignment() const;

    // --- Hit testing and touches --------------------------------------------------------------------
    // nullptr while disabled (the touch goes to the views below); otherwise as every view.
    View* hitTest(gfx::Point point, const Event* event) override;

    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;

protected:
    // Tracking hooks. beginTracking returns whether to keep tracking the touch (the default: yes);
    // continueTracking likewise at every move. The touch events are sent whatever they return;
    // returning false only stops the calls to continueTracking and endTracking.
    virtual bool beginTracking(const Touch& touch, const Event* event);
    virtual bool continueTracking(const Touch& touch, const Event* event);
    virtual void endTracking(const Touch* touch, const Event* event);
    virtual void cancelTracking(const Event* event);
    // Events sent together with TouchUpInside (buttons add PrimaryActionTriggered).
    virtual ControlEvents eventsForTouchUpInside() const { return ControlEvents::TouchUpInside; }
    // Whether a point (bounds space) counts as inside while tracking: the bounds grown by the slop.
    virtual bool pointInsideForTracking(gfx::Point point) const;

private:
    struct Target {
        TargetToken token = 0;
        Action action;
        ControlEvents events = ControlEvents::None;
    };
    bool owns(const TouchSet& touches) const;
    void finishTracking();

    std::vector<Target> targets_;
    TargetToken nextToken_ = 1;
    std::weak_ptr<Touch> trackedTouch_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool continueTracking_ = false;
    bool touchInside_ = false;
    ContentHorizontalAlignment horizontalAlignment_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment verticalAlignment_ = ContentVerticalAlignment::Center;
};

}  // namespace ui
