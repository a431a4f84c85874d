#pragma once
// WallpaperClock: the live lock-screen clock of the wallpaper screens (the hub and both editors).
//
// Each screen owns one. start() makes the screen's private concurrent queue "MyQueue" and a timer
// source on it that fires at once and then every 5 seconds with no leeway. A firing does nothing on
// that queue but hand the tick to the main queue, where it runs only while the owner still exists
// (the clock holds it weakly). stop() cancels the source; destroying the clock stops it, so a
// screen that owns its clock stops its timer when it is released.
//
// The texts: clockTimeText is the local 24-hour "HH:mm" (characters 11 to 15 of the UTC form of
// the date moved by the local offset), clockDayText the date line under it.
//
// placeClockLabels lays both labels out the way the lock screen shows them: each sized to fit
// `limit`, the date line centred horizontally with its centre at `dayTop` + half its height, the
// time directly below it.

#include <functional>
#include <memory>
#include <string>

#include "platform/base/dispatch.h"
#include "platform/base/timer.h"
#include "platform/base/value.h"
#include "platform/gfx/geometry.h"

namespace ui {
class Label;
}

namespace vl {

// The clock's local "HH:mm" for `now` (24-hour, two digits each).
std::string clockTimeText(base::Date now);
// The date line under the clock: PublicFunction::localTimeStringWithTime.
std::string clockDayText(base::Date now);

// Sizes both labels to their fitting sizes within `limit` and centres them horizontally in a
// container `width` wide: the day label's top at `dayTop`, the time label's top at its bottom.
void placeClockLabels(ui::Label& timeLabel, ui::Label& dayLabel, double width, gfx::Size limit, double dayTop);

class WallpaperClock {
public:
    static constexpr double kInterval = 5;
    static constexpr const char* kQueueLabel = "MyQueue";

    WallpaperClock() = default;
    ~WallpaperClock() { stop(); }
    WallpaperClock(const WallpaperClock&) = delete;
    WallpaperClock& operator=(const WallpaperClock&) = delete;

    // Starts ticking for `owner`: `tick` runs on the main queue with the owner, once at once and
    // then every 5 seconds, for as long as the owner exists and the clock has not been stopped. A
    // second start replaces the first timer.
    template <class T>
    void start(const std::weak_ptr<T>& owner, std::function<void(T&)> tick) {
        startTicking([owner, tick = std::move(tick)] {
            if (auto self = owner.lock()) tick(*self);
        });
    }
    // Cancels the timer source and drops it (and the queue); later firings never run.
    void stop();

    bool running() const { return timer_ != nullptr; }
    const std::shared_ptr<base::DispatchQueue>& queue() const { return queue_; }
    const base::TimerSource* timer() const { return timer_.get(); }
    // Main-queue ticks delivered so far.
    long ticks() const { return *ticks_; }

private:
    void startTicking(std::function<void()> onMain);

    std::shared_ptr<base::DispatchQueue> queue_;
    std::unique_ptr<base::TimerSource> timer_;
    std::shared_ptr<long> ticks_ = std::make_shared<long>(0);
    std::shared_ptr<bool> live_;  // the current timer's token; its ticks run only while it exists
};

}  // namespace vl
