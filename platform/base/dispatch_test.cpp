/*
 * Drives the queues, the main loop, dispatch groups and delayed performs under a manual clock,
 * with the test thread acting as the main thread. Delayed work moves only when a test advances the
 * clock or runs the loop until idle, so the expected times are exact. Closures write to the test's
 * locals by reference, so a test lets pool work finish, through a sync, a group wait or the loop,
 * before it reads the results. The last test needs no clock and compares the CPU count with the
 * affinity mask.
 */
#include "platform/base/dispatch.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/testing/manual_clock.h"

namespace {

using base::Clock;
using base::DispatchQueue;
using base::MainLoop;

// Adds nothing to the base fixture, whose elapsed() reads 0 when a test starts; the times expected
// below are offsets from there.
class DispatchTest : public base::testing::ManualClockTest {};

using Log = std::vector<std::pair<std::string, double>>;

// The size assertion returns from this helper alone: it keeps the loop from indexing past the end
// of a short log, but the calling test carries on.
void expectLog(const Log& actual, const Log& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first) << "entry " << i;
        // Times are sums of doubles such as 0.2 + 0.1, so they are compared with a tolerance.
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-9) << expected[i].first;
    }
}

TEST_F(DispatchTest, DelayedCallsFireAtTheirClockTimesInOrder) {
    auto& main = DispatchQueue::main();
    Log log;
    auto record = [&](std::string name) { log.emplace_back(std::move(name), elapsed()); };
    main.asyncAfter(0.5, [&] { record("b"); });
    // While this runs the clock stands at its own deadline, 0.2, and not at the 0.25 the first
    // advance aims for. The nested call is therefore due at 0.3 rather than 0.35.
    main.asyncAfter(0.2, [&] {
        record("a");
        main.asyncAfter(0.1, [&] { record("a+0.1"); });  // lands between a and b
    });
    main.asyncAfter(1.0, [&] { record("c"); });
    main.async([&] { record("now"); });

    auto renderQueue = DispatchQueue::serial("renderQueue");
    std::vector<std::string> rendered;  // touched on renderQueue only
    renderQueue->asyncAfter(0.9, [&] { rendered.push_back("late"); });
    renderQueue->asyncAfter(0.3, [&] { rendered.push_back("early"); });
    renderQueue->asyncAfter(0.6, [&] { rendered.push_back("middle"); });

    // Advancing on the main thread also runs the main work that falls due, so the log can be read
    // without a drain. The plain task was submitted last but is logged first, at 0, before time
    // moves. The nested call, due at 0.3, is still waiting.
    Clock::advance(0.25);
    expectLog(log, {{"now", 0}, {"a", 0.2}});
    Clock::advance(1.0);
    expectLog(log, {{"now", 0}, {"a", 0.2}, {"a+0.1", 0.3}, {"b", 0.5}, {"c", 1.0}});
    EXPECT_NEAR(elapsed(), 1.25, 1e-9);

    // The clock only hands the due tasks to the pool. This empty task queues behind them, so once
    // it returns all three have run and the vector can be read here without a race.
    renderQueue->sync([] {});
    EXPECT_EQ(rendered, (std::vector<std::string>{"early", "middle", "late"}));
}

TEST_F(DispatchTest, SerialQueuesKeepOrderAndSyncNeverDeadlocks) {
    auto& main = DispatchQueue::main();
    auto queue = DispatchQueue::serial("renderQueue");
    EXPECT_EQ(queue->label(), "renderQueue");

    // One task at a time, in order: a plain vector would be a data race otherwise.
    std::vector<int> order;
    // Counts the tasks inside the body at this moment. fetch_add returns the value before the
    // addition, so anything but 0 means that another task was there too.
    std::atomic<int> inside{0};
    bool overlapped = false;
    for (int i = 0; i < 500; ++i) {
        DispatchQueue::global().async([] {});  // keep the pool busy alongside
        queue->async([&, i] {
            if (inside.fetch_add(1) != 0) overlapped = true;
            order.push_back(i);
            inside.fetch_sub(1);
        });
    }
    // Each flag starts at the opposite of what is expected, so a task that never ran fails the
    // checks as well.
    bool nestedRan = false, wasCurrent = false, mainWasCurrent = true;
    queue->async([&] {
        wasCurrent = queue->isCurrent();
        mainWasCurrent = main.isCurrent();
        queue->sync([&] { nestedRan = true; });  // from its own task: inline
    });
    // Takes its turn behind the 501 tasks above, after which the plain variables they wrote can be
    // read on this thread.
    queue->sync([] {});
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(order[std::size_t(i)], i);
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(nestedRan);
    EXPECT_TRUE(wasCurrent);
    EXPECT_FALSE(mainWasCurrent);

    // Main from main runs inline; main from a worker waits for the loop to drain.
    bool ranInline = false;
    main.sync([&] { ranInline = DispatchQueue::isMainThread(); });
    EXPECT_TRUE(ranInline);
    std::atomic<bool> ranOnMain{false}, workerDone{false};
    DispatchQueue::global().async([&] {
        main.sync([&] { ranOnMain = DispatchQueue::isMainThread(); });
        workerDone = true;
    });
    // A limit of 0 keeps the clock still, yet the loop must serve the worker's blocked sync and
    // then wait for the worker to end. Only then are both flags set and the captured locals free
    // to go.
    EXPECT_TRUE(MainLoop::runUntilIdle(0));
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(workerDone);
}

TEST_F(DispatchTest, ConcurrentQueueRunsTasksSideBySide) {
    // Two tasks that each wait for the other finish only on a queue that runs them at once.
    auto myQueue = DispatchQueue::concurrent("MyQueue");
    // The first group holds one entry per task and opens when both have left it; the second tells
    // when the tasks themselves are done. On a queue running one task at a time, the first would
    // sit out its 30 seconds before the second could leave.
    base::DispatchGroup rendezvous, both;
    rendezvous.enter();
    rendezvous.enter();
    for (int i = 0; i < 2; ++i)
        both.async(*myQueue, [&] {
            rendezvous.leave();
            rendezvous.wait(30);
        });
    EXPECT_TRUE(both.wait(30));
}

TEST_F(DispatchTest, GroupNotifiesOnceAllWorkHasLeft) {
    auto& main = DispatchQueue::main();
    auto myQueue = DispatchQueue::concurrent("MyQueue");
    base::DispatchGroup group;
    std::atomic<int> done{0};
    int seenByNotify = -1, notifyRuns = 0;

    group.enter();  // held until every job is submitted, as a caller does around its loop
    for (int i = 0; i < 20; ++i) {
        // Entered here and not inside the job: a job that has not started yet must already count,
        // or the group could look empty too early.
        group.enter();
        myQueue->async([&] {
            DispatchQueue::global(DispatchQueue::Priority::Background).async([&] {
                done.fetch_add(1);
                group.leave();  // in the job's completion, on another queue
            });
        });
    }
    // These enter and leave through the group itself, which brings the total to 20 + 5 = 25, the
    // count the notification must see.
    for (int i = 0; i < 5; ++i) group.async(*myQueue, [&] { done.fetch_add(1); });
    group.notify(main, [&] {
        seenByNotify = done.load();
        ++notifyRuns;
    });
    // Lets the jobs finish, which leaves only the test's own entry in the group. That one entry
    // must hold back the notification.
    MainLoop::runUntilIdle(0);
    EXPECT_EQ(notifyRuns, 0) << "notified while a member was still in the group";
    EXPECT_FALSE(group.wait(0));

    group.leave();
    EXPECT_TRUE(group.wait());
    // The last leave only posts the notification to the main queue; it runs when the loop is
    // drained here.
    MainLoop::runUntilIdle(0);
    EXPECT_EQ(notifyRuns, 1);
    EXPECT_EQ(seenByNotify, 25);

    // An empty group notifies at once.
    bool emptyNotified = false;
    // The temporary group is gone at the end of this statement, before the drain, so the
    // notification must not depend on the group object.
    base::DispatchGroup().notify(main, [&] { emptyNotified = true; });
    MainLoop::drain();
    EXPECT_TRUE(emptyNotified);

    // A stray leave is a fault (asserted in debug builds) and never makes the count negative.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    base::DispatchGroup stray;
    // In a debug build the call runs in a child process, which must die with this message, and the
    // group here stays untouched. In a release build it runs in place, and the checks below then
    // see a group that has had a stray leave.
    EXPECT_DEBUG_DEATH(stray.leave(), "without a matching enter");
    bool strayNotified = false;
    // Had the stray leave taken the count to -1, this enter would bring it to 0 and the
    // notification would fire with work still inside.
    stray.enter();
    stray.notify(main, [&] { strayNotified = true; });
    MainLoop::drain();
    EXPECT_FALSE(strayNotified);
    stray.leave();
    MainLoop::drain();
    EXPECT_TRUE(strayNotified);
}

TEST_F(DispatchTest, DelayedPerformsAreCancelledPerTarget) {
    int scroller = 0, editor = 0;  // their addresses are the targets
    int scrolls = 0, saves = 0, hints = 0, late = 0;
    // Reschedules itself through a reference to this local, so no perform may still be pending for
    // it when the test ends.
    std::function<void()> autoScroll = [&] {
        ++scrolls;
        base::performAfterDelay(&scroller, "autoScroll", 5, autoScroll);
    };
    base::performAfterDelay(&scroller, "autoScroll", 5, autoScroll);
    base::performAfterDelay(&editor, "save", 5, [&] { ++saves; });
    base::performAfterDelay(&editor, "hint", 2, [&] { ++hints; });
    // Matches target and name together: the save pending on the same target must survive.
    base::cancelPreviousPerformRequests(&editor, "hint");

    // A deadline equal to the new time counts as due, so the scroll runs at 5 and again at 10. Its
    // next run, at 15, is what the cancellation by target below removes.
    Clock::advance(10);
    EXPECT_EQ(scrolls, 2);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(hints, 0);

    base::cancelPreviousPerformRequests(&scroller);
    Clock::advance(20);
    EXPECT_EQ(scrolls, 2);

    // Cancelled after it fell due but before the main loop ran it: it still does not run.
    base::performAfterDelay(&editor, "late", 1, [&] { ++late; });
    std::thread([] { Clock::advance(1); }).join();  // off main: due work waits for the loop
    base::cancelPreviousPerformRequests(&editor);
    MainLoop::drain();
    EXPECT_EQ(late, 0);
}

TEST_F(DispatchTest, MainLoopReportsItsNextDeadlineAndWakesTheHost) {
    auto& main = DispatchQueue::main();
    std::atomic<int> wakes{0};
    MainLoop::setWakeHandler([&] { wakes.fetch_add(1); });
    EXPECT_EQ(MainLoop::drain(), -1);

    std::vector<int> ran;
    main.asyncAfter(2, [&] { ran.push_back(2); });
    EXPECT_EQ(wakes.load(), 1);  // a first deadline
    // Later than the pending deadline of 2, so the host need not wake; the call after it, due at
    // 1, is earlier and makes the second wake.
    main.asyncAfter(3, [&] { ran.push_back(3); });
    main.asyncAfter(1, [&] { ran.push_back(1); });
    EXPECT_EQ(wakes.load(), 2);  // an earlier one
    EXPECT_NEAR(MainLoop::drain(), 1.0, 1e-9);

    // The group tells when the worker has posted its task, so that the wake count is not read too
    // soon.
    base::DispatchGroup posted;
    posted.async(DispatchQueue::global(), [&] { main.async([&] { ran.push_back(0); }); });
    posted.wait();
    EXPECT_EQ(wakes.load(), 3);  // posted from a worker
    EXPECT_NEAR(MainLoop::drain(), 1.0, 1e-9);
    EXPECT_EQ(ran, std::vector<int>{0});

    // The handler refers to a local counter and must be removed before the test returns.
    MainLoop::setWakeHandler(nullptr);
    // Steps through the deadlines 1, 2 and 3 and stops there, since the 10 seconds are a limit and
    // not a target.
    EXPECT_TRUE(MainLoop::runUntilIdle(10));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_NEAR(elapsed(), 3, 1e-9);
    EXPECT_EQ(MainLoop::drain(), -1);
}

TEST_F(DispatchTest, RunUntilIdleFollowsWorkAcrossQueues) {
    auto& main = DispatchQueue::main();
    auto renderQueue = DispatchQueue::serial("renderQueue");
    bool finished = false;
    double finishedAt = -1;
    // The clock time adds up to 1 + 2 = 3, as the hops between queues take none. The loop must
    // wait for the render queue before it judges itself idle, or it would miss the two-second call
    // made there.
    main.asyncAfter(1, [&] {
        renderQueue->async([&] {
            main.asyncAfter(2, [&] {
                DispatchQueue::global().async([&] {
                    main.async([&] {
                        finished = true;
                        finishedAt = elapsed();
                    });
                });
            });
        });
    });
    EXPECT_TRUE(MainLoop::runUntilIdle(10));
    EXPECT_TRUE(finished);
    EXPECT_NEAR(finishedAt, 3, 1e-9);
    EXPECT_NEAR(elapsed(), 3, 1e-9);
}

}  // namespace

TEST_F(DispatchTest, DiscardingPendingWorkKeepsLeftoversFromFiring) {
    int ran = 0;
    DispatchQueue::main().async([&] { ++ran; });
    DispatchQueue::main().asyncAfter(1, [&] { ++ran; });
    // The fixture's address serves only as the target key.
    base::performAfterDelay(this, "tick", 0.5, [&] { ++ran; });
    auto queue = DispatchQueue::serial("leftovers");
    queue->asyncAfter(2, [&] { ++ran; });
    base::testing::discardPendingWork();
    // Passes the deadlines at 0.5, 1 and 2, so any leftover that survived would have its chance to
    // run.
    Clock::advance(3);
    MainLoop::drain();
    // Flushes the serial queue, so that a leftover released to it would be counted before the
    // check.
    queue->sync([] {});
    EXPECT_EQ(ran, 0);
    DispatchQueue::main().asyncAfter(0.1, [&] { ++ran; });   // the queues still work afterwards
    Clock::advance(0.2);
    MainLoop::drain();
    EXPECT_EQ(ran, 1);
}

namespace {

TEST(AvailableCPUCount, FollowsTheAffinityMask) {
    // The count is the process's mask (a taskset or container limit), never more than the machine.
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(base::availableCPUCount(), CPU_COUNT(&set));
    EXPECT_GE(base::availableCPUCount(), 1);
    // hardware_concurrency() may return 0 when the number is unknown; the bound is then 1, the
    // least the count can be.
    EXPECT_LE(base::availableCPUCount(), int(std::max(1u, std::thread::hardware_concurrency())));
}

}  // namespace
