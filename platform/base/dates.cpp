#include "platform/base/dates.h"

#include "platform/base/clock.h"
#include "platform/base/locale.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <mutex>

namespace base {

namespace {

std::mutex& zoneMutex() {
    static std::mutex m;
    return m;
}

// The process time zone's id, empty until first asked (then ICU's view of the system zone).
std::string& defaultZoneId() {
    static std::string id;
    return id;
}

// Bumped at every change of the process time zone, so formatters that follow it know to refresh.
std::atomic<std::uint64_t> gZoneGeneration{1};

std::string toUtf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

icu::UnicodeString fromUtf8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// A zone by id; nullptr when ICU does not know the id.
std::unique_ptr<icu::TimeZone> knownZone(const std::string& id) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(fromUtf8(id)));
    if (!zone) return nullptr;
    icu::UnicodeString resolved;
    zone->getID(resolved);
    if (resolved == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID) && id != UCAL_UNKNOWN_ZONE_ID) return nullptr;
    return zone;
}

}  // namespace

// Shared with calendar.cpp, which declares them itself to keep ICU out of every header.
namespace detail {

double toUDate(Date d) { return (d.sinceReferenceDate + kUnixTimeOfReferenceDate) * 1000.0; }
Date fromUDate(double udate) { return Date{udate / 1000.0 - kUnixTimeOfReferenceDate}; }

std::unique_ptr<icu::TimeZone> createZone(const std::string& id) {
    if (!id.empty()) {
        if (auto zone = knownZone(id)) return zone;
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone());
    }
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    if (!zone) zone.reset(icu::TimeZone::getGMT()->clone());
    return zone;
}

std::uint64_t zoneGeneration() { return gZoneGeneration.load(std::memory_order_acquire); }

}  // namespace detail

Date currentDate() { return Date{Clock::wallNow()}; }

std::int64_t millisecondsSinceReferenceDate(Date d) {
    double ms = d.sinceReferenceDate * 1000.0;
    if (!std::isfinite(ms)) return 0;
    if (ms >= 9.2233720368547758e18) return INT64_MAX;
    if (ms <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<std::int64_t>(ms);
}

std::string referenceSecondsDigits(Date d) {
    if (!std::isfinite(d.sinceReferenceDate)) return "0";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, d.sinceReferenceDate, std::chars_format::fixed);
    std::string digits;
    for (const char* p = buf; p < r.ptr; ++p) {
        if (*p >= '0' && *p <= '9') digits += *p;
    }
    return digits.empty() ? "0" : digits;
}

// --- TimeZone ----------------------------------------------------------------------------------

bool TimeZone::setDefault(const std::string& id) {
    auto zone = knownZone(id);
    if (!zone) return false;
    std::lock_guard lock(zoneMutex());
    icu::UnicodeString canonical;
    zone->getID(canonical);
    defaultZoneId() = toUtf8(canonical);
    icu::TimeZone::adoptDefault(zone.release());
    gZoneGeneration.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

std::string TimeZone::defaultId() {
    std::lock_guard lock(zoneMutex());
    if (defaultZoneId().empty()) {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
        icu::UnicodeString id;
        if (zone) zone->getID(id);
        defaultZoneId() = id.isEmpty() ? std::string("UTC") : toUtf8(id);
    }
    return defaultZoneId();
}

int TimeZone::secondsFromGMT(Date at, const std::string& id) {
    auto zone = detail::createZone(id);
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    zone->getOffset(detail::toUDate(at), false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}

bool TimeZone::isKnown(const std::string& id) { return knownZone(id) != nullptr; }

// --- DateFormatter -----------------------------------------------------------------------------

struct DateFormatter::Impl {
    std::string pattern;
    std::string localeId;
    std::string timeZoneId;

    // The ICU formatter is built on first use and after each setter. ICU formatters keep a
    // working calendar, so one call at a time.
    mutable std::mutex mutex;
    mutable std::unique_ptr<icu::SimpleDateFormat> format;
    mutable std::uint64_t generation = 0;  // process-zone generation the formatter's zone matches

    icu::SimpleDateFormat* ready() const {
        if (!format) {
            std::string loc = localeId.empty() ? Locale::preferredLanguages().front() : localeId;
            UErrorCode status = U_ZERO_ERROR;
            auto f = std::make_unique<icu::SimpleDateFormat>(fromUtf8(pattern), icu::Locale(loc.c_str()), status);
            if (U_FAILURE(status)) return nullptr;  // a malformed pattern formats nothing and reads nothing
            f->setLenient(false);
            format = std::move(f);
            generation = 0;
        }
        if (generation == 0 || (timeZoneId.empty() && generation != detail::zoneGeneration())) {
            generation = detail::zoneGeneration();
            format->adoptTimeZone(detail::createZone(timeZoneId).release());
        }
        return format.get();
    }
};

DateFormatter::DateFormatter(std::string pattern, std::string localeId, std::string timeZoneId)
    : impl_(std::make_unique<Impl>()) {
    impl_->pattern = std::move(pattern);
    impl_->localeId = std::move(localeId);
    impl_->timeZoneId = std::move(timeZoneId);
}

DateFormatter::~DateFormatter() = default;

DateFormatter::DateFormatter(const DateFormatter& other)
    : DateFormatter(other.pattern(), other.localeId(), other.timeZoneId()) {}

DateFormatter& DateFormatter::operator=(const DateFormatter& other) {
    if (this != &other) {
        setPattern(other.pattern());
        setLocale(other.localeId());
        setTimeZone(other.timeZoneId());
    }
    return *this;
}

const std::string& DateFormatter::pattern() const { return impl_->pattern; }
const std::string& DateFormatter::localeId() const { return impl_->localeId; }
const std::string& DateFormatter::timeZoneId() const { return impl_->timeZoneId; }

void DateFormatter::setPattern(std::string pattern) {
    std::lock_guard lock(impl_->mutex);
    impl_->pattern = std::move(pattern);
    impl_->format.reset();
}

void DateFormatter::setLocale(std::string localeId) {
    std::lock_guard lock(impl_->mutex);
    impl_->localeId = std::move(localeId);
    impl_->format.reset();
}

void DateFormatter::setTimeZone(std::string timeZoneId) {
    std::lock_guard lock(impl_->mutex);
    impl_->timeZoneId = std::move(timeZoneId);
    impl_->generation = 0;
}

std::string DateFormatter::string(Date d) const {
    if (!std::isfinite(d.sinceReferenceDate)) return {};
    std::lock_guard lock(impl_->mutex);
    auto* f = impl_->ready();
    if (!f) return {};
    icu::UnicodeString out;
    f->format(detail::toUDate(d), out);
    return toUtf8(out);
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
    icu::UnicodeString input = fromUtf8(text);
    std::lock_guard lock(impl_->mutex);
    auto* f = impl_->ready();
    if (!f || input.isEmpty()) return std::nullopt;
    // Fields the pattern lacks come from 2000-01-01 00:00:00 local time, as on the platform
    // ("07:30" reads as 07:30 on the first day of 2000).
    std::unique_ptr<icu::Calendar> cal(f->getCalendar()->clone());
    if (!cal) return std::nullopt;
    cal->clear();
    cal->set(2000, UCAL_JANUARY, 1, 0, 0, 0);
    icu::ParsePosition position(0);
    f->parse(input, *cal, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UDate udate = cal->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return detail::fromUDate(udate);
}

std::string calendarYearPattern(std::string_view pattern) {
    std::string out(pattern);
    bool quoted = false;
    for (char& c : out) {
        if (c == '\'') quoted = !quoted;  // "''" toggles twice and stays as it was
        else if (!quoted && c == 'Y') c = 'y';
    }
    return out;
}

std::string utcDescription(Date d) {
    static const DateFormatter formatter("yyyy-MM-dd HH:mm:ss Z", "en_US_POSIX", "UTC");
    return formatter.string(d);
}

}  // namespace base
