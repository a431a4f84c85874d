// The wallpaper clock: its "HH:mm" text in several zones, and its timer: on "MyQueue", at once and
// every 5 seconds without leeway, ending with its owner or stop().
#include <gtest/gtest.h>

#include "platform/base/calendar.h"
#include "platform/base/clock.h"
#include "platform/base/dates.h"
#include "platform/base/dispatch.h"
#include "platform/base/locale.h"
#include "platform/host/harness.h"
#include "wallpapers/wallpaper_clock.h"

namespace {

using host::testing::Harness;

class WallpaperClockTest : public ::testing::Test {
protected:
    void SetUp() override { zone_ = base::TimeZone::defaultId(); }
    void TearDown() override {
        base::TimeZone::setDefault(zone_);
        base::Locale::setPreferredLanguages({"en-US"});
    }
    std::string zone_;
};

TEST_F(WallpaperClockTest, TextIsTheLocalTwentyFourHourTime) {
    // 2025-01-01 00:00:00 UTC, and 13:05:59 UTC in July (daylight saving in New York).
    const base::Date newYear = base::dateFromUnixTime(1735689600);
    const base::Date july = base::dateFromUnixTime(1751375159);
    struct Case { const char* zone; base::Date date; const char* text; };
    const Case cases[] = {
        {"UTC", newYear, "00:00"},          {"Asia/Shanghai", newYear, "08:00"},
        {"America/New_York", newYear, "19:00"}, {"America/New_York", july, "09:05"},
        {"Asia/Kolkata", july, "18:35"},    {"Pacific/Kiritimati", july, "03:05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        ASSERT_TRUE(base::TimeZone::setDefault(c.zone));
        EXPECT_EQ(vl::clockTimeText(c.date), c.text);
        // The same as a local formatter's "HH:mm".
        EXPECT_EQ(vl::clockTimeText(c.date), base::DateFormatter("HH:mm").string(c.date));
    }
    ASSERT_TRUE(base::TimeZone::setDefault("Asia/Shanghai"));
    base::Locale::setPreferredLanguages({"en-US"});
    EXPECT_EQ(vl::clockDayText(newYear), "Wednesday, January 1");
}

// Moves the manual clock and lets the firings on their way reach the main queue.
void pass(Harness& h, double seconds) {
    h.advance(seconds);
    base::MainLoop::runUntilIdle(0);
}

struct Owner {
    std::vector<double> ticks;
};

TEST_F(WallpaperClockTest, TicksAtOnceThenEveryFiveSecondsWhileItsOwnerLives) {
    Harness h("phone-390");
    auto owner = std::make_shared<Owner>();
    const double origin = base::Clock::now();
    auto clock = std::make_unique<vl::WallpaperClock>();
    clock->start<Owner>(owner, [origin](Owner& o) {
        EXPECT_TRUE(base::DispatchQueue::isMainThread());
        o.ticks.push_back(base::Clock::now() - origin);
    });
    ASSERT_TRUE(clock->running());
    EXPECT_EQ(clock->queue()->label(), "MyQueue");
    EXPECT_EQ(clock->timer()->interval(), 5);
    EXPECT_EQ(clock->timer()->leeway(), 0);
    pass(h, 0);
    EXPECT_EQ(owner->ticks, std::vector<double>{0});
    for (int k = 0; k < 2; ++k) pass(h, 5);
    pass(h, 2);
    ASSERT_EQ(owner->ticks.size(), 3u);
    EXPECT_NEAR(owner->ticks[1], 5, 1e-9);
    EXPECT_NEAR(owner->ticks[2], 10, 1e-9);

    // The owner goes: the timer keeps firing, the ticks do nothing.
    owner.reset();
    pass(h, 10);
    // Stopped: no more firings.
    clock->stop();
    EXPECT_FALSE(clock->running());
    auto second = std::make_shared<Owner>();
    vl::WallpaperClock other;
    other.start<Owner>(second, [](Owner& o) { o.ticks.push_back(0); });
    pass(h, 0);
    pass(h, 5);
    EXPECT_EQ(second->ticks.size(), 2u);
    other.stop();
    for (int k = 0; k < 4; ++k) pass(h, 5);
    EXPECT_EQ(second->ticks.size(), 2u);
}

}  // namespace
