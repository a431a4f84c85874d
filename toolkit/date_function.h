#pragma once
// Texts and small helpers of the public function set that make no pictures: the current-time
// texts and numbers that name files and identify elements, the date texts printed on watermarks,
// calendars, wallpapers and captions (with Chinese forms when the interface is Chinese), the
// Chinese lunar month, day and festival of a date, fitting a text's font size into a box, font
// names, and colour comparison.
//
// PublicFunction is a namespace, not a class, so that the picture operations of the same set can
// live in files of their own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/value.h"
#include "platform/gfx/attributed_string.h"
#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"

namespace vl {

// One calendar day with its lunar texts. All values are unset after creation.
struct DateNode {
    std::optional<gfx::AttributedString> dayString;
    std::optional<gfx::AttributedString> weekdayString;
    std::optional<std::string> lunarYear;
    std::optional<std::string> lunarMonth;
    std::optional<std::string> lunarDay;
    std::optional<std::string> holiday;  // the lunar festival of the day, when there is one
};

// Two colours are the same when their components round to the same two decimals.
bool IsSameColor(const gfx::Color& a, const gfx::Color& b);

namespace PublicFunction {

// Seconds since 2001-01-01 00:00 UTC as their shortest decimal text with the point removed.
std::string getNowString();
std::string nowDateString();
// Milliseconds since 2001-01-01 00:00 UTC, truncated: element ids.
std::int64_t getNowNumber();
// The current local date and time as "yyyyMMddHHmmss" (calendar year).
std::string todayString();
// The first preferred language begins with "zh-".
bool isChinese();

// The date moved by the local offset from UTC at that date, so that its UTC description shows the
// local wall-clock time.
base::Date getNowDateFromDate(base::Date date);
// "2024.05.06 <localised Monday>" in Chinese, "May 6 2024 Monday" otherwise.
std::string timeStringWithDate(base::Date date);
// "5月6日 <localised Monday>" in Chinese, "Monday, May 6" otherwise.
std::string localTimeStringWithTime(base::Date date);
// "2024年5月6日" in Chinese, "May 6 2024" otherwise: the local calendar date of `date`.
std::string localTimeStringWithUTCTime(base::Date date);
// Days of the month in the Gregorian calendar; 0 for a month outside 1-12.
long daysOfMonth(long month, long year);
// The lunar month name, day name and festival of the local day containing `date`.
DateNode chineseLunarDay(base::Date date);

// The font size at which the text fits the box (the largest size when it fits already).
double adjustedFontSizeForAttributedString(const gfx::AttributedString& text, gfx::Size constraintSize,
                                           double maxFontSize, long lineNumber);

bool isSameColor(const std::optional<gfx::Color>& color, const std::optional<gfx::Color>& anotherColor);
// A date read with "yyyy:MM:dd HH:mm:ss" (the capture-time form); the current date when unreadable.
base::Date dateWithString(const std::string& text);
// The font name stored under "StoreKey_FontName"; when absent the language's default, then stored.
std::string getFontName();
// The language's font list with the stored font brought into the first `limit` entries.
std::vector<std::string> getFontNameArrayWithLimit(long limit);
// Removes blanks from the name and reports whether its bold and italic faces exist.
void validateFontWithName(const std::string& name, const std::function<void(bool valid, const std::string& fontName)>& completion);
// The size of the text in the font, wrapped by characters inside the box; zero for empty text.
gfx::Size sizeWithString(const std::string& text, const gfx::Font& font, gfx::Size constraintSize,
                         gfx::TextAlignment alignment);

}  // namespace PublicFunction
}  // namespace vl
