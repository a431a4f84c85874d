#pragma once
// Dates on the reference-date time line, the process time zone, and date formatting and parsing
// with date patterns ("yyyy-MM-dd HH:mm:ss", "MMMM", "EEEE", ...) in a given locale.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/value.h"  // base::Date

namespace base {

// Unix time of the reference date 2001-01-01 00:00:00 UTC.
inline constexpr double kUnixTimeOfReferenceDate = 978307200.0;

// The current wall-clock date, read from base::Clock::wallNow() (so a manual test clock moves it).
Date currentDate();
inline Date dateFromUnixTime(double secondsSince1970) { return Date{secondsSince1970 - kUnixTimeOfReferenceDate}; }
inline double unixTime(Date d) { return d.sinceReferenceDate + kUnixTimeOfReferenceDate; }
inline Date dateByAddingSeconds(Date d, double seconds) { return Date{d.sinceReferenceDate + seconds}; }
// Seconds from `from` to `to` (negative when `to` is earlier).
inline double secondsBetween(Date from, Date to) { return to.sinceReferenceDate - from.sinceReferenceDate; }

// Whole milliseconds since the reference date, truncated toward zero: the element and file ids.
// 2025-01-01 00:00:00 UTC gives 757382400000. Non-finite dates give 0.
std::int64_t millisecondsSinceReferenceDate(Date d);
inline std::int64_t millisecondsSinceReferenceDate() { return millisecondsSinceReferenceDate(currentDate()); }

// The seconds since the reference date as their shortest decimal text with the point removed:
// 757382400.125 gives "757382400125", 757382400 gives "757382400". Only digits (a date before the
// reference date loses its sign). Two dates can give the same text; callers that need unique
// names add a counter.
std::string referenceSecondsDigits(Date d);

// The process time zone and other zones by IANA id ("Asia/Shanghai", "America/New_York", "UTC").
class TimeZone {
public:
    // Makes `id` the process time zone that formatters, calendars and the lunar calendar use by
    // default. False (and nothing changed) when the id is unknown.
    static bool setDefault(const std::string& id);
    // The process time zone's id; at start the system's own zone (TZ or /etc/localtime).
    static std::string defaultId();
    // Offset of local time from UTC at `at`, in seconds (east positive), daylight saving included.
    // An empty id means the process time zone; an unknown id gives 0 (treated as UTC).
    static int secondsFromGMT(Date at, const std::string& id = {});
    static bool isKnown(const std::string& id);
};

// Formats dates as text and reads them back with a date pattern, in a locale ("en_US_POSIX",
// "en_US", "zh_CN", "zh-Hans", ...) and a time zone. Patterns follow the Unicode date field
// symbols; note that "YYYY" is the week-based year, which differs from the calendar year "yyyy"
// in the last days of December and the first days of January (2024-12-30 prints as "2025" with
// "YYYY"). Code that shows a calendar year through a pattern written with "YYYY" passes it through
// calendarYearPattern() first.
//
// Parsing is strict, as the platform's formatters are: the whole text must match the pattern, and
// fields the pattern lacks come from 2000-01-01 00:00:00 in the formatter's time zone.
// string() and date() may run on several threads at once; change the pattern, locale or time zone
// only while no other thread uses the formatter.
class DateFormatter {
public:
    // An empty locale id means the first preferred language (base::Locale); an empty time zone id
    // follows the process time zone, also after it changes.
    explicit DateFormatter(std::string pattern, std::string localeId = "en_US_POSIX", std::string timeZoneId = {});
    ~DateFormatter();
    DateFormatter(const DateFormatter& other);
    DateFormatter& operator=(const DateFormatter& other);

    const std::string& pattern() const;
    void setPattern(std::string pattern);
    const std::string& localeId() const;
    void setLocale(std::string localeId);
    const std::string& timeZoneId() const;  // empty: the process time zone
    void setTimeZone(std::string timeZoneId);

    std::string string(Date d) const;
    // The date the text names, or nothing when the text does not match the pattern.
    std::optional<Date> date(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The pattern with the week-based year "Y" replaced by the calendar year "y" (outside quoted
// literals): "YYYYMMddHHmmss" -> "yyyyMMddHHmmss".
std::string calendarYearPattern(std::string_view pattern);

// The date as the platform describes a date: "yyyy-MM-dd HH:mm:ss +0000", always in UTC.
std::string utcDescription(Date d);

}  // namespace base
