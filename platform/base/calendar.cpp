#include "platform/base/calendar.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace base {

// Defined in dates.cpp.
namespace detail {
double toUDate(Date d);
Date fromUDate(double udate);
std::unique_ptr<icu::TimeZone> createZone(const std::string& id);
}  // namespace detail

namespace {

// ICU fields are 32-bit; values beyond this are far outside any representable date anyway.
constexpr long kFieldLimit = 100'000'000;

int32_t field(long v) { return static_cast<int32_t>(std::clamp(v, -kFieldLimit, kFieldLimit)); }

std::unique_ptr<icu::Calendar> gregorian(const std::string& zoneId, int firstWeekday) {
    UErrorCode status = U_ZERO_ERROR;
    auto cal = std::make_unique<icu::GregorianCalendar>(detail::createZone(zoneId).release(), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return nullptr;
    cal->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(firstWeekday));
    cal->setLenient(true);
    return cal;
}

std::unique_ptr<icu::Calendar> chinese(const std::string& zoneId) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(
        icu::Calendar::createInstance(detail::createZone(zoneId).release(), icu::Locale("zh@calendar=chinese"), status));
    if (U_FAILURE(status)) return nullptr;
    return cal;
}

bool setDate(icu::Calendar& cal, Date d) {
    if (!std::isfinite(d.sinceReferenceDate)) return false;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(detail::toUDate(d), status);
    return U_SUCCESS(status);
}

// The calendar's time as a date, or `fallback` when ICU cannot compute it.
Date timeOf(icu::Calendar& cal, Date fallback) {
    UErrorCode status = U_ZERO_ERROR;
    UDate t = cal.getTime(status);
    return U_SUCCESS(status) ? detail::fromUDate(t) : fallback;
}

// The related Gregorian year of ICU's extended Chinese year: the cycle count starts in 2637 BCE.
constexpr long kChineseEpochOffset = 2637;

}  // namespace

// --- Gregorian ---------------------------------------------------------------------------------

Calendar::Calendar(std::string timeZoneId) : timeZoneId_(std::move(timeZoneId)) {}

void Calendar::setFirstWeekday(int weekday) {
    if (weekday >= 1 && weekday <= 7) firstWeekday_ = weekday;
}

DateComponents Calendar::components(Date d) const {
    DateComponents c;
    auto cal = gregorian(timeZoneId_, firstWeekday_);
    if (!cal || !setDate(*cal, d)) return c;
    UErrorCode status = U_ZERO_ERROR;
    c.year = cal->get(UCAL_EXTENDED_YEAR, status);  // 0 is 1 BCE, as astronomers count
    c.month = cal->get(UCAL_MONTH, status) + 1;
    c.day = cal->get(UCAL_DATE, status);
    c.hour = cal->get(UCAL_HOUR_OF_DAY, status);
    c.minute = cal->get(UCAL_MINUTE, status);
    c.second = cal->get(UCAL_SECOND, status);
    c.weekday = cal->get(UCAL_DAY_OF_WEEK, status);
    if (U_FAILURE(status)) return DateComponents{};
    return c;
}

std::optional<Date> Calendar::date(const DateComponents& c) const {
    // Past these the date leaves the range ICU computes reliably (about ±5 million years).
    if (std::abs(c.year) > 1'000'000) return std::nullopt;
    for (long v : {c.month, c.day, c.hour, c.minute, c.second}) {
        if (std::abs(v) > kFieldLimit) return std::nullopt;
    }
    auto cal = gregorian(timeZoneId_, firstWeekday_);
    if (!cal) return std::nullopt;
    cal->clear();
    cal->set(UCAL_EXTENDED_YEAR, field(c.year));
    cal->set(UCAL_MONTH, field(c.month - 1));
    cal->set(UCAL_DATE, field(c.day));
    cal->set(UCAL_HOUR_OF_DAY, field(c.hour));
    cal->set(UCAL_MINUTE, field(c.minute));
    cal->set(UCAL_SECOND, field(c.second));
    UErrorCode status = U_ZERO_ERROR;
    UDate t = cal->getTime(status);
    if (U_FAILURE(status) || !std::isfinite(t)) return std::nullopt;
    return detail::fromUDate(t);
}

Date Calendar::dateByAddingDays(Date d, long days) const {
    auto cal = gregorian(timeZoneId_, firstWeekday_);
    if (!cal || !setDate(*cal, d)) return d;
    UErrorCode status = U_ZERO_ERROR;
    cal->add(UCAL_DATE, field(days), status);
    return U_SUCCESS(status) ? timeOf(*cal, d) : d;
}

Date Calendar::dateByAddingMonths(Date d, long months) const {
    auto cal = gregorian(timeZoneId_, firstWeekday_);
    if (!cal || !setDate(*cal, d)) return d;
    UErrorCode status = U_ZERO_ERROR;
    cal->add(UCAL_MONTH, field(months), status);
    return U_SUCCESS(status) ? timeOf(*cal, d) : d;
}

Date Calendar::startOfDay(Date d) const {
    auto cal = gregorian(timeZoneId_, firstWeekday_);
    if (!cal || !setDate(*cal, d)) return d;
    cal->set(UCAL_HOUR_OF_DAY, 0);
    cal->set(UCAL_MINUTE, 0);
    cal->set(UCAL_SECOND, 0);
    cal->set(UCAL_MILLISECOND, 0);
    return timeOf(*cal, d);
}

bool Calendar::isSameDay(Date a, Date b) const {
    DateComponents ca = components(a), cb = components(b);
    return ca.year == cb.year && ca.month == cb.month && ca.day == cb.day;
}

int Calendar::daysSinceStartOfWeek(Date d) const {
    long weekday = components(d).weekday;
    if (weekday < 1) return 0;
    return static_cast<int>((weekday - firstWeekday_ + 7) % 7);
}

int Calendar::daysInMonthOf(Date d) const {
    DateComponents c = components(d);
    return daysInMonth(c.month, c.year);
}

bool Calendar::isLeapYear(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int Calendar::daysInMonth(long month, long year) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// --- Chinese lunar calendar --------------------------------------------------------------------

LunarDate lunarDate(Date d, const std::string& timeZoneId) {
    LunarDate l;
    auto cal = chinese(timeZoneId);
    if (!cal || !setDate(*cal, d)) return l;
    UErrorCode status = U_ZERO_ERROR;
    l.year = cal->get(UCAL_EXTENDED_YEAR, status) - kChineseEpochOffset;
    l.cycleYear = cal->get(UCAL_YEAR, status);
    l.month = cal->get(UCAL_MONTH, status) + 1;
    l.day = cal->get(UCAL_DATE, status);
    l.isLeapMonth = cal->get(UCAL_IS_LEAP_MONTH, status) != 0;
    if (U_FAILURE(status)) return LunarDate{};
    return l;
}

int daysInLunarMonth(Date d, const std::string& timeZoneId) {
    // Step to the 30th day counted from the month's first: it is either still this month's 30th or
    // already the next month's 1st. (ICU's own month-length answer ignores the leap-month flag.)
    auto cal = chinese(timeZoneId);
    if (!cal || !setDate(*cal, d)) return 0;
    UErrorCode status = U_ZERO_ERROR;
    int day = cal->get(UCAL_DATE, status);
    cal->add(UCAL_DATE, 30 - day, status);
    int later = cal->get(UCAL_DATE, status);
    if (U_FAILURE(status)) return 0;
    return later == 30 ? 30 : 29;
}

bool isLastDayOfLunarYear(Date d, const std::string& timeZoneId) {
    auto cal = chinese(timeZoneId);
    if (!cal || !setDate(*cal, d)) return false;
    UErrorCode status = U_ZERO_ERROR;
    cal->add(UCAL_DATE, 1, status);
    return U_SUCCESS(status) && cal->get(UCAL_MONTH, status) == 0 && cal->get(UCAL_DATE, status) == 1 &&
           cal->get(UCAL_IS_LEAP_MONTH, status) == 0 && U_SUCCESS(status);
}

std::string_view lunarMonthName(int month) {
    static constexpr std::string_view kNames[12] = {"正月", "二月", "三月", "四月", "五月", "六月",
                                                    "七月", "八月", "九月", "十月", "冬月", "腊月"};
    return month >= 1 && month <= 12 ? kNames[month - 1] : std::string_view();
}

std::string_view lunarDayName(int day) {
    static constexpr std::string_view kNames[30] = {
        "初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
        "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
        "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
    return day >= 1 && day <= 30 ? kNames[day - 1] : std::string_view();
}

std::string_view lunarCycleYearName(int cycleYear) {
    // The stems advance every year, the branches too, so year n pairs stem (n-1) % 10 with
    // branch (n-1) % 12. Each name is two three-byte characters.
    static constexpr std::string_view kStems = "甲乙丙丁戊己庚辛壬癸";
    static constexpr std::string_view kBranches = "子丑寅卯辰巳午未申酉戌亥";
    static const auto kNames = [] {
        std::array<std::string, 60> names;
        for (int i = 0; i < 60; ++i) {
            names[i] = std::string(kStems.substr(3 * (i % 10), 3)) + std::string(kBranches.substr(3 * (i % 12), 3));
        }
        return names;
    }();
    return cycleYear >= 1 && cycleYear <= 60 ? std::string_view(kNames[cycleYear - 1]) : std::string_view();
}

std::string_view lunarFestival(int month, int day) {
    struct Festival {
        int month, day;
        std::string_view name;
    };
    static constexpr Festival kFestivals[] = {
        {1, 1, "春节"},    {1, 15, "元宵节"}, {5, 5, "端午节"}, {7, 7, "七夕"},   {7, 15, "中元节"},
        {8, 15, "中秋节"}, {9, 9, "重阳节"},  {12, 8, "腊八"},  {12, 24, "小年"}, {12, 30, "除夕"}};
    for (const auto& f : kFestivals) {
        if (f.month == month && f.day == day) return f.name;
    }
    return {};
}

}  // namespace base
