#pragma once
// The clock that the UI loop, timers and delayed calls read. In normal running it follows the
// system's monotonic clock; tests switch it to manual and advance it by hand, so animations,
// toasts and countdowns are testable without sleeping.

#include <functional>

namespace base {

class Clock {
public:
    // Seconds on the monotonic time line that queues, timers and animations use.
    static double now();
    // Seconds since the reference date 2001-01-01 00:00:00 UTC (wall-clock time). In manual mode it
    // moves together with now().
    static double wallNow();

    // Manual mode: time stands still until advanced. `wallStart` is the wall time (seconds since the
    // reference date) the manual clock shows at the moment it is switched on.
    static void setManual(bool manual);
    static void setManual(bool manual, double wallStart);
    static bool isManual();
    // Moves the manual clock forward by `seconds` (no effect in normal mode) and wakes every waiting
    // scheduler so that timers and delayed calls that fall due run at their own times, in order.
    // The clock stops at each deadline on the way: work for other queues is submitted to them then,
    // and, when called on the main thread, the main queue is drained at each stop (off the main
    // thread, due main work waits for the next MainLoop::drain()).
    static void advance(double seconds);
    // Sets the wall time shown by the manual clock (does not move now()).
    static void setWallNow(double sinceReferenceDate);
};

namespace detail {
// Between the clock and the scheduler behind delayed calls and timers (dispatch.cpp); not for
// callers. Moves the manual time forward to `t` (never backwards).
void setManualTime(double t);
}  // namespace detail

}  // namespace base
