#pragma once
// Test fixture: the process clock is manual (it moves only when the test advances it) and this
// thread is the main thread. At the end the main queue is run until idle and the clock is real
// again. elapsed() is the manual time since the test began.
//
//     class TimerTest : public base::testing::ManualClockTest {};
//     TEST_F(TimerTest, FiresAfterOneSecond) { ...; base::Clock::advance(1); EXPECT_EQ(elapsed(), 1); }

#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"

namespace base::testing {

class ManualClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setManual(true);
        MainLoop::markCurrentThreadAsMain();
        t0_ = Clock::now();
    }
    void TearDown() override {
        MainLoop::runUntilIdle(0);
        Clock::setManual(false);
    }
    double elapsed() const { return Clock::now() - t0_; }

private:
    double t0_ = 0;
};

}  // namespace base::testing
