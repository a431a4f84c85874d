#pragma once
// The process-wide animation driver. While any animation runs it ticks on the main queue every
// frame (1/60 s of base::Clock time, and exactly at each animation's end), asks the animated layers
// to be redrawn, and ends animations whose time is up: it removes them from their layers (unless
// they stay on, removedOnCompletion = false) and reports their stop with finished = true. With no
// animation left it stops ticking, so an idle UI schedules nothing.
//
// Because the ticks run on the drivable clock, tests advance time instead of sleeping:
//     base::Clock::setManual(true);
//     ui::animate(0.5, ..., [&](bool) { done = true; });
//     base::Clock::advance(0.5);          // the completion has run at 0.5 s
// or jump to the end at once with ui::Animator::completeAllNow().

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace ui {

class LayerAnimation;

class Animator {
public:
    static Animator& shared();
    static constexpr double frameInterval = 1.0 / 60.0;

    // Test mode, on the main thread: every running animation with an end jumps to it, as if its
    // time had passed: it is removed from its layer (or left showing its end value when it stays)
    // and its stop is reported with finished = true, delegates and completions running before this
    // returns. Animations that those completions start are completed too (chains run through), up
    // to 1000 rounds. Animations that repeat forever keep running. The clock does not move. Stops
    // of removed or replaced animations are reported on the main queue as always (drain it).
    static void completeAllNow();

    // Animations being driven (added to a layer and not yet stopped).
    std::size_t runningCount() const;
    // Whether a frame tick is scheduled.
    bool isTicking() const;

    // --- Animation side (animation.cpp) -----------------------------------------------------
    void track(std::shared_ptr<LayerAnimation> animation);
    void untrack(const LayerAnimation* animation);

private:
    Animator() = default;
    void scheduleTick(double at);
    void tick(std::uint64_t generation);
    // Ends `animation` at its end time: removes it from its layer unless it stays, then reports.
    void finish(const std::shared_ptr<LayerAnimation>& animation);
    std::vector<std::shared_ptr<LayerAnimation>> snapshot() const;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<LayerAnimation>> running_;
    double pendingTickAt_ = std::numeric_limits<double>::infinity();   // clock time of the scheduled tick
    std::uint64_t generation_ = 0;
};

}  // namespace ui
