#pragma once
// Work queues: the main queue on the UI loop, global queues by priority on a shared thread pool,
// named serial and concurrent queues, dispatch groups, delayed calls on the drivable clock,
// cancellable delayed performs per target, and once-only initialisation.
//
// Every delayed call and timer is kept by one scheduler that reads base::Clock. With a manual clock
// nothing falls due until Clock::advance() or MainLoop::runUntilIdle() moves time; each item then
// fires at its own clock time, in deadline order.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace base {

enum class QueuePriority { High, Default, Low, Background };

// The CPUs this process may run on (its affinity mask, as taskset or a container sets it), at
// least 1. Thread pools size themselves from this, not from the machine's core count.
int availableCPUCount();

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    using Priority = QueuePriority;

    // The queue of the UI loop; its tasks run on the main thread when the host drains the loop.
    static DispatchQueue& main();
    // The concurrent queue of one priority on the shared thread pool (sized to the CPUs the process may use).
    static DispatchQueue& global(Priority p = Priority::Default);
    // A new queue running one task at a time, in submission order, on the thread pool.
    static std::shared_ptr<DispatchQueue> serial(std::string label);
    // A new named queue running its tasks concurrently on the thread pool.
    static std::shared_ptr<DispatchQueue> concurrent(std::string label);

    // Runs fn on the queue later. A task keeps its queue alive until it has run.
    void async(std::function<void()> fn);
    // Runs fn on the queue and returns when it has run. Runs inline when the calling thread already
    // holds this queue (main from main, a serial queue from its own task) instead of deadlocking.
    // On serial and concurrent queues fn runs on the calling thread, in its turn.
    void sync(const std::function<void()>& fn);
    // Runs fn on the queue once `seconds` of Clock time have passed (at once when <= 0; never when
    // infinite).
    void asyncAfter(double seconds, std::function<void()> fn);

    const std::string& label() const;
    // True while the calling thread runs a task of this queue (for main: on the main thread).
    bool isCurrent() const;
    static bool isMainThread();

    bool isMainQueue() const;

    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    struct Impl;

private:
    explicit DispatchQueue(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The UI loop's side of the main queue. The desktop host and the test harness drive it.
class MainLoop {
public:
    // Runs every main-queue task that is due now, including tasks posted while draining, in FIFO
    // order. Returns the seconds until the next delayed main task or timer, or -1 when there is none.
    // The first thread that calls drain() (or markCurrentThreadAsMain()) becomes the main thread.
    static double drain();
    // Called, from any thread, whenever work is posted to an idle main queue or an earlier main
    // deadline appears, so that the host can wake its event loop and call drain(). Keep it cheap and
    // thread-safe (post an event; never drain from inside it). Called at once when work is pending.
    static void setWakeHandler(std::function<void()> handler);
    static void markCurrentThreadAsMain();
    // For tests, on the main thread: drains, waits for in-flight pool work (which may post back to
    // main), and with a manual clock advances it to the next deadline, until no work remains (true)
    // or maxSeconds of clock time have passed (false).
    static bool runUntilIdle(double maxSeconds);
};

// Waits for a set of tasks. A copy refers to the same group.
class DispatchGroup {
public:
    DispatchGroup();

    void enter();
    // A leave without a matching enter is a programming error: asserted in debug builds, logged and
    // ignored otherwise.
    void leave();
    // Runs fn on the queue inside the group.
    void async(DispatchQueue& queue, std::function<void()> fn);
    // Runs fn on the queue once all work of the group has left (at once when none is in it).
    void notify(DispatchQueue& queue, std::function<void()> fn);
    // Blocks until the group is empty or `timeoutSeconds` of real time have passed (negative or
    // infinite: no limit). Real time, because a manual clock stands still while the caller waits.
    // Returns whether the group is empty.
    bool wait(double timeoutSeconds = -1);

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Delayed calls on the main queue, cancellable per target (and optionally per selector name).
void performAfterDelay(const void* target, std::string selector, double delay, std::function<void()> fn);
void cancelPreviousPerformRequests(const void* target);
void cancelPreviousPerformRequests(const void* target, const std::string& selector);

// Once-only initialisation. Process-wide shared instances are function-local statics, which C++
// initialises once and thread-safely:
//     static WindowManager& sharedInstance() { static auto* m = new WindowManager(); return *m; }
// (allocated and never destroyed, so that pool threads never meet a destroyed instance at exit).
template <class F>
void once(std::once_flag& flag, F&& fn) {
    std::call_once(flag, std::forward<F>(fn));
}

// Marks a stretch in which a pool thread blocks (waiting on a group, a semaphore, a synchronous
// fetch), so that the pool starts another thread and queued work still progresses. The layer's own
// blocking waits use it already.
class ScopedBlockingCall {
public:
    ScopedBlockingCall();
    ~ScopedBlockingCall();
    ScopedBlockingCall(const ScopedBlockingCall&) = delete;
    ScopedBlockingCall& operator=(const ScopedBlockingCall&) = delete;

private:
    bool active_;
};

namespace testing {
// Drops every task waiting on the main queue, every delayed call and timer deadline not yet due,
// and every pending delayed perform, so that one test's leftovers never fire in the next. Work
// already running on a queue finishes; timers stay armed in their owners but never fire again.
void discardPendingWork();
}  // namespace testing

namespace detail {
// The scheduler shared by delayed calls, timers and the clock; not for callers.
std::uint64_t reserveScheduleId();
// Calls `release` (on some thread, never under a lock) when the clock reaches `deadline`; ids order
// items with equal deadlines. `onMain` items count for MainLoop::drain()'s next deadline.
void schedule(std::uint64_t id, double deadline, bool onMain, std::function<void()> release);
void unschedule(std::uint64_t id);
void advanceManualClock(double target);
void clockModeChanged();
}  // namespace detail

}  // namespace base
