#include "platform/base/dates.h"

#include "platform/base/clock.h"

#include <gtest/gtest.h>

using base::Date;
using base::DateFormatter;
using base::TimeZone;

namespace {

// Restores the process time zone that a test changes.
class DatesTest : public ::testing::Test {
protected:
    void SetUp() override { savedZone_ = TimeZone::defaultId(); }
    void TearDown() override { TimeZone::setDefault(savedZone_); }

    // A UTC wall-clock time.
    static Date utc(const char* text) {
        static const DateFormatter f("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "UTC");
        auto d = f.date(text);
        EXPECT_TRUE(d) << text;
        return d.value_or(Date{});
    }

private:
    std::string savedZone_;
};

}  // namespace

TEST_F(DatesTest, ReferenceDateIdsAndStamps) {
    Date newYear = base::dateFromUnixTime(1735689600);  // 2025-01-01 00:00:00 UTC
    EXPECT_EQ(newYear, utc("2025-01-01 00:00:00"));
    EXPECT_EQ(base::unixTime(newYear), 1735689600.0);
    EXPECT_EQ(base::millisecondsSinceReferenceDate(newYear), 757382400000);
    EXPECT_EQ(base::millisecondsSinceReferenceDate(Date{757382400.0019}), 757382400001);  // truncated
    EXPECT_EQ(base::millisecondsSinceReferenceDate(Date{-0.0015}), -1);                   // toward zero
    EXPECT_EQ(base::millisecondsSinceReferenceDate(Date{std::numeric_limits<double>::quiet_NaN()}), 0);

    EXPECT_EQ(base::referenceSecondsDigits(Date{757382400.125}), "757382400125");
    EXPECT_EQ(base::referenceSecondsDigits(Date{757382400}), "757382400");
    EXPECT_EQ(base::referenceSecondsDigits(Date{1e22}), "10000000000000000000000");  // never "1e+22"
    EXPECT_EQ(base::referenceSecondsDigits(Date{-12.5}), "125");

    base::Clock::setManual(true, 757382400.5);
    EXPECT_EQ(base::currentDate(), Date{757382400.5});
    base::Clock::advance(2);
    EXPECT_EQ(base::millisecondsSinceReferenceDate(), 757382402500);
    base::Clock::setManual(false);
}

TEST_F(DatesTest, FormatsAndReadsBackInEnglishAndChinese) {
    const Date d = utc("2024-05-06 13:14:15");
    struct Case { const char* pattern; const char* locale; const char* zone; const char* text; };
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss Z", "en_US_POSIX", "UTC", "2024-05-06 13:14:15 +0000"},
        {"yyyy-MM-dd HH:mm:ss Z", "en_US_POSIX", "Asia/Shanghai", "2024-05-06 21:14:15 +0800"},
        {"yyyyMMddHHmmss", "en_US", "America/New_York", "20240506091415"},
        {"YYYY:MM:dd HH:mm:ss", "en_US_POSIX", "UTC", "2024:05:06 13:14:15"},
        {"EEEE, MMMM d yyyy HH:mm:ss", "en_US_POSIX", "UTC", "Monday, May 6 2024 13:14:15"},
        {"yyyy年M月d日 EEEE HH:mm:ss", "zh_CN", "Asia/Shanghai", "2024年5月6日 星期一 21:14:15"},
        {"MMMM d EEEE HH:mm:ss yyyy", "zh-Hans", "UTC", "五月 6 星期一 13:14:15 2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + std::string(" ") + c.locale);
        DateFormatter f(c.pattern, c.locale, c.zone);
        EXPECT_EQ(f.string(d), c.text);
        EXPECT_EQ(f.date(c.text), d);
    }
    EXPECT_EQ(base::utcDescription(d), "2024-05-06 13:14:15 +0000");
}

TEST_F(DatesTest, ParsingIsStrict) {
    DateFormatter f("yyyy-MM-dd HH:mm:ss Z", "en_US_POSIX", "UTC");
    for (const char* bad : {"", "garbage", "2024-05-06", "2024-05-06 13:14:15 +0000 and more", "2024-02-30 00:00:00 +0000",
                            "2024-05-06 25:00:00 +0000", "\xFF\xFE"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(f.date(bad));
    }
}

TEST_F(DatesTest, WeekYearDiffersFromCalendarYearAtTheTurnOfTheYear) {
    DateFormatter weekYear("YYYY", "en_US_POSIX", "UTC");
    DateFormatter calendarYear(base::calendarYearPattern("YYYY"), "en_US_POSIX", "UTC");
    for (const char* day : {"2024-12-29 12:00:00", "2024-12-30 12:00:00", "2024-12-31 23:59:59"}) {
        SCOPED_TRACE(day);
        EXPECT_EQ(weekYear.string(utc(day)), "2025");
        EXPECT_EQ(calendarYear.string(utc(day)), "2024");
    }
    EXPECT_EQ(weekYear.string(utc("2024-12-28 12:00:00")), "2024");

    EXPECT_EQ(base::calendarYearPattern("YYYYMMddHHmmss"), "yyyyMMddHHmmss");
    EXPECT_EQ(base::calendarYearPattern("'Year' YYYY"), "'Year' yyyy");  // quoted letters stay
    EXPECT_EQ(base::calendarYearPattern("'It''s Y' YY"), "'It''s Y' yy");
}

TEST_F(DatesTest, FormattersFollowTheProcessTimeZone) {
    const Date d = utc("2024-01-15 12:00:00");
    DateFormatter clock("HH:mm");  // no zone: the process zone, also after it changes
    ASSERT_TRUE(TimeZone::setDefault("Asia/Shanghai"));
    EXPECT_EQ(clock.string(d), "20:00");
    ASSERT_TRUE(TimeZone::setDefault("America/New_York"));
    EXPECT_EQ(TimeZone::defaultId(), "America/New_York");
    EXPECT_EQ(clock.string(d), "07:00");
    EXPECT_EQ(clock.date("07:30"), base::dateFromUnixTime(946729800));  // 2000-01-01 07:30 in New York

    EXPECT_FALSE(TimeZone::setDefault("Nowhere/Atlantis"));
    EXPECT_EQ(TimeZone::defaultId(), "America/New_York");

    EXPECT_EQ(TimeZone::secondsFromGMT(d), -5 * 3600);
    EXPECT_EQ(TimeZone::secondsFromGMT(utc("2024-07-15 12:00:00")), -4 * 3600);  // daylight saving
    EXPECT_EQ(TimeZone::secondsFromGMT(d, "Asia/Shanghai"), 8 * 3600);
    EXPECT_EQ(TimeZone::secondsFromGMT(d, "UTC"), 0);
    EXPECT_EQ(TimeZone::secondsFromGMT(d, "Nowhere/Atlantis"), 0);
}
