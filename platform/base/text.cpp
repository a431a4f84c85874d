#include "platform/base/text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <memory>

namespace base::text {

namespace {

// --- Grapheme boundaries -----------------------------------------------------------------------

// Creating a character break iterator loads rule data; each thread keeps one and rebinds it to new
// text, because a break iterator must not be shared between threads.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

// Byte offsets of the user-perceived character boundaries of s, 0 and s.size() included. The
// break iterator reads the UTF-8 bytes directly, so the offsets index the original text even where
// it is ill-formed.
std::vector<std::size_t> boundaries(std::string_view s) {
    std::vector<std::size_t> result{0};
    if (s.empty()) return result;
    icu::BreakIterator* it = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = it ? utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status) : nullptr;
    if (ut && U_SUCCESS(status)) {
        it->setText(ut, status);
        if (U_SUCCESS(status)) {
            for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
                result.push_back(static_cast<std::size_t>(b));
            }
        }
        // The iterator keeps its own shallow copy of the UText; it reads s no more after this call
        // and is rebound before its next use.
        utext_close(ut);
    }
    if (result.back() != s.size()) {
        // Without ICU data every code point counts as a character.
        result.assign(1, 0);
        int32_t i = 0;
        const int32_t n = static_cast<int32_t>(s.size());
        while (i < n) {
            UChar32 c;
            U8_NEXT(s.data(), i, n, c);
            (void)c;
            result.push_back(static_cast<std::size_t>(i));
        }
    }
    return result;
}

std::size_t utf16Units(std::string_view s) {
    std::size_t units = 0;
    int32_t i = 0;
    const int32_t n = static_cast<int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        units += (c > 0xFFFF) ? 2 : 1;  // ill-formed sequences (c < 0) read as one U+FFFD
    }
    return units;
}

// --- Numbers -----------------------------------------------------------------------------------

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the decimal number at the start of s (after the blanks at `start`), 0 when none.
std::size_t numberLength(std::string_view s, std::size_t start) {
    std::size_t i = start;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) ++j;
            i = j;
        }
    }
    return i - start;
}

// The number text at the start of s, blanks skipped; empty when there is none.
std::string leadingNumber(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size() && isBlank(s[start])) ++start;
    return std::string(s.substr(start, numberLength(s, start)));
}

locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// --- Case --------------------------------------------------------------------------------------

icu::UnicodeString fromUtf8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

std::size_t characterCount(std::string_view s) { return boundaries(s).size() - 1; }

std::vector<std::string> characters(std::string_view s) {
    auto b = boundaries(s);
    std::vector<std::string> result;
    result.reserve(b.size() - 1);
    for (std::size_t i = 1; i < b.size(); ++i) result.emplace_back(s.substr(b[i - 1], b[i] - b[i - 1]));
    return result;
}

std::string prefixCharacters(std::string_view s, std::size_t n) {
    auto b = boundaries(s);
    if (n + 1 >= b.size()) return std::string(s);
    return std::string(s.substr(0, b[n]));
}

std::size_t utf16Length(std::string_view s) { return utf16Units(s); }

std::string cutToUtf16Limit(std::string_view s, std::size_t limit) {
    if (utf16Units(s) <= limit) return std::string(s);
    auto b = boundaries(s);
    std::size_t units = 0;
    std::size_t end = 0;
    for (std::size_t i = 1; i < b.size(); ++i) {
        units += utf16Units(s.substr(b[i - 1], b[i] - b[i - 1]));
        if (units > limit) break;
        end = b[i];
    }
    return std::string(s.substr(0, end));
}

float floatValue(std::string_view s) {
    std::string number = leadingNumber(s);
    if (number.empty()) return 0;
    return strtof_l(number.c_str(), nullptr, cLocale());
}

double doubleValue(std::string_view s) {
    std::string number = leadingNumber(s);
    if (number.empty()) return 0;
    return strtod_l(number.c_str(), nullptr, cLocale());
}

std::int64_t integerValue(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Accumulate as a negative number so that the most negative value is reachable.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool saturated = false;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        int digit = s[i] - '0';
        if (saturated) continue;
        if (value < (kMin + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated) return negative ? kMin : std::numeric_limits<std::int64_t>::max();
    if (negative) return value;
    return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

int intValue(std::string_view s) {
    std::int64_t v = integerValue(s);
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::string lowercase(std::string_view s) {
    icu::UnicodeString u = fromUtf8(s);
    u.toLower(icu::Locale::getRoot());
    return toUtf8(u);
}

std::string uppercase(std::string_view s) {
    icu::UnicodeString u = fromUtf8(s);
    u.toUpper(icu::Locale::getRoot());
    return toUtf8(u);
}

bool contains(std::string_view haystack, std::string_view needle) {
    return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

bool containsCaseInsensitive(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return false;
    icu::UnicodeString h = fromUtf8(haystack);
    icu::UnicodeString n = fromUtf8(needle);
    h.foldCase();
    n.foldCase();
    return h.indexOf(n) >= 0;
}

bool hasPrefix(std::string_view s, std::string_view prefix) { return !prefix.empty() && s.starts_with(prefix); }

bool hasSuffix(std::string_view s, std::string_view suffix) { return !suffix.empty() && s.ends_with(suffix); }

std::vector<std::string> split(std::string_view s, std::string_view separator) {
    if (separator.empty()) return {std::string(s)};
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = s.find(separator); at != std::string_view::npos; at = s.find(separator, start)) {
        parts.emplace_back(s.substr(start, at - start));
        start = at + separator.size();
    }
    parts.emplace_back(s.substr(start));
    return parts;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::string replace(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(s);
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = s.find(from); at != std::string_view::npos; at = s.find(from, start)) {
        out += s.substr(start, at - start);
        out += to;
        start = at + from.size();
    }
    out += s.substr(start);
    return out;
}

std::string trim(std::string_view s) {
    const int32_t n = static_cast<int32_t>(s.size());
    int32_t begin = 0;
    while (begin < n) {
        int32_t i = begin;
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = i;
    }
    int32_t end = n;
    while (end > begin) {
        int32_t i = end;
        UChar32 c;
        U8_PREV(s.data(), 0, i, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = i;
    }
    return std::string(s.substr(begin, end - begin));
}

namespace {
template <class F>
std::string shortestFloatText(F value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}
}  // namespace

std::string utf8(char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

std::string numberText(double value) { return shortestFloatText(value); }
std::string numberText(float value) { return shortestFloatText(value); }

std::string numberText(long long value) { return std::to_string(value); }

namespace {

std::string vformat(const char* fmt, va_list args) {
    if (!fmt) return {};
    // Format under the "C" locale so that "%.1f" always writes a point.
    locale_t previous = uselocale(cLocale());
    char small[256];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0 && static_cast<std::size_t>(n) < sizeof small) {
        out.assign(small, static_cast<std::size_t>(n));
    } else if (n > 0) {
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, args);
        out.resize(static_cast<std::size_t>(n));
    }
    uselocale(previous);
    return out;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// One printf directive built by formatObjects (width and precision are at most three digits).
template <typename T>
std::string formatDirective(const std::string& spec, T v) {
    locale_t previous = uselocale(cLocale());
    std::string out;
    int n = std::snprintf(nullptr, 0, spec.c_str(), v);
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n) + 1);
        std::snprintf(out.data(), out.size(), spec.c_str(), v);
        out.resize(static_cast<std::size_t>(n));
    }
    uselocale(previous);
    return out;
}
#pragma GCC diagnostic pop

}  // namespace

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = vformat(fmt, args);
    va_end(args);
    return out;
}

std::string FormatArg::objectText() const {
    if (auto s = std::get_if<std::string>(&v_)) return *s;
    if (auto i = std::get_if<long long>(&v_)) return numberText(*i);
    if (auto f = std::get_if<float>(&v_)) return numberText(*f);
    return numberText(std::get<double>(v_));
}

long long FormatArg::integer() const {
    if (auto s = std::get_if<std::string>(&v_)) return integerValue(*s);
    if (auto i = std::get_if<long long>(&v_)) return *i;
    double d = real();
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(d);
}

double FormatArg::real() const {
    if (auto s = std::get_if<std::string>(&v_)) return doubleValue(*s);
    if (auto i = std::get_if<long long>(&v_)) return static_cast<double>(*i);
    if (auto f = std::get_if<float>(&v_)) return *f;
    return std::get<double>(v_);
}

namespace {

std::string formatObjectsImpl(std::string_view fmt, const FormatArg* args, std::size_t count) {
    static const FormatArg kMissing{std::string()};
    std::string out;
    std::size_t next = 0;  // the argument a directive without a position takes
    std::size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        std::size_t start = i++;
        if (i < fmt.size() && fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Optional position "n$".
        std::size_t position = 0;
        {
            std::size_t j = i;
            std::size_t value = 0;
            while (j < fmt.size() && isDigit(fmt[j]) && value < 1000) value = value * 10 + std::size_t(fmt[j++] - '0');
            if (j > i && j < fmt.size() && fmt[j] == '$' && value > 0) {
                position = value;
                i = j + 1;
            }
        }
        // Flags, width and precision, copied into the printf directive (no '*').
        std::string spec = "%";
        while (i < fmt.size() && std::string_view("-+ 0#'").find(fmt[i]) != std::string_view::npos) spec += fmt[i++];
        bool malformed = false;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                if (i >= fmt.size() || fmt[i] != '.') break;
                spec += fmt[i++];
            }
            std::size_t digits = 0;
            while (i < fmt.size() && isDigit(fmt[i])) spec += fmt[i++], ++digits;
            if (digits > 3) malformed = true;  // a width or precision of 1000 or more is not plausible
        }
        // Length modifiers are replaced by our own argument widths.
        while (i < fmt.size() && std::string_view("hlqLzjt").find(fmt[i]) != std::string_view::npos) ++i;
        if (i >= fmt.size() || malformed) {
            out.append(fmt.substr(start, i - start));
            continue;
        }
        char conversion = fmt[i++];
        std::size_t index = position ? position - 1 : next++;
        const FormatArg& arg = index < count ? args[index] : kMissing;
        switch (conversion) {
        case '@':
        case 's':
            // Texts are inserted whole; a byte-counting width or precision could split a character.
            out += arg.objectText();
            break;
        case 'd':
        case 'i':
            out += formatDirective(spec + "ll" + conversion, arg.integer());
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            out += formatDirective(spec + "ll" + conversion, static_cast<unsigned long long>(arg.integer()));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            out += formatDirective(spec + conversion, arg.real());
            break;
        default:
            // Not a directive we know: keep its text as it stands.
            out.append(fmt.substr(start, i - start));
            if (!position) --next;
            break;
        }
    }
    return out;
}

}  // namespace

std::string formatObjects(std::string_view fmt, std::initializer_list<FormatArg> args) {
    return formatObjectsImpl(fmt, args.begin(), args.size());
}

std::string formatObjects(std::string_view fmt, const std::vector<FormatArg>& args) {
    return formatObjectsImpl(fmt, args.data(), args.size());
}

std::string formatObjects(std::string_view fmt, const std::vector<std::string>& args) {
    std::vector<FormatArg> converted(args.begin(), args.end());
    return formatObjects(fmt, converted);
}

}  // namespace base::text
