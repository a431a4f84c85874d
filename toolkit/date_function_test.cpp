#include "toolkit/date_function.h"

#include <gtest/gtest.h>

#include "platform/base/calendar.h"
#include "platform/base/clock.h"
#include "platform/base/dates.h"
#include "platform/base/locale.h"

namespace {

using namespace vl;

// A fixed local zone, a manual clock and a chosen language for the duration of a test.
class DateFunctionTest : public ::testing::Test {
protected:
    void SetUp() override {
        zone_ = base::TimeZone::defaultId();
        ASSERT_TRUE(base::TimeZone::setDefault("Asia/Shanghai"));
        base::Locale::setPreferredLanguages({"en-US"});
    }
    void TearDown() override {
        base::Clock::setManual(false);
        base::TimeZone::setDefault(zone_);
        base::Locale::setPreferredLanguages({});
    }
    static base::Date local(long y, long m, long d, long hour = 12) {
        return *base::Calendar().date({y, m, d, hour, 0, 0, 0});
    }
    std::string zone_;
};

TEST_F(DateFunctionTest, NowNumbersAndTexts) {
    base::Clock::setManual(true, base::dateFromUnixTime(1735689600).sinceReferenceDate);  // 2025-01-01 00:00 UTC
    EXPECT_EQ(PublicFunction::getNowNumber(), 757382400000);
    EXPECT_EQ(PublicFunction::getNowString(), "757382400");
    EXPECT_EQ(PublicFunction::nowDateString(), "757382400");
    EXPECT_EQ(PublicFunction::todayString(), "20250101080000");

    // 2024-12-30 lies in week 1 of 2025: the text keeps the calendar year.
    base::Clock::setWallNow(local(2024, 12, 30, 9).sinceReferenceDate);
    EXPECT_EQ(PublicFunction::todayString(), "20241230090000");
}

TEST_F(DateFunctionTest, DateTextsInBothLanguages) {
    base::Date monday = local(2024, 5, 6);
    EXPECT_EQ(PublicFunction::timeStringWithDate(monday), "May 6 2024 Monday");
    EXPECT_EQ(PublicFunction::localTimeStringWithTime(monday), "Monday, May 6");
    EXPECT_EQ(PublicFunction::localTimeStringWithUTCTime(monday), "May 6 2024");
    // Just after local midnight (the previous day in UTC) the local date is printed, once.
    EXPECT_EQ(PublicFunction::localTimeStringWithUTCTime(local(2024, 5, 6, 0)), "May 6 2024");
    EXPECT_EQ(PublicFunction::localTimeStringWithUTCTime(local(2024, 5, 6, 23)), "May 6 2024");

    base::Locale::setPreferredLanguages({"zh-Hans-CN"});
    EXPECT_TRUE(PublicFunction::isChinese());
    EXPECT_EQ(PublicFunction::localTimeStringWithUTCTime(monday), "2024年5月6日");
    EXPECT_EQ(PublicFunction::timeStringWithDate(monday).substr(0, 11), "2024.05.06 ");
    EXPECT_EQ(PublicFunction::localTimeStringWithTime(monday).substr(0, 9), "5月6日 ");
    for (const char* notChinese : {"zh", "en-CN"}) {
        base::Locale::setPreferredLanguages({notChinese});
        EXPECT_FALSE(PublicFunction::isChinese()) << notChinese;
    }
}

TEST_F(DateFunctionTest, DaysOfMonth) {
    EXPECT_EQ(PublicFunction::daysOfMonth(2, 2024), 29);
    EXPECT_EQ(PublicFunction::daysOfMonth(2, 2023), 28);
    EXPECT_EQ(PublicFunction::daysOfMonth(12, 2023), 31);
    EXPECT_EQ(PublicFunction::daysOfMonth(13, 2023), 0);
}

TEST_F(DateFunctionTest, LunarDaysOfKnownDates) {
    struct Case { long y, m, d; const char* month; const char* day; const char* festival; };
    const Case cases[] = {
        {2024, 9, 17, "八月", "十五", "中秋节"},   // Mid-Autumn 2024
        {2024, 2, 10, "正月", "初一", "春节"},     // lunar new year 2024
        {2024, 2, 9, "腊月", "三十", "除夕"},
        {2024, 6, 10, "五月", "初五", "端午节"},
        {2024, 5, 6, "三月", "廿八", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        DateNode node = PublicFunction::chineseLunarDay(local(c.y, c.m, c.d));
        EXPECT_EQ(node.lunarMonth, c.month);
        EXPECT_EQ(node.lunarDay, c.day);
        if (c.festival) EXPECT_EQ(node.holiday, c.festival); else EXPECT_FALSE(node.holiday);
        EXPECT_FALSE(node.lunarYear);
        EXPECT_FALSE(node.dayString);
    }
    // The twelfth month of lunar year 2024 has 29 days: no day of it is 除夕.
    for (long day = 1; day <= 31; ++day) {
        EXPECT_NE(PublicFunction::chineseLunarDay(local(2025, 1, day)).holiday, std::optional<std::string>("除夕")) << day;
    }
}

TEST_F(DateFunctionTest, SameColourByTwoDecimals) {
    EXPECT_TRUE(IsSameColor(gfx::Color::p3(255, 0, 0), gfx::Color::displayP3(0.998, 0, 0, 1)));
    EXPECT_FALSE(IsSameColor(gfx::Color::p3(255, 0, 0), gfx::Color::displayP3(0.98, 0, 0, 1)));
    EXPECT_FALSE(PublicFunction::isSameColor(std::nullopt, gfx::Color::clear()));
    EXPECT_TRUE(PublicFunction::isSameColor(gfx::Color::white(1), gfx::Color::sRGB(1, 1, 1, 1)));
}

TEST_F(DateFunctionTest, CaptureTimeTextsAndFontFitting) {
    EXPECT_EQ(base::utcDescription(PublicFunction::dateWithString("2024:12:30 10:00:00")), "2024-12-30 02:00:00 +0000");

    gfx::TextAttributes attributes;
    attributes.font = gfx::Font::systemFont(40);
    gfx::AttributedString text("Hello world", attributes);
    EXPECT_EQ(PublicFunction::adjustedFontSizeForAttributedString(text, {2000, 200}, 40, 0), 40);
    double smaller = PublicFunction::adjustedFontSizeForAttributedString(text, {60, 200}, 40, 1);
    EXPECT_GT(smaller, 0);
    EXPECT_LT(smaller, 40);
    EXPECT_EQ(PublicFunction::sizeWithString("", gfx::Font::systemFont(12), {100, 100}, gfx::TextAlignment::Left),
              gfx::Size{});
}

}  // namespace
