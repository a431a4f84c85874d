#include "platform/base/calendar.h"

#include "platform/base/dates.h"

#include <gtest/gtest.h>

#include <set>

using base::Calendar;
using base::Date;
using base::DateComponents;
using base::TimeZone;

namespace {

class CalendarTest : public ::testing::Test {
protected:
    void SetUp() override { savedZone_ = TimeZone::defaultId(); }
    void TearDown() override { TimeZone::setDefault(savedZone_); }

    // A local wall-clock time in `zone`.
    static Date local(const char* text, const char* zone) {
        base::DateFormatter f("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", zone);
        auto d = f.date(text);
        EXPECT_TRUE(d) << text;
        return d.value_or(Date{});
    }

private:
    std::string savedZone_;
};

}  // namespace

TEST_F(CalendarTest, DaysInMonth) {
    struct Case { long month, year; int days; };
    const Case cases[] = {{2, 2024, 29}, {2, 2023, 28}, {2, 2000, 29}, {2, 1900, 28}, {1, 2023, 31},
                          {4, 2024, 30}, {12, 2024, 31}, {0, 2024, 0},  {13, 2024, 0}, {-1, 2024, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.year));
        EXPECT_EQ(Calendar::daysInMonth(c.month, c.year), c.days);
    }
    Calendar cal("UTC");
    EXPECT_EQ(cal.daysInMonthOf(local("2024-02-10 00:00:00", "UTC")), 29);
}

TEST_F(CalendarTest, ComponentsInTheProcessTimeZone) {
    // 2024-05-31 16:30 UTC is already Saturday 1 June in Shanghai.
    const Date d = local("2024-05-31 16:30:05", "UTC");
    ASSERT_TRUE(TimeZone::setDefault("Asia/Shanghai"));
    Calendar current;
    EXPECT_EQ(current.components(d), (DateComponents{2024, 6, 1, 0, 30, 5, 7}));
    EXPECT_EQ(Calendar("UTC").components(d), (DateComponents{2024, 5, 31, 16, 30, 5, 6}));
    ASSERT_TRUE(TimeZone::setDefault("America/New_York"));
    EXPECT_EQ(current.components(d).hour, 12);  // follows the new process zone

    // Dates from components, with carrying.
    Calendar ny("America/New_York");
    EXPECT_EQ(ny.date({2025, 6, 1, 18, 0, 0}), local("2025-06-01 18:00:00", "America/New_York"));
    EXPECT_EQ(ny.date({2024, 13, 1, 0, 0, 0}), local("2025-01-01 00:00:00", "America/New_York"));
    EXPECT_EQ(ny.date({2024, 3, 0, 0, 0, 0}), local("2024-02-29 00:00:00", "America/New_York"));
    // 02:30 does not exist on 10 March 2024 in New York: it moves forward by the hour skipped.
    EXPECT_EQ(ny.date({2024, 3, 10, 2, 30, 0}), local("2024-03-10 03:30:00", "America/New_York"));
    EXPECT_FALSE(ny.date({9'000'000'000'000'000'000, 1, 1}));  // far outside the calendar's range
}

TEST_F(CalendarTest, StepsByCalendarDaysAcrossDaylightSaving) {
    Calendar ny("America/New_York");
    // Spring forward (10 March 2024) and fall back (3 November 2024): noon stays noon.
    const Date beforeSpring = local("2024-03-09 12:00:00", "America/New_York");
    const Date afterSpring = ny.dateByAddingDays(beforeSpring, 1);
    EXPECT_EQ(afterSpring, local("2024-03-10 12:00:00", "America/New_York"));
    EXPECT_EQ(base::secondsBetween(beforeSpring, afterSpring), 23 * 3600);
    const Date beforeFall = local("2024-11-02 12:00:00", "America/New_York");
    EXPECT_EQ(base::secondsBetween(beforeFall, ny.dateByAddingDays(beforeFall, 1)), 25 * 3600);
    EXPECT_EQ(ny.dateByAddingDays(afterSpring, -1), beforeSpring);

    // A week strip from midnight on 1 November: seven different days, each at midnight, where
    // steps of 86,400 s would show 3 November twice.
    const Date start = local("2024-11-01 00:00:00", "America/New_York");
    std::set<long> days;
    for (long i = 0; i < 7; ++i) {
        auto c = ny.components(ny.dateByAddingDays(start, i));
        EXPECT_EQ(c.hour, 0);
        days.insert(c.day);
    }
    EXPECT_EQ(days, (std::set<long>{1, 2, 3, 4, 5, 6, 7}));

    EXPECT_EQ(ny.startOfDay(local("2024-11-03 23:59:00", "America/New_York")), local("2024-11-03 00:00:00", "America/New_York"));
    EXPECT_TRUE(ny.isSameDay(local("2024-11-03 00:00:00", "America/New_York"), local("2024-11-03 23:59:59", "America/New_York")));
    EXPECT_FALSE(ny.isSameDay(local("2024-11-03 23:59:59", "America/New_York"), local("2024-11-04 00:00:00", "America/New_York")));
    EXPECT_EQ(ny.dateByAddingMonths(local("2024-01-31 09:00:00", "America/New_York"), 1),
              local("2024-02-29 09:00:00", "America/New_York"));
}

TEST_F(CalendarTest, WeekStart) {
    Calendar cal("UTC");
    const Date sunday = local("2025-06-01 12:00:00", "UTC");  // June 2025 starts on a Sunday
    EXPECT_EQ(cal.daysSinceStartOfWeek(sunday), 0);
    cal.setFirstWeekday(2);  // Monday, as in a Chinese interface
    EXPECT_EQ(cal.firstWeekday(), 2);
    EXPECT_EQ(cal.daysSinceStartOfWeek(sunday), 6);
    EXPECT_EQ(cal.daysSinceStartOfWeek(local("2025-06-02 12:00:00", "UTC")), 0);
    cal.setFirstWeekday(9);
    EXPECT_EQ(cal.firstWeekday(), 2);
}

TEST_F(CalendarTest, ChineseLunarDays) {
    // Checked against published almanacs; noon in Beijing.
    struct Case { const char* day; base::LunarDate lunar; int monthDays; const char* festival; bool yearEnd; };
    const Case cases[] = {
        {"2023-01-21", {2022, 39, 12, 30, false}, 30, "除夕", true},
        {"2023-01-22", {2023, 40, 1, 1, false}, 29, "春节", false},
        {"2023-03-22", {2023, 40, 2, 1, true}, 29, "", false},  // 闰二月初一
        {"2023-09-29", {2023, 40, 8, 15, false}, 30, "中秋节", false},
        {"2024-02-09", {2023, 40, 12, 30, false}, 30, "除夕", true},
        {"2024-02-10", {2024, 41, 1, 1, false}, 29, "春节", false},
        {"2025-01-28", {2024, 41, 12, 29, false}, 29, "", true},  // a 29-day twelfth month: no 12-30
        {"2020-05-23", {2020, 37, 4, 1, true}, 29, "", false},   // 闰四月初一
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        const Date d = local((std::string(c.day) + " 12:00:00").c_str(), "Asia/Shanghai");
        base::LunarDate l = base::lunarDate(d, "Asia/Shanghai");
        EXPECT_EQ(l, c.lunar);
        EXPECT_EQ(base::daysInLunarMonth(d, "Asia/Shanghai"), c.monthDays);
        EXPECT_EQ(base::lunarFestival(l.month, l.day), c.festival);
        EXPECT_EQ(base::isLastDayOfLunarYear(d, "Asia/Shanghai"), c.yearEnd);
    }

    // The lunar day is that of the local day: 04:00 on 22 January in Beijing is still 21 January in UTC.
    const Date d = local("2023-01-21 20:00:00", "UTC");
    EXPECT_EQ(base::lunarDate(d, "Asia/Shanghai").day, 1);
    EXPECT_EQ(base::lunarDate(d, "UTC").day, 30);
    ASSERT_TRUE(TimeZone::setDefault("Asia/Shanghai"));
    EXPECT_EQ(base::lunarDate(d).month, 1);  // the process zone by default

    EXPECT_EQ(base::lunarMonthName(1), "正月");
    EXPECT_EQ(base::lunarMonthName(11), "冬月");
    EXPECT_EQ(base::lunarMonthName(12), "腊月");
    EXPECT_EQ(base::lunarMonthName(13), "");
    EXPECT_EQ(base::lunarDayName(1), "初一");
    EXPECT_EQ(base::lunarDayName(21), "廿一");
    EXPECT_EQ(base::lunarDayName(30), "三十");
    EXPECT_EQ(base::lunarDayName(0), "");
    EXPECT_EQ(base::lunarCycleYearName(1), "甲子");
    EXPECT_EQ(base::lunarCycleYearName(40), "癸卯");
    EXPECT_EQ(base::lunarCycleYearName(41), "甲辰");
    EXPECT_EQ(base::lunarCycleYearName(60), "癸亥");
    EXPECT_EQ(base::lunarFestival(12, 24), "小年");
    EXPECT_EQ(base::lunarFestival(3, 3), "");
}
