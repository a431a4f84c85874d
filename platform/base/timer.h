#pragma once
// Timer sources: a handler that fires on a queue at clock times, once or repeatedly. Fires come at
// exact base::Clock times, so with a manual clock each one happens when Clock::advance() passes it.

#include <functional>
#include <memory>

#include "platform/base/dispatch.h"

namespace base {

class TimerSource {
public:
    // Fires `handler` on `queue` `firstDelay` seconds after resume() (0 = at once), then every
    // `interval` seconds (<= 0: only once). Each fire is one handler run; the runs of one timer never
    // overlap. `leeway` is kept for callers that state one; fires are never coalesced or moved. The
    // timer keeps its queue alive.
    TimerSource(DispatchQueue& queue, double interval, double leeway, double firstDelay, std::function<void()> handler);
    // Destroying a timer cancels it.
    ~TimerSource();
    TimerSource(TimerSource&&) noexcept;
    TimerSource& operator=(TimerSource&&) noexcept;
    TimerSource(const TimerSource&) = delete;
    TimerSource& operator=(const TimerSource&) = delete;

    // Starts the timer (a timer is created suspended); later calls do nothing.
    void resume();
    // After cancel() returns the handler is not running and never runs again, even for a fire that
    // was already on its way to the queue: cancel waits for a run in progress on another thread (so
    // never cancel from a thread that the handler waits for). Cancelling from inside the handler
    // lets that run finish. The handler is released once no run needs it.
    void cancel();
    bool isCancelled() const;

    double interval() const;
    double leeway() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace base
