#include "platform/base/model_mapping.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace base {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view skipBlanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    return s.substr(i);
}

// The integer that the text begins with, after blanks and an optional sign: "  -42px" -> -42.
// Saturates at the limits of the type; 0 and ok = false when there is no digit.
std::int64_t leadingInteger(std::string_view s, bool& ok) {
    s = skipBlanks(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    ok = !s.empty() && isDigit(s[0]);
    // Accumulate toward the negative side, which holds one more value than the positive side.
    std::int64_t value = 0;
    bool saturated = false;
    for (char c : s) {
        if (!isDigit(c)) break;
        int digit = c - '0';
        if (value < (INT64_MIN + digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 - digit;
    }
    if (saturated) return negative ? INT64_MIN : INT64_MAX;
    if (negative) return value;
    return value == INT64_MIN ? INT64_MAX : -value;
}

// The decimal number that the text begins with, after blanks: an optional sign, digits with an
// optional fraction, and an optional exponent ("  2.5e3x" -> 2500). Hexadecimal forms, "inf" and
// "nan" are not numbers here. Overflow gives an infinity, underflow 0.
double leadingReal(std::string_view s, bool& ok) {
    s = skipBlanks(s);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    long magnitude = 0;  // decimal position of the first significant digit, relative to the point
    bool seenNonZero = false, seenDigit = false;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        seenDigit = true;
        if (s[i] != '0') seenNonZero = true;
        if (seenNonZero) ++magnitude;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            seenDigit = true;
            if (!seenNonZero) {
                if (s[i] == '0') --magnitude;
                else seenNonZero = true;
            }
        }
    }
    ok = seenDigit;
    if (!seenDigit) return 0;
    std::size_t end = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) ++j;
            end = j;
        }
    }
    if (!seenNonZero) return negative ? -0.0 : 0.0;
    double value = 0;
    const char* first = s.data() + start;
    const char* last = s.data() + end;
    auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        long exponent = 0;
        for (const char* p = first; p < last; ++p) {
            if (*p == 'e' || *p == 'E') {
                bool ignored = false;
                exponent = long(std::clamp<std::int64_t>(leadingInteger(std::string_view(p + 1, last - p - 1), ignored),
                                                         -1000000, 1000000));
                break;
            }
        }
        value = magnitude + exponent > 0 ? HUGE_VAL : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0;
    }
    return negative ? -value : value;
}

}  // namespace

namespace mapping_detail {

bool toBool(const Value& v, bool& ok) {
    if (v.isNumber()) {
        ok = true;
        return v.boolValue();
    }
    if (const std::string* s = v.string()) {
        // As boolValue reads a text: after blanks, a sign and leading zeros, "Y", "y", "T", "t" or a
        // digit 1-9 mean YES.
        std::string_view t = skipBlanks(*s);
        if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
        const char first = t.empty() ? '\0' : t[0];
        ok = isDigit(first) || first == 'Y' || first == 'y' || first == 'T' || first == 't' || first == 'N' ||
             first == 'n' || first == 'F' || first == 'f';
        while (!t.empty() && t[0] == '0') t.remove_prefix(1);
        if (t.empty()) return false;
        const char c = t[0];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    ok = false;
    return false;
}

std::int64_t toInteger(const Value& v, bool& ok) {
    if (v.isReal() && std::isnan(v.doubleValue())) {
        ok = false;
        return 0;
    }
    if (v.isNumber()) {
        ok = true;
        return v.integerValue();
    }
    if (const std::string* s = v.string()) return leadingInteger(*s, ok);
    ok = false;
    return 0;
}

double toReal(const Value& v, bool& ok) {
    if (v.isNumber()) {
        ok = true;
        return v.doubleValue();
    }
    if (const std::string* s = v.string()) return leadingReal(*s, ok);
    ok = false;
    return 0;
}

}  // namespace mapping_detail

bool ModelReader::read(std::string_view key, std::string& out) const {
    const Value* v = value(key);
    if (!v) return false;
    const bool ok = v->isString() || v->isNumber();
    out = v->stringValue();
    return ok;
}

bool ModelReader::read(std::string_view key, std::vector<std::string>& out) const {
    const Value* v = value(key);
    if (!v) return false;
    out.clear();
    const Value::Array* elements = v->array();
    if (!elements) return false;
    for (const Value& element : *elements) {
        if (const std::string* s = element.string()) out.push_back(*s);
    }
    return true;
}

bool ModelReader::read(std::string_view key, Value& out) const {
    const Value* v = value(key);
    if (!v) return false;
    out = *v;
    return true;
}

void ModelWriter::write(const std::string& key, const std::vector<std::string>& v) {
    Value::Array elements(v.begin(), v.end());
    dict_[key] = Value(std::move(elements));
}

}  // namespace base
