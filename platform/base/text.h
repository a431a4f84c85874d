#pragma once
// Text helpers over UTF-8 std::string: user-perceived characters (grapheme clusters) for counting
// and cutting, UTF-16 lengths, lenient number reading in the manner of the platform's string
// accessors, case mapping and searching, and the printf-style and "%@" formats.
//
// Every function accepts any bytes: ill-formed UTF-8 counts as one replacement character per
// ill-formed sequence and is carried through unchanged wherever the input is cut rather than
// rewritten.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace base::text {

// --- User-perceived characters -----------------------------------------------------------------

// Number of user-perceived characters: an emoji family, a flag, a letter with its combining marks
// and a CR LF pair each count one.
std::size_t characterCount(std::string_view s);
// The user-perceived characters of s, in order; joined they give s again byte for byte.
std::vector<std::string> characters(std::string_view s);
// The first n user-perceived characters (all of s when it has fewer).
std::string prefixCharacters(std::string_view s, std::size_t n);
// Length in UTF-16 code units (a character outside the Basic Multilingual Plane counts two).
std::size_t utf16Length(std::string_view s);
// The longest prefix of s that is at most `limit` UTF-16 code units long and ends on a character
// boundary, so a limit counted in UTF-16 units never splits a surrogate pair, a flag or a ZWJ
// sequence.
std::string cutToUtf16Limit(std::string_view s, std::size_t limit);

// --- Reading numbers ---------------------------------------------------------------------------

// The number at the start of s: leading white space, an optional sign, digits with an optional
// fraction ("12.5", ".5", "5."), and an optional exponent ("1e3"); reading stops at the first
// character that does not continue the number ("20%" reads 20). 0 when s does not begin with a
// number. Always "." as the decimal point, whatever the process locale. Overflow gives ±infinity.
// floatValue rounds the text straight to single precision ("0.7" gives exactly 0.7f).
float floatValue(std::string_view s);
double doubleValue(std::string_view s);
// Leading white space, an optional sign and decimal digits ("12.9" reads 12, "1e3" reads 1);
// saturates at the 64-bit limits; 0 when there are no digits.
std::int64_t integerValue(std::string_view s);
// integerValue clamped to the 32-bit range.
int intValue(std::string_view s);

// --- Case and searching ------------------------------------------------------------------------

// Unicode case mapping, locale-neutral (no Turkish dotless i and the like).
std::string lowercase(std::string_view s);
std::string uppercase(std::string_view s);

// The searches follow the platform's string semantics: an empty needle, prefix or suffix is never
// found (contains("abc", "") is false).
bool contains(std::string_view haystack, std::string_view needle);
// Case-insensitive by Unicode case folding ("iPhone" contains "IPHONE", "Straße" contains "STRASSE").
bool containsCaseInsensitive(std::string_view haystack, std::string_view needle);
bool hasPrefix(std::string_view s, std::string_view prefix);
bool hasSuffix(std::string_view s, std::string_view suffix);

// Pieces between the separators, empty pieces kept: split("a,,b", ",") is {"a", "", "b"};
// split("", ",") is {""}; an empty separator gives {s}.
std::vector<std::string> split(std::string_view s, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
// Every non-overlapping occurrence of `from`, left to right; an empty `from` changes nothing.
std::string replace(std::string_view s, std::string_view from, std::string_view to);
// Without leading and trailing white space and line breaks (Unicode White_Space).
std::string trim(std::string_view s);

// --- Formatting --------------------------------------------------------------------------------

// The shortest text that reads back as the same number, as "%@" prints a number: 1.8 -> "1.8",
// 1.0 -> "1", 0.5 -> "0.5", 1e21 -> "1e+21"; "nan", "inf", "-inf" for the special values.
// The UTF-8 bytes of one code point (a surrogate or a value past U+10FFFF gives U+FFFD).
std::string utf8(char32_t codePoint);

std::string numberText(double value);
// A single-precision number in its own shortest form: 0.7f -> "0.7" (not "0.699999988079071").
std::string numberText(float value);
std::string numberText(long long value);
inline std::string numberText(long value) { return numberText(static_cast<long long>(value)); }
inline std::string numberText(int value) { return numberText(static_cast<long long>(value)); }

// printf-style formatting into a string ("%.02f", "%02ld", "0x%02lx%02lx%02lx", "%.1fKB", ...).
// Always the "C" conventions ("." as the decimal point). Note that "%02f" means width 2 with the
// default six decimals: format("%02f", 1.0) is "1.000000".
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// One argument of formatObjects: a text or a number.
class FormatArg {
public:
    FormatArg(std::string s) : v_(std::move(s)) {}
    FormatArg(std::string_view s) : v_(std::string(s)) {}
    FormatArg(const char* s) : v_(std::string(s ? s : "")) {}
    FormatArg(int i) : v_(static_cast<long long>(i)) {}
    FormatArg(long i) : v_(static_cast<long long>(i)) {}
    FormatArg(long long i) : v_(i) {}
    FormatArg(unsigned i) : v_(static_cast<long long>(i)) {}
    FormatArg(unsigned long i) : v_(static_cast<long long>(i)) {}
    FormatArg(double d) : v_(d) {}
    FormatArg(float f) : v_(f) {}  // keeps its single-precision shortest text: 0.7f prints "0.7"

    // The text "%@" prints: a string as it is, a number in its shortest form.
    std::string objectText() const;
    long long integer() const;  // a text reads with integerValue
    double real() const;        // a text reads with doubleValue

private:
    std::variant<std::string, long long, double, float> v_;
};

// Formats a localisation-style template: "%@" takes the next argument's object text; "%1$@",
// "%2$ld" take the argument at that position (counted from 1); integer ("%ld", "%d", "%02ld", "%x")
// and floating ("%.1f") conversions format the argument as printf would; "%%" is a percent sign.
// A missing argument prints as empty text or 0. A malformed directive is copied as it stands.
//   formatObjects("%@ • Shot on %@", {"Vistaloom", "iPhone 15"})
//   formatObjects("%@: %ld", {"Photos", 3L})
std::string formatObjects(std::string_view fmt, std::initializer_list<FormatArg> args);
std::string formatObjects(std::string_view fmt, const std::vector<FormatArg>& args);
std::string formatObjects(std::string_view fmt, const std::vector<std::string>& args);

}  // namespace base::text
