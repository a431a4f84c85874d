#include "platform/base/timer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/base/clock.h"

namespace base {

namespace {
constexpr double kMinimumInterval = 1e-6;
}

struct TimerSource::State : std::enable_shared_from_this<TimerSource::State> {
    std::shared_ptr<DispatchQueue> queue;
    double interval = 0;
    double leeway = 0;
    double firstDelay = 0;

    std::mutex m;  // started, pendingId
    bool started = false;
    std::uint64_t pendingId = 0;
    std::atomic<bool> cancelled{false};

    // Held while the handler runs, so that cancel() can wait for a run in progress.
    std::mutex runMutex;
    std::function<void()> handler;  // guarded by runMutex
    std::atomic<std::thread::id> runningThread{};

    void arm(double deadline) {
        const auto id = detail::reserveScheduleId();
        {
            std::lock_guard lock(m);
            if (cancelled.load()) return;
            pendingId = id;
        }
        detail::schedule(id, deadline, queue->isMainQueue(), [weak = weak_from_this(), deadline] {
            if (auto self = weak.lock()) self->due(deadline);
        });
        if (cancelled.load()) detail::unschedule(id);  // cancelled while it was being scheduled
    }

    void due(double deadline) {
        if (cancelled.load()) return;
        queue->async([self = shared_from_this()] { self->fire(); });
        if (interval <= 0) return;
        double next = deadline + interval;
        const double now = Clock::now();
        if (next <= now) next = deadline + (std::floor((now - deadline) / interval) + 1) * interval;  // fell behind: skip missed periods
        if (next <= deadline) next = std::nextafter(deadline, INFINITY);
        arm(next);
    }

    void fire() {
        const auto me = std::this_thread::get_id();
        if (runningThread.load() == me) {
            // Re-entered from its own handler (the handler drained the queue it runs on).
            if (!cancelled.load() && handler) handler();
            return;
        }
        std::function<void()> released;
        {
            std::lock_guard run(runMutex);
            if (cancelled.load() || !handler) return;
            runningThread.store(me);
            handler();
            runningThread.store(std::thread::id{});
            if (cancelled.load()) {  // cancelled from inside the handler: release it outside the lock
                released = std::move(handler);
                handler = nullptr;
            }
        }
    }

    void cancel() {
        cancelled.store(true);
        std::uint64_t id;
        {
            std::lock_guard lock(m);
            id = std::exchange(pendingId, 0);
        }
        if (id) detail::unschedule(id);
        if (runningThread.load() == std::this_thread::get_id()) return;  // from its own handler
        std::function<void()> released;
        {
            ScopedBlockingCall blocking;
            std::lock_guard run(runMutex);  // waits for a run in progress
            released = std::move(handler);
            handler = nullptr;
        }
    }
};

TimerSource::TimerSource(DispatchQueue& queue, double interval, double leeway, double firstDelay,
                         std::function<void()> handler)
    : state_(std::make_shared<State>()) {
    state_->queue = queue.shared_from_this();
    state_->interval = interval > 0 ? std::max(interval, kMinimumInterval) : 0;
    state_->leeway = leeway > 0 ? leeway : 0;
    state_->firstDelay = firstDelay;
    state_->handler = std::move(handler);
}

TimerSource::~TimerSource() {
    if (state_) state_->cancel();
}

TimerSource::TimerSource(TimerSource&&) noexcept = default;

TimerSource& TimerSource::operator=(TimerSource&& other) noexcept {
    if (this != &other) {
        if (state_) state_->cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void TimerSource::resume() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->m);
        if (state_->started || state_->cancelled.load()) return;
        state_->started = true;
    }
    const double delay = state_->firstDelay;
    if (std::isinf(delay) && delay > 0) return;  // never
    state_->arm(Clock::now() + (delay > 0 ? delay : 0.0));
}

void TimerSource::cancel() {
    if (state_) state_->cancel();
}

bool TimerSource::isCancelled() const { return !state_ || state_->cancelled.load(); }

double TimerSource::interval() const { return state_ ? state_->interval : 0; }
double TimerSource::leeway() const { return state_ ? state_->leeway : 0; }

}  // namespace base
