#include "toolkit/date_function.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/calendar.h"
#include "platform/base/dates.h"
#include "platform/base/locale.h"
#include "platform/base/localization.h"
#include "platform/base/settings.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text_layout.h"

namespace vl {
namespace {

const char* const kWeekdayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

std::string weekdayName(long weekday) { return weekday >= 1 && weekday <= 7 ? kWeekdayNames[weekday - 1] : ""; }
std::string monthName(long month) { return month >= 1 && month <= 12 ? kMonthNames[month - 1] : ""; }

std::string format(const char* pattern, auto... values) {
    char buffer[256];
    int n = std::snprintf(buffer, sizeof buffer, pattern, values...);
    if (n < 0) return {};
    return std::string(buffer, std::min<std::size_t>(std::size_t(n), sizeof buffer - 1));
}

std::string twoDecimalComponents(const gfx::Color& c) {
    auto rgba = c.rgbaIn(*c.space());
    // A grey colour repeats its one component; compare in its own numbers as the text form does.
    if (c.components().size() == 1) rgba = {c.components()[0], c.components()[0], c.components()[0], c.alpha()};
    return format("%.2f%.2f%.2f%.2f", rgba[0], rgba[1], rgba[2], rgba[3]);
}

const char* const kFontNameKey = "StoreKey_FontName";

}  // namespace

bool IsSameColor(const gfx::Color& a, const gfx::Color& b) { return twoDecimalComponents(a) == twoDecimalComponents(b); }

namespace PublicFunction {

std::string getNowString() { return base::referenceSecondsDigits(base::currentDate()); }
std::string nowDateString() { return getNowString(); }
std::int64_t getNowNumber() { return base::millisecondsSinceReferenceDate(); }

std::string todayString() {
    // Calendar year ("yyyy"): the week-based year shows the next year in the last days of December.
    base::DateFormatter formatter("yyyyMMddHHmmss", "en_US_POSIX");
    return formatter.string(base::currentDate());
}

bool isChinese() { return base::Locale::prefersChinese(); }

base::Date getNowDateFromDate(base::Date date) {
    return base::dateByAddingSeconds(date, base::TimeZone::secondsFromGMT(date));
}

std::string timeStringWithDate(base::Date date) {
    auto c = base::Calendar().components(date);
    if (isChinese()) {
        return format("%04ld.%02ld.%02ld %s", c.year, c.month, c.day, base::localized(weekdayName(c.weekday)).c_str());
    }
    return format("%s %ld %04ld %s", monthName(c.month).c_str(), c.day, c.year, weekdayName(c.weekday).c_str());
}

std::string localTimeStringWithTime(base::Date date) {
    auto c = base::Calendar().components(date);
    if (isChinese()) {
        return format("%ld月%ld日 %s", c.month, c.day, base::localized(weekdayName(c.weekday)).c_str());
    }
    return format("%s, %s %ld", weekdayName(c.weekday).c_str(), monthName(c.month).c_str(), c.day);
}

std::string localTimeStringWithUTCTime(base::Date date) {
    // The local calendar date, taken once (shifting the date and then splitting it in the local
    // zone again would apply the offset twice).
    auto c = base::Calendar().components(date);
    if (isChinese()) return format("%ld年%ld月%ld日", c.year, c.month, c.day);
    return format("%s %ld %ld", monthName(c.month).c_str(), c.day, c.year);
}

long daysOfMonth(long month, long year) { return base::Calendar::daysInMonth(month, year); }

DateNode chineseLunarDay(base::Date date) {
    auto lunar = base::lunarDate(date);
    DateNode node;
    node.lunarMonth = std::string(base::lunarMonthName(lunar.month));
    node.lunarDay = std::string(base::lunarDayName(lunar.day));
    auto festival = base::lunarFestival(lunar.month, lunar.day);
    if (!festival.empty()) node.holiday = std::string(festival);
    return node;
}

double adjustedFontSizeForAttributedString(const gfx::AttributedString& text, gfx::Size constraintSize,
                                           double maxFontSize, long lineNumber) {
    gfx::TextDrawingContext context;
    context.minimumScaleFactor = 0;
    gfx::Size box{lineNumber != 0 ? 1e12 : constraintSize.width, constraintSize.height};
    gfx::Rect measured = gfx::boundingRect(text, box, gfx::kTextLineFragmentsAndLeading, &context);
    double w = measured.size.width, h = measured.size.height;
    if (w <= constraintSize.width && h <= constraintSize.height) return maxFontSize;
    double factor;
    if (h > constraintSize.height) {
        factor = constraintSize.height / h * 0.5;
    } else if (constraintSize.width / w > 1) {
        factor = constraintSize.height / h;
    } else {
        factor = constraintSize.width / w;
    }
    return factor * context.actualScaleFactor * maxFontSize;
}

bool isSameColor(const std::optional<gfx::Color>& color, const std::optional<gfx::Color>& anotherColor) {
    if (!color || !anotherColor) return false;
    return IsSameColor(*color, *anotherColor);
}

base::Date dateWithString(const std::string& text) {
    base::DateFormatter formatter("yyyy:MM:dd HH:mm:ss");
    if (auto d = formatter.date(text)) return *d;
    return base::currentDate();
}

std::string getFontName() {
    auto& defaults = base::UserDefaults::standard();
    if (auto stored = defaults.stringForKey(kFontNameKey)) return *stored;
    std::string name = isChinese() ? "PingFang SC" : "HelveticaNeue";
    defaults.set(kFontNameKey, base::Value(name));
    return name;
}

std::vector<std::string> getFontNameArrayWithLimit(long limit) {
    std::vector<std::string> fonts;
    if (isChinese()) {
        fonts = {"CXLiHKS", "FZSuXinShiLiuKaiS-R-GB", "FZCuyuan-M03S", "Hiragino Mincho ProN", "PingFang SC", "书体坊米芾体"};
    } else {
        fonts = {"Avenir", "Bradley Hand", "Chalkboard SE", "HelveticaNeue", "Marker Felt"};
    }
    std::string stored = getFontName();
    auto it = std::find(fonts.begin(), fonts.end(), stored);
    if (it == fonts.end()) {
        fonts.insert(fonts.begin(), stored);
    } else if (limit >= 0 && it - fonts.begin() >= limit) {
        std::iter_swap(fonts.begin(), it);
    }
    if (limit >= 0 && std::size_t(limit) < fonts.size()) fonts.resize(std::size_t(limit));
    if (limit < 0) fonts.clear();
    return fonts;
}

void validateFontWithName(const std::string& name, const std::function<void(bool, const std::string&)>& completion) {
    std::string cleaned;
    for (char ch : name) {
        if (ch != ' ') cleaned += ch;
    }
    bool valid = gfx::Font::named(cleaned + "-Bold", 18).has_value() && gfx::Font::named(cleaned + "-Italic", 18).has_value();
    if (completion) completion(valid, cleaned);
}

gfx::Size sizeWithString(const std::string& text, const gfx::Font& font, gfx::Size constraintSize,
                         gfx::TextAlignment alignment) {
    if (text.empty()) return {0, 0};
    gfx::ParagraphStyle style;
    style.lineBreakMode = gfx::LineBreakMode::CharWrap;
    style.alignment = alignment;
    gfx::TextAttributes attributes;
    attributes.font = font;
    attributes.paragraphStyle = style;
    return gfx::boundingRect(gfx::AttributedString(text, attributes), constraintSize).size;
}

}  // namespace PublicFunction
}  // namespace vl
