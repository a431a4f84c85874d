#include "platform/base/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/testing/manual_clock.h"

namespace {

using base::Clock;
using base::DispatchQueue;
using base::MainLoop;
using base::TimerSource;

class TimerTest : public base::testing::ManualClockTest {};

TEST_F(TimerTest, CountdownFiresAtOnceThenEverySecondUntilCancelled) {
    std::vector<std::pair<int, double>> shown;
    int count = 2;
    std::unique_ptr<TimerSource> timer;
    timer = std::make_unique<TimerSource>(DispatchQueue::main(), 1.0, 0, 0, [&] {
        shown.emplace_back(count, elapsed());
        if (count-- == 0) timer->cancel();  // from inside its own handler
    });
    MainLoop::drain();
    EXPECT_TRUE(shown.empty()) << "fired before resume";
    timer->resume();
    MainLoop::drain();
    ASSERT_EQ(shown.size(), 1u);

    Clock::advance(5);
    ASSERT_EQ(shown.size(), 3u);
    const double expectedTimes[] = {0, 1, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(shown[std::size_t(i)].first, 2 - i);
        EXPECT_NEAR(shown[std::size_t(i)].second, expectedTimes[i], 1e-9);
    }
    EXPECT_TRUE(timer->isCancelled());
}

// An owner whose timer forwards each tick to main through a weak reference.
struct Ticker : std::enable_shared_from_this<Ticker> {
    std::vector<double> ticks;  // main thread only
    std::unique_ptr<TimerSource> timer;
    std::shared_ptr<std::atomic<int>> handlerRuns = std::make_shared<std::atomic<int>>(0);

    void start(DispatchQueue& queue, double origin) {
        timer = std::make_unique<TimerSource>(queue, 5.0, 0, 0, [weak = weak_from_this(), runs = handlerRuns, origin] {
            runs->fetch_add(1);
            DispatchQueue::main().async([weak, origin] {
                if (auto self = weak.lock()) self->ticks.push_back(Clock::now() - origin);
            });
        });
        timer->resume();
    }
};

TEST_F(TimerTest, FiresAtOnceThenEveryFiveSecondsOnMyQueueUntilItsOwnerGoes) {
    auto myQueue = DispatchQueue::concurrent("MyQueue");
    auto ticker = std::make_shared<Ticker>();
    ticker->start(*myQueue, Clock::now());
    MainLoop::runUntilIdle(0);  // waits for the handler in flight, does not move the clock
    EXPECT_EQ(ticker->ticks, std::vector<double>{0});

    for (int k = 1; k <= 3; ++k) {
        Clock::advance(5);
        MainLoop::runUntilIdle(0);
        ASSERT_EQ(ticker->ticks.size(), std::size_t(k + 1));
        EXPECT_NEAR(ticker->ticks.back(), 5.0 * k, 1e-9);
    }
    // A repeating timer keeps the loop busy: runUntilIdle stops at its limit.
    EXPECT_FALSE(MainLoop::runUntilIdle(12));
    EXPECT_NEAR(elapsed(), 27, 1e-9);
    EXPECT_EQ(ticker->ticks.size(), 6u);  // 20 and 25

    auto runs = ticker->handlerRuns;
    const int before = runs->load();
    ticker.reset();  // the owner goes, and its timer with it
    EXPECT_TRUE(MainLoop::runUntilIdle(30));
    EXPECT_EQ(runs->load(), before);
}

TEST_F(TimerTest, NoHandlerRunStartsOrGoesOnAfterCancelReturns) {
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> cancelReturned{false}, ranLate{false};
        std::atomic<int> inHandler{0};
        auto timer = std::make_unique<TimerSource>(DispatchQueue::global(), 0.01, 0, 0, [&] {
            inHandler.fetch_add(1);
            if (cancelReturned.load()) ranLate = true;
            inHandler.fetch_sub(1);
        });
        timer->resume();
        if (round % 2 == 0) {
            Clock::advance(0.05);  // several fires on their way to the pool
            if (round % 4 == 0)
                timer->cancel();
            else
                timer.reset();  // destroying cancels
            cancelReturned = true;
            EXPECT_EQ(inHandler.load(), 0);
        } else {
            // Cancelled from another thread while advancing re-arms the timer.
            std::thread canceller([&] {
                timer->cancel();
                cancelReturned = true;
                EXPECT_EQ(inHandler.load(), 0);
            });
            Clock::advance(0.05);
            canceller.join();
        }
        EXPECT_TRUE(MainLoop::runUntilIdle(1)) << "a cancelled timer is still scheduled";
        EXPECT_FALSE(ranLate);
    }
}

}  // namespace
