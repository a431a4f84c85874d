#pragma once
// Calendars: the Gregorian calendar (components of a date, a date from components, days in a month,
// stepping by calendar days) and the Chinese lunar calendar (month and day of a date, leap months,
// the lunar names and festivals). Both work in a time zone, by default the process time zone
// (base::TimeZone::setDefault), read at each call.

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/value.h"  // base::Date

namespace base {

// Fields of a date in the Gregorian calendar. month 1-12, day 1-31, weekday 1 (Sunday) to 7
// (Saturday). When a date is made from components the weekday is ignored.
struct DateComponents {
    long year = 1;  // astronomical numbering: 0 is 1 BCE
    long month = 1;
    long day = 1;
    long hour = 0;
    long minute = 0;
    long second = 0;
    long weekday = 0;
    friend bool operator==(const DateComponents&, const DateComponents&) = default;
};

class Calendar {
public:
    // A Gregorian calendar in `timeZoneId` (empty: the process time zone, as it is at each call),
    // weeks starting on Sunday.
    explicit Calendar(std::string timeZoneId = {});

    // The first day of the week, 1 (Sunday) to 7 (Saturday); a Chinese interface uses 2 (Monday).
    int firstWeekday() const { return firstWeekday_; }
    void setFirstWeekday(int weekday);  // values outside 1-7 are ignored
    const std::string& timeZoneId() const { return timeZoneId_; }

    DateComponents components(Date d) const;
    // The date of the given local wall-clock time. Fields out of range carry over (month 13 is
    // January of the next year, day 0 the last day of the previous month); a time skipped by a
    // daylight-saving change moves forward by the size of the gap. Nothing for fields so large
    // that the date is outside the calendar's range.
    std::optional<Date> date(const DateComponents& c) const;

    // The same wall-clock time `days` calendar days later (earlier when negative). Across a
    // daylight-saving change the step is 23 or 25 hours, so a day is never skipped or repeated.
    Date dateByAddingDays(Date d, long days) const;
    // The same wall-clock time `months` months later; the day is clamped to the new month's length.
    Date dateByAddingMonths(Date d, long months) const;
    // The first moment of the local day that contains d.
    Date startOfDay(Date d) const;
    bool isSameDay(Date a, Date b) const;
    // How many days d lies after the start of its week (0-6), by firstWeekday().
    int daysSinceStartOfWeek(Date d) const;
    // Days of the month that contains d.
    int daysInMonthOf(Date d) const;

    // Days of a month in the (proleptic) Gregorian calendar: 28, 29, 30 or 31; 0 when the month
    // is outside 1-12.
    static int daysInMonth(long month, long year);
    static bool isLeapYear(long year);

private:
    std::string timeZoneId_;
    int firstWeekday_ = 1;
};

// A day of the Chinese lunar calendar.
struct LunarDate {
    long year = 0;           // the Gregorian year in which this lunar year began (2023 for 癸卯)
    int cycleYear = 0;       // position in the sexagenary cycle, 1 (甲子) to 60 (癸亥)
    int month = 0;           // 1-12; a leap month has the number of the month it repeats
    int day = 0;             // 1-30
    bool isLeapMonth = false;
    friend bool operator==(const LunarDate&, const LunarDate&) = default;
};

// The lunar date of the local day (in `timeZoneId`, empty: the process time zone) that contains d.
LunarDate lunarDate(Date d, const std::string& timeZoneId = {});
// Days (29 or 30) of the lunar month that contains d.
int daysInLunarMonth(Date d, const std::string& timeZoneId = {});
// Whether d's local day is the last day of its lunar year (the eve of the lunar new year), which
// is the 29th or the 30th of the twelfth month.
bool isLastDayOfLunarYear(Date d, const std::string& timeZoneId = {});

// Names: "正月" ... "冬月", "腊月" for months 1-12; "初一" ... "三十" for days 1-30; the cycle-year
// name "甲子" ... "癸亥" for 1-60. Empty outside those ranges.
std::string_view lunarMonthName(int month);
std::string_view lunarDayName(int day);
std::string_view lunarCycleYearName(int cycleYear);
// The festival of a lunar month and day ("8-15" is "中秋节", "12-30" is "除夕"); empty when none.
// The table is by month and day only: a leap month's days look the same up, and 除夕 is listed only
// for the 30th of the twelfth month (see isLastDayOfLunarYear for a twelfth month of 29 days).
std::string_view lunarFestival(int month, int day);

}  // namespace base
