#pragma once
// Touches and the events that carry them.
//
// A Touch is one finger on the screen, from the moment it lands until it lifts or is cancelled. The
// touch delivery (the window and the gesture recognisers) creates and updates touches; views read
// them in their touch handlers. A touch keeps its location in the coordinates of the root view it
// landed in (the window), so it can be read in any view's own space, transforms included, with
// locationInView().
//
// An Event groups the touches of one delivery step.

#include <memory>
#include <vector>

#include "platform/gfx/geometry.h"

namespace ui {

class View;
class Touch;

using TouchPtr = std::shared_ptr<Touch>;
using TouchSet = std::vector<TouchPtr>;

// The phases of a touch, numbered as the platform numbers them. Cancelled is its own phase: a touch
// taken over by a recogniser or a scroll, or lost by the system, ends as Cancelled, never as Ended.
enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

class Touch {
public:
    Touch() = default;

    TouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }   // base::Clock::now() of the last change
    int tapCount() const { return tapCount_; }        // 1 for a single tap, 2 for the second of a double tap
    // The view the touch landed on (the hit-test result when it began); nullptr once that view is gone.
    View* view() const;
    // The root view (the window) whose coordinates the locations are kept in; nullptr once it is gone.
    View* window() const;

    // The location in `view`'s own coordinates (its bounds space, through every transform on the
    // way); nullptr gives the window's coordinates.
    gfx::Point locationInView(const View* view) const;
    gfx::Point previousLocationInView(const View* view) const;

    // --- For the touch delivery --------------------------------------------------------------------
    void setPhase(TouchPhase phase) { phase_ = phase; }
    void setTimestamp(double t) { timestamp_ = t; }
    void setTapCount(int n) { tapCount_ = n; }
    void setView(const std::shared_ptr<View>& view) { view_ = view; }
    void setWindow(const std::shared_ptr<View>& window) { window_ = window; }
    // Moves the touch to `location` (window coordinates); the old location becomes the previous one.
    void moveTo(gfx::Point location) {
        previous_ = location_;
        location_ = location;
    }
    // Places the touch without a previous step (when it begins).
    void setLocation(gfx::Point location) { previous_ = location_ = location; }
    gfx::Point windowLocation() const { return location_; }
    gfx::Point previousWindowLocation() const { return previous_; }

private:
    gfx::Point convert(gfx::Point p, const View* target) const;

    TouchPhase phase_ = TouchPhase::Began;
    double timestamp_ = 0;
    int tapCount_ = 1;
    std::weak_ptr<View> view_;
    std::weak_ptr<View> window_;
    gfx::Point location_;
    gfx::Point previous_;
};

class Event {
public:
    enum class Type { Touches = 0, Motion = 1, RemoteControl = 2, Presses = 3 };

    Event() = default;
    Event(Type type, double timestamp, TouchSet touches)
        : type_(type), timestamp_(timestamp), touches_(std::move(touches)) {}

    Type type() const { return type_; }
    double timestamp() const { return timestamp_; }
    // Every touch on the screen at this step, whichever view it belongs to.
    const TouchSet& allTouches() const { return touches_; }
    // The touches that landed on `view` (by their hit view).
    TouchSet touchesForView(const View* view) const;

    void setTimestamp(double t) { timestamp_ = t; }
    void setTouches(TouchSet touches) { touches_ = std::move(touches); }

private:
    Type type_ = Type::Touches;
    double timestamp_ = 0;
    TouchSet touches_;
};

}  // namespace ui
