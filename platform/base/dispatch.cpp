/*
 * Runs closures on the main thread, on a shared thread pool or on serial queues, at once or after
 * a delay. A submitted task goes either to the main ready list or to the pool; a serial queue
 * keeps its own list and borrows one pool thread at a time to drain it. Delayed work waits in one
 * scheduler ordered by deadline, and when due it is submitted to its queue like any other task.
 * Tasks posted to main wait until the main thread drains them, so the host has to keep coming back
 * to MainLoop. Groups and delayed performs are bookkeeping on top of these paths.
 */
#include "platform/base/dispatch.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/clock.h"

namespace base {

int availableCPUCount() {
    // Read once: the mask rarely changes during a run, and pools are sized at their start anyway.
    static const int count = [] {
        // The affinity mask counts the CPUs this process may run on, not those of the machine: a
        // process pinned to 4 of 16 cores gets 4, and the pool is sized to match.
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0) {
            const int n = CPU_COUNT(&set);
            if (n > 0) return n;
        }
        // Reached when the mask cannot be read, for example when the kernel's mask is larger than
        // cpu_set_t. hardware_concurrency may return 0 for "unknown", hence the floor of 1.
        return std::max(1, int(std::thread::hardware_concurrency()));
    }();
    return count;
}

namespace {

void logWarning(const char* message) { std::fprintf(stderr, "vistaloom: %s\n", message); }

// Singletons of this file are allocated once and never destroyed: pool threads may still run while
// the process exits, and must never meet a destroyed queue or scheduler.
template <class T>
T& leaked() {
    static T* instance = new T();
    return *instance;
}

// Deadlines are sums of doubles ((t + 5) + 5 need not equal t + 10): one this close past a target
// time counts as due at it.
constexpr double kDeadlineSlack = 1e-9;

// A real-time wait of `seconds`, capped so that the duration conversion cannot overflow.
std::chrono::steady_clock::duration realDuration(double seconds) {
    // Negative waits become 0, so callers may pass a deadline that has already gone by. Longer
    // waits than an hour end early, which suits callers that loop and look at the clock again.
    seconds = std::clamp(seconds, 0.0, 3600.0);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// ---------------------------------------------------------------------------------------------
// The main thread. Until a thread drains the main loop or marks itself, the thread that ran the
// static initialisers (the process's first thread) counts as main.

std::atomic<std::thread::id> gMainThread{};
std::atomic<bool> gMainClaimed{false};
[[maybe_unused]] const bool gMainCaptured = [] {
    gMainThread.store(std::this_thread::get_id());
    return true;
}();

// The exchange lets one caller win. Once main is claimed, a drain from another thread leaves
// gMainThread alone and is then turned away by the isMainThread check.
void claimMainIfUnclaimed() {
    bool expected = false;
    if (gMainClaimed.compare_exchange_strong(expected, true)) gMainThread.store(std::this_thread::get_id());
}

// ---------------------------------------------------------------------------------------------
// Progress signals for MainLoop::runUntilIdle, which waits for pool work and posts to main.

struct Activity {
    // Guards no data. It exists so that notify() cannot slip in between a waiter's predicate check
    // and its sleep.
    std::mutex m;
    std::condition_variable cv;
    std::atomic<int> waiters{0};

    // Callers change the state first and notify afterwards, while waiters register first and check
    // the state afterwards. If waiters reads 0 here, a waiter arriving later will therefore see
    // the change by itself, and the usual case costs one atomic load. Taking and dropping the lock
    // waits out a waiter that has checked its predicate but is not yet asleep.
    void notify() {
        if (waiters.load() == 0) return;
        { std::lock_guard lock(m); }
        cv.notify_all();
    }
};

Activity& activity() { return leaked<Activity>(); }

// ---------------------------------------------------------------------------------------------
// Which queues the calling thread is running (innermost first).

struct Frame {
    const DispatchQueue* queue;
    Frame* prev;
};

thread_local Frame* tFrames = nullptr;

// Pushes a frame that lives on the stack of the running task and pops it on scope exit. tFrames
// points into this object, so it must not be copied, and scopes must end in reverse order of their
// start.
struct FrameScope {
    Frame frame;
    explicit FrameScope(const DispatchQueue* q) : frame{q, tFrames} { tFrames = &frame; }
    ~FrameScope() { tFrames = frame.prev; }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;
};

// Searches the whole chain, not just the innermost frame. If a task on A calls B.sync and that
// closure calls A.sync, the thread still holds A two frames up and must run inline, since waiting
// for A would mean waiting for itself.
bool threadHolds(const DispatchQueue* q) {
    for (const Frame* f = tFrames; f; f = f->prev)
        if (f->queue == q) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// The shared thread pool behind global, serial and concurrent queues. It keeps as many runnable
// threads as the process has CPUs (at least two), and starts more while pool threads block (ScopedBlockingCall).

thread_local bool tPoolWorker = false;
thread_local int tBlockingDepth = 0;

class Pool {
public:
    Pool() {
        target_ = std::max(2, availableCPUCount());
        // Caps the growth caused by blocked threads: 8 CPUs give max(64, 32) = 64, and 32 CPUs
        // give 128.
        maxThreads_ = std::max(64, 4 * target_);
    }

    void submit(QueuePriority priority, std::function<void()> task) {
        std::lock_guard lock(m_);
        queues_[std::size_t(priority)].push_back(std::move(task));
        ++queued_;
        // Counted before the lock is released, so no worker can finish the task and decrement
        // first. The count covers a task from submission until its captures are gone.
        outstanding_.fetch_add(1);
        maybeSpawnLocked();
        cv_.notify_one();
    }

    // Marks one worker as blocked, so a replacement may start at once. With a target of 2 and two
    // threads, one of them blocking leaves 2 - 1 = 1 runnable, so a queued task that no idle
    // thread can take starts a third.
    void blockingBegin() {
        std::lock_guard lock(m_);
        ++blocked_;
        maybeSpawnLocked();
    }

    // Stops no thread itself. The pool may now have more runnable threads than its target, and
    // workers shed the surplus when they finish a task or time out while idle.
    void blockingEnd() {
        std::lock_guard lock(m_);
        --blocked_;
    }

    // Tasks queued or running.
    std::int64_t outstanding() const { return outstanding_.load(); }

private:
    // Needs m_ held. Idle threads are set against queued tasks, because a notified thread still
    // counts as idle until it wakes: with one idle thread, a first task starts nothing (1 > 1 is
    // false), while a second one queued before that thread wakes does (2 > 1).
    void maybeSpawnLocked() {
        if (queued_ > std::size_t(idle_) && threads_ - blocked_ < target_ && threads_ < maxThreads_) {
            try {
                std::thread([this] { workerLoop(); }).detach();
                // Counted only once the thread exists, so a failed start leaves the number right.
                // The new worker needs m_ before it reads any counter, so it cannot see the old
                // value.
                ++threads_;
            } catch (const std::system_error&) {
                logWarning("could not start a pool thread; queued work waits for a running one");
            }
        }
    }

    void workerLoop() {
        tPoolWorker = true;
        pthread_setname_np(pthread_self(), "vl-pool");
        std::unique_lock lock(m_);
        for (;;) {
            while (queued_ == 0) {
                ++idle_;
                // Surplus threads wait 5 seconds at most, so that a burst of blocking calls does
                // not leave its replacements behind for good. Threads within the target wait
                // without a limit.
                const bool surplus = threads_ - blocked_ > target_;
                const bool woke = surplus ? cv_.wait_for(lock, std::chrono::seconds(5)) == std::cv_status::no_timeout
                                          : (cv_.wait(lock), true);
                --idle_;
                // Everything is checked again after the timeout: a task may have arrived, or
                // another thread may have blocked or left, while this one was getting the lock
                // back.
                if (!woke && queued_ == 0 && threads_ - blocked_ > target_) {
                    --threads_;
                    return;
                }
            }
            std::function<void()> task;
            // Takes the oldest task of the highest non-empty priority. queued_ is above 0 here and
            // equals the sum of the four sizes, so one is always found.
            for (auto& q : queues_) {
                if (!q.empty()) {
                    task = std::move(q.front());
                    q.pop_front();
                    break;
                }
            }
            --queued_;
            lock.unlock();
            task();
            // A capture's destructor may submit more work. Running it before the decrement keeps
            // outstanding() from touching 0 in between, which would let runUntilIdle stop waiting
            // too early.
            task = nullptr;  // its captures go before the task counts as done
            outstanding_.fetch_sub(1);
            activity().notify();
            lock.lock();
            if (threads_ - blocked_ > target_) {
                --threads_;
                return;
            }
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queues_[4];  // by QueuePriority, highest first
    std::size_t queued_ = 0;
    int threads_ = 0;
    int idle_ = 0;
    int blocked_ = 0;
    int target_ = 2;
    int maxThreads_ = 64;
    std::atomic<std::int64_t> outstanding_{0};
};

Pool& pool() { return leaked<Pool>(); }

// ---------------------------------------------------------------------------------------------
// The main queue's ready tasks and the host's wake handler.

struct MainState {
    std::mutex m;
    std::deque<std::function<void()>> ready;
    std::mutex wakeMutex;
    // Shared, so that a handler replaced by another thread stays alive while a call to it is
    // running.
    std::shared_ptr<const std::function<void()>> wake;
};

MainState& mainState() { return leaked<MainState>(); }

// The handler is copied under its lock and called outside it, so it may itself post to main or
// install another handler without deadlocking.
void callWake() {
    auto& s = mainState();
    std::shared_ptr<const std::function<void()>> wake;
    {
        std::lock_guard lock(s.wakeMutex);
        wake = s.wake;
    }
    if (wake && *wake) (*wake)();
}

void postMain(std::function<void()> fn) {
    auto& s = mainState();
    bool wasEmpty;
    {
        std::lock_guard lock(s.m);
        wasEmpty = s.ready.empty();
        s.ready.push_back(std::move(fn));
    }
    // Only the step from empty to non-empty wakes the host. Later posts need no wake, because a
    // drain goes on popping until the list is empty.
    if (wasEmpty) callWake();
    activity().notify();
}

// Returns an empty function when nothing is ready. The task leaves the list before it runs, so a
// task that drains again continues with the next one instead of repeating itself.
std::function<void()> popMain() {
    auto& s = mainState();
    std::lock_guard lock(s.m);
    if (s.ready.empty()) return {};
    auto fn = std::move(s.ready.front());
    s.ready.pop_front();
    return fn;
}

bool mainHasReady() {
    auto& s = mainState();
    std::lock_guard lock(s.m);
    return !s.ready.empty();
}

// ---------------------------------------------------------------------------------------------
// The scheduler: every delayed call and timer deadline, in (deadline, id) order. With the real clock
// its thread releases items as they fall due; with a manual clock advance() steps through them.

thread_local bool tInRelease = false;

class Scheduler {
public:
    using Key = std::pair<double, std::uint64_t>;

    // Ids are handed out apart from scheduling so that a caller can record its id before the item
    // can fire. They also break ties: items with equal deadlines leave in the order their ids were
    // reserved.
    std::uint64_t reserve() { return nextId_.fetch_add(1); }

    void schedule(std::uint64_t id, double deadline, bool onMain, std::function<void()> release) {
        bool wakeMain = false;
        {
            std::lock_guard lock(m_);
            auto& items = onMain ? main_ : other_;
            // The host sleeps for the time that drain last returned. A main item that becomes the
            // new earliest makes that time too long, so the host has to be woken to ask again.
            if (onMain) wakeMain = main_.empty() || deadline < main_.begin()->first.first;
            items.emplace(Key{deadline, id}, std::move(release));
            index_[id] = {deadline, onMain};
            if (!threadStarted_) {
                threadStarted_ = true;
                std::thread([this] { threadLoop(); }).detach();
            }
        }
        cv_.notify_all();
        if (wakeMain) callWake();
        // Already due (a timer that fires at once): release on the caller's thread, so that what it
        // submits is in its queue when the caller goes on.
        const double now = Clock::now();
        // Inside a release this thread already owns releaseMutex_, and a nested releaseDue would
        // do nothing, so the new item is left in the map for a later pass.
        if (deadline <= now && !tInRelease) releaseDue(now);
    }

    // Does nothing when the id is unknown or the item was already released. It cannot call back
    // what a release has submitted, so callers that need this keep a flag of their own, as delayed
    // performs do.
    void unschedule(std::uint64_t id) {
        std::lock_guard lock(m_);
        auto it = index_.find(id);
        if (it == index_.end()) return;
        (it->second.second ? main_ : other_).erase(Key{it->second.first, id});
        index_.erase(it);
    }

    std::optional<double> earliest(bool mainOnly) {
        std::lock_guard lock(m_);
        return earliestLocked(mainOnly);
    }

    // Releases every item due by `upTo`, one releaser at a time so that items leave in order.
    void releaseDue(double upTo) {
        if (tInRelease) return;  // the outer release loop picks up what was added
        // Lock order is releaseMutex_ first, then m_. The releaser itself runs without m_, so it
        // may schedule or unschedule other items.
        std::lock_guard releaseLock(releaseMutex_);
        tInRelease = true;
        for (;;) {
            std::function<void()> release;
            {
                std::lock_guard lock(m_);
                std::map<Key, std::function<void()>>* from = nullptr;
                if (!main_.empty() && main_.begin()->first.first <= upTo) from = &main_;
                // Merges the two maps by comparing full keys. With main at (5, id 7) and other at
                // (5, id 3), the other item goes first.
                if (!other_.empty() && other_.begin()->first.first <= upTo &&
                    (!from || other_.begin()->first < main_.begin()->first))
                    from = &other_;
                if (!from) break;
                auto node = from->extract(from->begin());
                index_.erase(node.key().second);
                release = std::move(node.mapped());
            }
            release();
        }
        tInRelease = false;
    }

    // The scheduler thread reads the clock mode while holding m_. Passing through the lock means
    // it is either already waiting, and gets the notification, or has yet to read the mode, and
    // sees the new one.
    void modeChanged() {
        { std::lock_guard lock(m_); }
        cv_.notify_all();
    }

    // Forgets every scheduled item; the releasers are destroyed outside the lock.
    void discardAll() {
        // Captures may run code on destruction that calls back into the scheduler, and m_ is not
        // recursive.
        std::map<Key, std::function<void()>> main, other;
        {
            std::lock_guard lock(m_);
            main.swap(main_);
            other.swap(other_);
            index_.clear();
        }
        cv_.notify_all();
    }

private:
    // Needs m_ held. With mainOnly the result ignores deadlines of other queues, which do not
    // concern the host's sleep.
    std::optional<double> earliestLocked(bool mainOnly) const {
        std::optional<double> e;
        if (!main_.empty()) e = main_.begin()->first.first;
        if (!mainOnly && !other_.empty() && (!e || other_.begin()->first.first < *e)) e = other_.begin()->first.first;
        return e;
    }

    void threadLoop() {
        pthread_setname_np(pthread_self(), "vl-scheduler");
        std::unique_lock lock(m_);
        for (;;) {
            if (Clock::isManual()) {
                // With a manual clock this thread releases nothing; time moves only through
                // advances, which release items themselves. modeChanged ends this wait.
                cv_.wait(lock);
                continue;
            }
            auto next = earliestLocked(false);
            if (!next) {
                cv_.wait(lock);
                continue;
            }
            const double now = Clock::now();
            if (*next > now) {
                // Ends early when an item is added. A deadline two hours away takes several
                // passes, since one wait lasts an hour at most and the loop then compares again.
                cv_.wait_for(lock, realDuration(*next - now));
                continue;
            }
            // releaseDue takes m_ itself, so calling it with the lock held would deadlock.
            lock.unlock();
            releaseDue(Clock::now());
            lock.lock();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::map<Key, std::function<void()>> main_;
    std::map<Key, std::function<void()>> other_;
    std::unordered_map<std::uint64_t, std::pair<double, bool>> index_;
    std::atomic<std::uint64_t> nextId_{1};
    std::mutex releaseMutex_;
    bool threadStarted_ = false;
};

Scheduler& scheduler() { return leaked<Scheduler>(); }

// Turns a delay into a deadline; nullopt for an infinite delay (never).
std::optional<double> deadlineAfter(double seconds) {
    if (std::isinf(seconds) && seconds > 0) return std::nullopt;
    return Clock::now() + (seconds > 0 ? seconds : 0.0);  // NaN and negatives: now
}

// ---------------------------------------------------------------------------------------------
// Delayed performs per target.

struct PerformRequest {
    std::string selector;
    std::uint64_t id;
    std::shared_ptr<std::atomic<bool>> done;  // ran or cancelled
};

struct PerformRegistry {
    std::mutex m;
    // The target pointer serves as a key and is not dereferenced here. Entries whose list runs
    // empty are removed, so finished targets do not pile up.
    std::unordered_map<const void*, std::vector<PerformRequest>> byTarget;

    void forget(const void* target, std::uint64_t id) {
        std::lock_guard lock(m);
        auto it = byTarget.find(target);
        if (it == byTarget.end()) return;
        std::erase_if(it->second, [id](const PerformRequest& r) { return r.id == id; });
        if (it->second.empty()) byTarget.erase(it);
    }

    // A null selector matches all requests of the target. Matches are moved out first, so that the
    // scheduler's lock is not taken while this registry's lock is held.
    void cancel(const void* target, const std::string* selector) {
        std::vector<PerformRequest> cancelled;
        {
            std::lock_guard lock(m);
            auto it = byTarget.find(target);
            if (it == byTarget.end()) return;
            auto& list = it->second;
            for (auto r = list.begin(); r != list.end();) {
                if (!selector || r->selector == *selector) {
                    cancelled.push_back(std::move(*r));
                    r = list.erase(r);
                } else {
                    ++r;
                }
            }
            if (list.empty()) byTarget.erase(it);
        }
        for (auto& r : cancelled) {
            // An item that already fell due has left the scheduler, and unschedule cannot find it.
            // Only this flag stops its task, which may be waiting in the main ready list.
            r.done->store(true);
            scheduler().unschedule(r.id);
        }
    }
};

PerformRegistry& performRegistry() { return leaked<PerformRegistry>(); }

void discardMainReady() {
    // Declared outside the locked block so that the tasks are destroyed after the unlock; a
    // destructor that posts to main would otherwise deadlock.
    std::deque<std::function<void()>> dropped;
    {
        auto& s = mainState();
        std::lock_guard lock(s.m);
        dropped.swap(s.ready);
    }
}

void discardPerformRequests() {
    std::unordered_map<const void*, std::vector<PerformRequest>> dropped;
    {
        auto& r = performRegistry();
        std::lock_guard lock(r.m);
        dropped.swap(r.byTarget);
    }
    for (auto& [target, list] : dropped)
        for (auto& request : list) request.done->store(true);
}

// Waits for pool work in flight (or a post to main), up to a real-time safety cap. False when the
// cap passed with work still running (a task blocked on something runUntilIdle cannot serve).
bool waitForPoolOrMain(double capSeconds) {
    auto& a = activity();
    // Registered before the predicate is first checked. The other way round, a task could finish
    // in between, see no waiters and skip the notification.
    a.waiters.fetch_add(1);
    std::unique_lock lock(a.m);
    const bool done = a.cv.wait_for(lock, realDuration(capSeconds),
                                    [] { return pool().outstanding() == 0 || mainHasReady(); });
    lock.unlock();
    a.waiters.fetch_sub(1);
    return done;
}

void waitForMainPost(double seconds) {
    auto& a = activity();
    a.waiters.fetch_add(1);
    std::unique_lock lock(a.m);
    // Finished pool tasks signal this condition variable too, but the predicate lets only a ready
    // main task end the wait early.
    a.cv.wait_for(lock, realDuration(seconds), [] { return mainHasReady(); });
    lock.unlock();
    a.waiters.fetch_sub(1);
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// Queues

struct SyncWaiter {
    std::mutex m;
    std::condition_variable cv;
    bool handed = false;
};

struct DispatchQueue::Impl {
    enum class Kind { Main, Global, Serial, Concurrent };
    Kind kind;
    QueuePriority priority;
    std::string label;

    // Serial queues: pending tasks and sync callers, and whether a thread holds the queue (a pool
    // drainer or a sync caller running its turn).
    struct Entry {
        std::function<void()> fn;
        SyncWaiter* waiter = nullptr;
    };
    std::mutex m;
    std::deque<Entry> items;
    // While this is true, some thread or submitted drainer is responsible for the items; while it
    // is false, the list is empty. Whoever turns it from false to true takes on that duty, which
    // is what keeps a serial queue to one task at a time.
    bool held = false;

    Impl(Kind k, QueuePriority p, std::string l) : kind(k), priority(p), label(std::move(l)) {}
};

namespace {

using QueueKind = DispatchQueue::Impl::Kind;

constexpr int kSerialBatch = 32;  // tasks a drainer runs before it yields its pool thread

void drainSerial(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Impl& impl);

// The closure owns a reference to the queue. This keeps `impl` valid even if the last outside
// owner lets go while tasks are pending.
void submitDrainer(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Impl& impl) {
    pool().submit(impl.priority, [queue, &impl] { drainSerial(queue, impl); });
}

// Gives up a held serial queue: to a new drainer when work is pending, else it goes idle.
void releaseSerial(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Impl& impl) {
    {
        std::lock_guard lock(impl.m);
        if (impl.items.empty()) {
            impl.held = false;
            return;
        }
    }
    submitDrainer(queue, impl);
}

// Must be entered with `held` already true. It leaves in one of three ways: the list is empty and
// the queue goes idle, a sync caller takes over, or the batch is used up and a new drainer is
// submitted.
void drainSerial(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Impl& impl) {
    FrameScope frame(queue.get());
    for (int n = 0;; ++n) {
        DispatchQueue::Impl::Entry entry;
        {
            std::lock_guard lock(impl.m);
            if (impl.items.empty()) {
                impl.held = false;
                return;
            }
            // Tested after the empty check, so a resubmitted drainer has work. With 40 plain
            // tasks, the first drainer runs 32 (n = 0 to 31), stops at n = 32 and leaves 8 to the
            // next; other queues get the thread in between.
            if (n == kSerialBatch) break;
            entry = std::move(impl.items.front());
            impl.items.pop_front();
        }
        if (entry.waiter) {
            // A sync caller's turn: the queue passes to that thread, which releases it afterwards.
            // Notified under the lock: the waiter owns the condition variable and may return (and
            // destroy it) as soon as it sees `handed`.
            std::lock_guard lock(entry.waiter->m);
            entry.waiter->handed = true;
            entry.waiter->cv.notify_one();
            return;
        }
        entry.fn();
    }
    submitDrainer(queue, impl);
}

}  // namespace

DispatchQueue::DispatchQueue(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DispatchQueue::~DispatchQueue() = default;

// Held through a shared_ptr although it is never freed, because asyncAfter and groups call
// shared_from_this on it.
DispatchQueue& DispatchQueue::main() {
    static auto* queue =
        new std::shared_ptr<DispatchQueue>(new DispatchQueue(std::make_unique<Impl>(QueueKind::Main, Priority::High, "main")));
    return **queue;
}

DispatchQueue& DispatchQueue::global(Priority p) {
    static auto* queues = [] {
        static const char* labels[] = {"global.high", "global.default", "global.low", "global.background"};
        auto* q = new std::shared_ptr<DispatchQueue>[4];
        for (int i = 0; i < 4; ++i)
            q[i].reset(new DispatchQueue(std::make_unique<Impl>(QueueKind::Global, Priority(i), labels[i])));
        return q;
    }();
    const auto i = std::size_t(p);
    // A priority outside the four known values falls back to Default instead of indexing past the
    // array.
    return *queues[i < 4 ? i : std::size_t(Priority::Default)];
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label) {
    return std::shared_ptr<DispatchQueue>(
        new DispatchQueue(std::make_unique<Impl>(QueueKind::Serial, Priority::Default, std::move(label))));
}

std::shared_ptr<DispatchQueue> DispatchQueue::concurrent(std::string label) {
    return std::shared_ptr<DispatchQueue>(
        new DispatchQueue(std::make_unique<Impl>(QueueKind::Concurrent, Priority::Default, std::move(label))));
}

void DispatchQueue::async(std::function<void()> fn) {
    if (!fn) return;
    switch (impl_->kind) {
        case QueueKind::Main:
            postMain(std::move(fn));
            return;
        case QueueKind::Global:
        case QueueKind::Concurrent:
            // The closure keeps the queue alive until the task has run. The pool starts tasks in
            // order of submission, but several may run at once.
            pool().submit(impl_->priority, [self = shared_from_this(), fn = std::move(fn)] {
                FrameScope frame(self.get());
                fn();
            });
            return;
        case QueueKind::Serial: {
            bool start = false;
            {
                std::lock_guard lock(impl_->m);
                impl_->items.push_back({std::move(fn), nullptr});
                // Only the caller that finds the queue idle submits a drainer. Later callers just
                // append, and the present holder gets to their items.
                if (!impl_->held) impl_->held = start = true;
            }
            if (start) submitDrainer(shared_from_this(), *impl_);
            return;
        }
    }
}

void DispatchQueue::sync(const std::function<void()>& fn) {
    if (!fn) return;
    switch (impl_->kind) {
        case QueueKind::Main: {
            // Waiting for the main loop from the main thread would never end, so the function runs
            // inline, ahead of tasks already posted.
            if (isMainThread()) {
                FrameScope frame(this);
                fn();
                return;
            }
            SyncWaiter done;
            postMain([&fn, &done] {
                fn();
                std::lock_guard lock(done.m);  // notify under the lock: the waiter owns `done`
                done.handed = true;
                done.cv.notify_one();
            });
            // When the caller is a pool worker, this lets the pool start a replacement. Otherwise
            // enough blocked workers could starve the very task they wait for.
            ScopedBlockingCall blocking;
            std::unique_lock lock(done.m);
            done.cv.wait(lock, [&] { return done.handed; });
            return;
        }
        case QueueKind::Global:
        case QueueKind::Concurrent: {
            // These queues promise no exclusion, so the function can run at once on the calling
            // thread without a trip through the pool.
            FrameScope frame(this);
            fn();
            return;
        }
        case QueueKind::Serial: {
            if (threadHolds(this)) {
                fn();
                return;
            }
            SyncWaiter waiter;
            bool mine = false;
            {
                std::lock_guard lock(impl_->m);
                // An idle queue is taken over directly and the function runs on this thread. A
                // busy one gets a waiter in its list, so this call keeps its place behind earlier
                // tasks.
                if (!impl_->held) {
                    impl_->held = mine = true;
                } else {
                    impl_->items.push_back({nullptr, &waiter});
                }
            }
            if (!mine) {
                ScopedBlockingCall blocking;
                std::unique_lock lock(waiter.m);
                waiter.cv.wait(lock, [&] { return waiter.handed; });
            }
            {
                // The frame ends before the queue is released. If it outlasted the release,
                // threadHolds would still report a queue that another thread may already own.
                FrameScope frame(this);
                fn();
            }
            releaseSerial(shared_from_this(), *impl_);
            return;
        }
    }
}

void DispatchQueue::asyncAfter(double seconds, std::function<void()> fn) {
    if (!fn) return;
    // Written as a negation so that NaN also lands here, together with zero and negative delays.
    if (!(seconds > 0)) {
        async(std::move(fn));
        return;
    }
    auto deadline = deadlineAfter(seconds);
    // An infinite delay means never, so the function is dropped.
    if (!deadline) return;
    auto& s = scheduler();
    s.schedule(s.reserve(), *deadline, isMainQueue(),
               [self = shared_from_this(), fn = std::move(fn)]() mutable { self->async(std::move(fn)); });
}

const std::string& DispatchQueue::label() const { return impl_->label; }

// Looks at the innermost frame only: inside B.sync called from a task on A, B is current and A is
// not, although A is still held.
bool DispatchQueue::isCurrent() const {
    if (impl_->kind == QueueKind::Main) return isMainThread();
    return tFrames && tFrames->queue == this;
}

bool DispatchQueue::isMainThread() { return gMainThread.load() == std::this_thread::get_id(); }

bool DispatchQueue::isMainQueue() const { return impl_->kind == QueueKind::Main; }

// -------------------------------------------------------------------------------------------------
// Main loop

double MainLoop::drain() {
    claimMainIfUnclaimed();
    auto& s = scheduler();
    if (DispatchQueue::isMainThread()) {
        FrameScope frame(&DispatchQueue::main());
        s.releaseDue(Clock::now());
        for (;;) {
            auto task = popMain();
            if (!task) {
                // Running tasks takes time and may add timers, so items that fell due meanwhile
                // are released before the loop gives up.
                s.releaseDue(Clock::now());
                task = popMain();
                if (!task) break;
            }
            task();
        }
    } else {
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true)) logWarning("MainLoop::drain called off the main thread; nothing ran");
    }
    auto next = s.earliest(true);
    if (!next) return -1;
    return std::max(0.0, *next - Clock::now());
}

void MainLoop::setWakeHandler(std::function<void()> handler) {
    auto& s = mainState();
    {
        std::lock_guard lock(s.wakeMutex);
        s.wake = handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
    }
    // Work queued or scheduled before the handler was installed had nobody to wake, so the new
    // handler is called once to catch up.
    if (mainHasReady() || scheduler().earliest(true)) callWake();
}

void MainLoop::markCurrentThreadAsMain() {
    gMainThread.store(std::this_thread::get_id());
    gMainClaimed.store(true);
}

// Drains main, waits for the pool, then moves on to the next deadline, until nothing is left
// (true) or the time limit is reached with items still scheduled (false).
bool MainLoop::runUntilIdle(double maxSeconds) {
    claimMainIfUnclaimed();
    if (!DispatchQueue::isMainThread()) {
        logWarning("MainLoop::runUntilIdle called off the main thread");
        return false;
    }
    const double limit = Clock::now() + (maxSeconds > 0 ? maxSeconds : 0.0);
    bool poolStalled = false;
    for (;;) {
        drain();
        if (!poolStalled && pool().outstanding() > 0) {
            if (!waitForPoolOrMain(10.0)) {
                logWarning("runUntilIdle: pool work still running after 10 s; going on without it");
                // From here on the pool is no longer waited for, so the warning comes once per
                // call. A true result then says only that nothing is ready on main or scheduled.
                poolStalled = true;
            }
            continue;
        }
        if (mainHasReady()) continue;
        auto next = scheduler().earliest(false);
        if (!next) return true;
        const double now = Clock::now();
        if (Clock::isManual()) {
            // With now = 4, limit = 10 and the next item at 12, the clock advances by 6. The loop
            // drains once more, finds now at the limit and returns false, with the item left for
            // later.
            if (*next > limit + kDeadlineSlack) {
                if (now >= limit) return false;
                Clock::advance(limit - now);
                continue;
            }
            Clock::advance(std::max(0.0, *next - now));
        } else {
            if (now >= limit) return false;
            // Sleeps until the next deadline or the limit, whichever comes first, and returns
            // sooner if something is posted to main. The drain at the top of the loop then runs
            // it.
            waitForMainPost(std::min(*next, limit) - now);
        }
    }
}

// -------------------------------------------------------------------------------------------------
// Groups

struct DispatchGroup::State {
    std::mutex m;
    std::condition_variable cv;
    std::int64_t count = 0;
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> notifies;
};

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}

void DispatchGroup::enter() {
    std::lock_guard lock(state_->m);
    ++state_->count;
}

void DispatchGroup::leave() {
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> ready;
    {
        std::lock_guard lock(state_->m);
        if (state_->count == 0) {
            logWarning("DispatchGroup::leave without a matching enter; ignored");
            assert(!"DispatchGroup::leave without a matching enter");
            return;
        }
        // The callbacks are taken out in the same locked step that reaches zero, so they are
        // submitted once. An enter after this point starts a new round with an empty list.
        if (--state_->count == 0) {
            ready.swap(state_->notifies);
            state_->cv.notify_all();
        }
    }
    for (auto& [queue, fn] : ready) queue->async(std::move(fn));
}

void DispatchGroup::async(DispatchQueue& queue, std::function<void()> fn) {
    // Entered before the task is submitted. Entering inside the task would let a wait or notify
    // made right after this call find a count of 0.
    enter();
    queue.async([group = *this, fn = std::move(fn)]() mutable {
        if (fn) fn();
        group.leave();
    });
}

void DispatchGroup::notify(DispatchQueue& queue, std::function<void()> fn) {
    if (!fn) return;
    {
        std::lock_guard lock(state_->m);
        // The check and the append share one lock, so the last leave cannot fall between them and
        // miss the callback. With a count of 0 the function is submitted at once.
        if (state_->count > 0) {
            state_->notifies.emplace_back(queue.shared_from_this(), std::move(fn));
            return;
        }
    }
    queue.async(std::move(fn));
}

bool DispatchGroup::wait(double timeoutSeconds) {
    std::unique_lock lock(state_->m);
    auto empty = [this] { return state_->count == 0; };
    // Checked before the blocking call is announced, so a wait that does not block never makes the
    // pool start a thread.
    if (empty()) return true;
    if (std::isnan(timeoutSeconds)) timeoutSeconds = 0;
    ScopedBlockingCall blocking;
    // A negative or infinite timeout waits until the group is empty. NaN was turned into 0 above
    // and only polls.
    if (timeoutSeconds < 0 || std::isinf(timeoutSeconds)) {
        state_->cv.wait(lock, empty);
        return true;
    }
    const auto until = std::chrono::steady_clock::now() + realDuration(timeoutSeconds);
    return state_->cv.wait_until(lock, until, empty);
}

// -------------------------------------------------------------------------------------------------
// Delayed performs

void performAfterDelay(const void* target, std::string selector, double delay, std::function<void()> fn) {
    if (!fn) return;
    auto deadline = deadlineAfter(delay);
    if (!deadline) return;
    auto& s = scheduler();
    const auto id = s.reserve();
    auto done = std::make_shared<std::atomic<bool>>(false);
    {
        auto& r = performRegistry();
        std::lock_guard lock(r.m);
        // Registered before it is scheduled, because schedule may release an item already due on
        // this very thread. The posted task would otherwise look for its entry before it exists.
        r.byTarget[target].push_back({std::move(selector), id, done});
    }
    s.schedule(id, *deadline, true, [target, id, done, fn = std::move(fn)]() mutable {
        postMain([target, id, done, fn = std::move(fn)] {
            if (done->exchange(true)) return;  // cancelled after it fell due
            // Forgotten before the function runs, so a request that the function makes for the
            // same target and selector is a separate entry that can still be cancelled.
            performRegistry().forget(target, id);
            fn();
        });
    });
}

void cancelPreviousPerformRequests(const void* target) { performRegistry().cancel(target, nullptr); }

void cancelPreviousPerformRequests(const void* target, const std::string& selector) {
    performRegistry().cancel(target, &selector);
}

// -------------------------------------------------------------------------------------------------
// Blocking calls on pool threads

ScopedBlockingCall::ScopedBlockingCall() : active_(tPoolWorker && tBlockingDepth++ == 0) {
    if (active_) pool().blockingBegin();
}

ScopedBlockingCall::~ScopedBlockingCall() {
    // Matches the constructor, which changed the depth on pool workers only.
    if (!tPoolWorker) return;
    if (active_) pool().blockingEnd();
    --tBlockingDepth;
}

// -------------------------------------------------------------------------------------------------
// Scheduler entry points for the clock and timers

namespace detail {

std::uint64_t reserveScheduleId() { return scheduler().reserve(); }

void schedule(std::uint64_t id, double deadline, bool onMain, std::function<void()> release) {
    scheduler().schedule(id, deadline, onMain, std::move(release));
}

void unschedule(std::uint64_t id) { scheduler().unschedule(id); }

// Steps the clock from deadline to deadline instead of jumping, so that work sees the time it was
// due at. Off the main thread, main tasks are only posted and wait for a later drain.
void advanceManualClock(double target) {
    static std::recursive_mutex advancing;  // one advance at a time; a nested one from a task is fine
    std::lock_guard lock(advancing);
    auto& s = scheduler();
    const bool onMain = DispatchQueue::isMainThread();
    // Work that was ready before the advance runs at the old time.
    if (onMain) MainLoop::drain();
    for (;;) {
        auto next = s.earliest(false);
        if (!next || *next > target + kDeadlineSlack) break;
        // An item within the slack past the target is due, but the clock must not pass the target.
        // With target 10 and an item at 10.0000000005, the time is set to 10 and the release below
        // goes up to the item's own deadline, since releasing up to 10 would leave it behind.
        setManualTime(std::min(*next, target));
        s.releaseDue(*next);
        // Draining at each step lets main tasks schedule more items before the target, which the
        // next pass then finds.
        if (onMain) MainLoop::drain();
    }
    setManualTime(target);
    s.releaseDue(Clock::now());
    if (onMain) MainLoop::drain();
}

void clockModeChanged() { scheduler().modeChanged(); }

}  // namespace detail

namespace testing {

// The order follows the path of a delayed perform: its flag is set first, then its scheduler item
// is dropped, and last the ready list, into which a release may have posted in the meantime. Tasks
// already given to the pool are left alone.
void discardPendingWork() {
    discardPerformRequests();
    scheduler().discardAll();
    discardMainReady();
}

}  // namespace testing

}  // namespace base
