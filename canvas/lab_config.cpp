/*
 * Turns the two phone configurations into dictionaries of short texts and back, and keeps such
 * dictionaries in the settings store as archived data. To save, a configuration goes through its
 * dictionary function and then storeDictionary; to restore, loadDictionary supplies the dictionary
 * that the matching read function applies to a configuration already filled with defaults. The
 * read functions treat each key separately: its parts are parsed into locals, checked, and only
 * then assigned, so a damaged key leaves its own fields as they were and doesn't stop the rest.
 * Refused keys are logged and returned. The phone blur reader accepts a number at the start of a
 * text, whereas the phone pair reader wants the whole text to be a number, except for the blur
 * flag.
 */
#include "canvas/lab_config.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/base/keyed_archive.h"
#include "platform/base/log.h"
#include "toolkit/color_string.h"
#include "toolkit/user_default_store.h"

namespace vl::lab_config {

namespace {

std::string format(const char* pattern, double a) {
    char buffer[64];
    // snprintf never writes past the buffer and always ends the text, so a huge value is cut to 63
    // characters.
    std::snprintf(buffer, sizeof buffer, pattern, a);
    return buffer;
}

// Keeps empty parts: "a##b" gives "a", "" and "b", and an empty text gives one empty part. There
// is always at least one part, so callers may use front() and back() unchecked. Without a
// separator those two are the same part, which is why callers also look at the number of parts.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool finite(double v) { return std::isfinite(v); }

// The single-precision reading of a stored number, widened.
double leadingFloat(const std::string& text) { return double(float(leadingDouble(text))); }

}  // namespace

double leadingDouble(const std::string& text) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t' || *begin == '\n') ++begin;
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    // When strtod finds no number it leaves end at begin, and the result is 0, so a caller can't
    // tell that from a stored 0. Text after the number is ignored: "12abc" gives 12. strtod also
    // accepts "inf" and "nan", so callers have to test for a finite value themselves.
    return end == begin ? 0 : v;
}

std::int64_t leadingInteger(const std::string& text) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t' || *begin == '\n') ++begin;
    char* end = nullptr;
    errno = 0;
    // The fixed base 10 makes "010" ten, not eight. Reading stops at the first character that
    // isn't a digit, so "3.7" gives 3.
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin) return 0;
    return std::int64_t(v);   // strtoll saturates at the 64-bit limits
}

bool leadingBool(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    // One sign and any zeros are passed over, and the next character alone decides. "007" and
    // "true" are true, while "0", "no" and an empty text are false.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Writes the texts that readPhoneBlurDictionary takes apart, so key names, separators and the
// order of the parts must change in both together. Most real numbers are rounded to two decimals,
// so 1.257 is stored as "1.26" and comes back as that.
LabConfigDictionary phoneBlurDictionary(const PhoneBlurConfig& c) {
    LabConfigDictionary d;
    d["device"] = std::to_string(c.deviceId) + "#" + std::to_string(c.colorIndex);
    d["content-center"] = format("%.02f", c.contentCenter.x) + "#" + format("%.02f", c.contentCenter.y);
    d["content-ratio"] = format("%.02f", c.contentRatio);
    d["transform"] = format("%.02f", c.transformAngle);
    d["canvas-blur"] = std::string(c.allowBlurBg ? "1" : "0") + "#" + std::to_string(c.bgBlurRadius);
    std::string colors;
    for (const gfx::Color& colour : c.canvasColorArray) colors += toString(colour) + "#";
    // With no colours the text still opens with "#", because the reader needs two parts before it
    // accepts a direction. An empty colour list with direction 1 is written as "#1".
    d["canvas-color"] = colors.empty() ? "#" + std::to_string(c.canvasDirection)
                                       : colors + std::to_string(c.canvasDirection);
    // The name after "#" must not contain a "#" itself, since the reader keeps only what follows
    // the last one.
    d["canvas-ratio"] = format("%.02f", c.canvasRatio) + "#" + c.canvasRatioString;
    d["shadow"] = toString(c.shadowColor) + "#" + format("%02f", c.shadowOffset.width) + "," +
                  format("%.02f", c.shadowOffset.height) + "#" + std::to_string(c.shadowRadius) + "#" +
                  format("%.02f", c.shadowOpacity);
    return d;
}

// The configuration should arrive holding its defaults, because a missing or refused key leaves
// its fields alone. A missing key is passed over silently; only one that is present but unusable
// is logged and returned. Both callbacks may be empty, which drops the check they serve.
std::vector<std::string> readPhoneBlurDictionary(const LabConfigDictionary& dictionary, PhoneBlurConfig& c,
                                                 const std::function<bool(std::int64_t id)>& knownDevice,
                                                 const std::function<std::int64_t(std::int64_t id)>& colorCount) {
    std::vector<std::string> refused;
    auto value = [&](const char* key) -> const std::string* {
        auto it = dictionary.find(key);
        return it == dictionary.end() ? nullptr : &it->second;
    };
    auto refuse = [&](const char* key) {
        refused.emplace_back(key);
        base::log::warning(std::string("stored setting \"") + key + "\" is unreadable; its default is kept");
    };

    if (const std::string* v = value("device")) {
        const auto parts = split(*v, '#');
        // An id without a leading number reads as 0 and is refused below, as ids start at 1.
        const std::int64_t id = parts.size() >= 2 ? leadingInteger(parts.front()) : -1;
        std::int64_t colour = parts.size() >= 2 ? leadingInteger(parts.back()) : -1;
        if (parts.size() < 2 || id < 1 || (knownDevice && !knownDevice(id))) {
            refuse("device");
        } else {
            // A colour that the device doesn't have falls back to 0 instead of costing the device
            // its setting: "3#7" with four colours gives device 3 and colour 0. Without colorCount
            // the count is set one above the colour, so only a negative colour falls back.
            const std::int64_t count = colorCount ? colorCount(id) : colour + 1;
            if (colour < 0 || colour >= count) colour = 0;
            c.deviceId = id;
            c.colorIndex = colour;
        }
    }
    if (const std::string* v = value("content-center")) {
        const auto parts = split(*v, '#');
        const double x = leadingFloat(parts.front()), y = leadingFloat(parts.back());
        // The count of parts matters here because without "#" the same text would be read as both
        // x and y.
        if (parts.size() < 2 || !finite(x) || !finite(y) || std::fabs(x) > kMaxCenterOffset ||
            std::fabs(y) > kMaxCenterOffset)
            refuse("content-center");
        else
            c.contentCenter = {x, y};
    }
    if (const std::string* v = value("content-ratio")) {
        const double r = leadingFloat(*v);
        // Text without a number reads as 0, so the lower bound refuses it too.
        if (v->empty() || !finite(r) || r <= 0 || r > kMaxContentRatio)
            refuse("content-ratio");
        else
            c.contentRatio = r;
    }
    if (const std::string* v = value("transform")) {
        const double a = leadingFloat(*v);
        // Any finite angle passes, and text with no leading number counts as 0.
        if (!finite(a))
            refuse("transform");
        else
            c.transformAngle = a;
    }
    if (const std::string* v = value("canvas-blur")) {
        const auto parts = split(*v, '#');
        const double radius = leadingFloat(parts.back());
        // The radius is read as a real number and cut down afterwards, so the limit is one above
        // the maximum, exclusive: a fraction over the maximum still ends at the maximum, and 12.7
        // becomes 12. The check also keeps the conversion to an integer in range.
        if (parts.size() < 2 || !finite(radius) || radius < 0 || radius >= double(kMaxBlurRadius + 1)) {
            refuse("canvas-blur");
        } else {
            c.allowBlurBg = leadingBool(parts.front());
            c.bgBlurRadius = std::int64_t(std::trunc(radius));
        }
    }
    if (const std::string* v = value("canvas-color")) {
        const auto parts = split(*v, '#');
        if (parts.size() < 2) {
            refuse("canvas-color");
        } else {
            std::vector<gfx::Color> colours;
            // The last part is the direction, so the loop stops before it. A colour that can't be
            // read or has a non-finite component is dropped alone and the others stay, which means
            // that the list may come out shorter or even empty.
            for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
                const std::optional<gfx::Color> colour = toColor(parts[i]);
                if (!colour) continue;
                const auto comps = colour->components();
                bool ok = true;
                for (double comp : comps) ok = ok && finite(comp);
                if (ok) colours.push_back(*colour);
            }
            c.canvasColorArray = std::move(colours);
            c.canvasDirection = leadingInteger(parts.back());
        }
    }
    if (const std::string* v = value("canvas-ratio")) {
        const auto parts = split(*v, '#');
        const double r = leadingFloat(parts.front());
        // No "#" is required here: "1.5" alone sets the ratio to 1.5 and the ratio string to
        // "1.5".
        if (v->empty() || !finite(r) || r <= 0.01 || r > 100) {
            refuse("canvas-ratio");
        } else {
            c.canvasRatio = r;
            c.canvasRatioString = parts.back();
        }
    }
    if (const std::string* v = value("shadow")) {
        const auto parts = split(*v, '#');
        // The colour is looked for only when there are exactly four parts, so a colour in hand
        // also proves that parts[1] to parts[3] exist.
        std::optional<gfx::Color> colour = parts.size() == 4 ? toColor(parts[0]) : std::nullopt;
        bool ok = colour.has_value();
        double w = 0, h = 0, opacity = 1;
        std::int64_t radius = 0;
        if (ok) {
            for (double comp : colour->components()) ok = ok && finite(comp);
            // The offset has its own separator inside the second part. A text such as "0,2.00"
            // gives width 0 and height 2, and one without a comma gives the same number for both.
            const auto offset = split(parts[1], ',');
            w = leadingFloat(offset.front());
            h = leadingFloat(offset.back());
            radius = leadingInteger(parts[2]);
            opacity = leadingFloat(parts[3]);
            ok = ok && finite(w) && finite(h) && std::fabs(w) <= 1000 && std::fabs(h) <= 1000 && radius >= 0 &&
                 radius <= kMaxShadowRadius && finite(opacity) && opacity >= 0 && opacity <= 1;
        }
        if (!ok) {
            refuse("shadow");
        } else {
            c.shadowColor = *colour;
            c.shadowOffset = {w, h};
            c.shadowRadius = radius;
            c.shadowOpacity = opacity;
        }
    }
    return refused;
}

namespace {

// A whole number written in plain decimal (blanks around it allowed); nullopt for anything else.
std::optional<std::int64_t> wholeNumber(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\n')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\n')) --e;
    if (b == e) return std::nullopt;
    std::size_t i = b;
    if (text[i] == '-' || text[i] == '+') ++i;
    // The sign isn't counted. Twelve digits fit easily into 64 bits, so strtoll below can't
    // overflow, and a longer text is refused even if its extra digits are leading zeros.
    if (i == e || e - i > 12) return std::nullopt;
    for (std::size_t k = i; k < e; ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    return std::int64_t(std::strtoll(text.c_str() + b, nullptr, 10));
}

// A real number as the stored texts write it (the whole text is the number); nullopt otherwise.
std::optional<double> realNumber(const std::string& text) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t' || *begin == '\n') ++begin;
    if (*begin == 0) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    // A text such as "1e400" overflows to infinity and is refused here, so callers needn't test
    // for finite values again.
    if (end == begin || !std::isfinite(v)) return std::nullopt;
    while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
    // Only blanks may follow the number, so "1.5 " is accepted and "1.5x" is not.
    if (*end != 0) return std::nullopt;
    return v;
}

// Largest spacing or padding a stored phone pair may carry.
constexpr std::int64_t kMaxPhoneTwoLength = 10000;
// Bounds both phone angles in either direction; 3600 itself is still accepted.
constexpr double kMaxAngle = 3600;

}  // namespace

// Writes the texts for readPhoneTwoDictionary. Most of the keys also occur in the phone blur
// dictionary, so each dictionary must go back to its own reader, and the two need separate storage
// keys.
LabConfigDictionary phoneTwoDictionary(const PhoneTwoConfig& c) {
    LabConfigDictionary d;
    d["style"] = std::to_string(c.style);
    d["spacingY"] = std::to_string(c.spacingY);
    d["itemSpacing"] = std::to_string(c.itemSpacing);
    d["device"] = std::to_string(c.deviceId) + "#" + std::to_string(c.colorIndex);
    d["paddingTop"] = std::to_string(c.paddingTop);
    d["paddingLeft"] = std::to_string(c.paddingLeft);
    d["transform"] = format("%.02f", c.firstAngle) + "#" + format("%.02f", c.lastAngle);
    d["canvas-blur"] = std::string(c.allowBlurBg ? "1" : "0") + "#" + std::to_string(c.bgBlurRadius);
    std::string colors;
    for (const gfx::Color& colour : c.canvasColorArray) colors += toString(colour) + "#";
    d["canvas-color"] = colors + std::to_string(c.canvasDirection);
    d["canvas-ratio"] = format("%.02f", c.canvasRatio) + "#" + c.canvasRatioString;
    d["shadow"] = toString(c.shadowColor) + "#" + format("%02f", c.shadowOffset.width) + "," +
                  format("%.02f", c.shadowOffset.height) + "#" + std::to_string(c.shadowRadius) + "#" +
                  format("%.02f", c.shadowOpacity);
    return d;
}

std::vector<std::string> readPhoneTwoDictionary(const LabConfigDictionary& dictionary, PhoneTwoConfig& c) {
    std::vector<std::string> refused;
    auto value = [&](const char* key) -> const std::string* {
        auto it = dictionary.find(key);
        return it == dictionary.end() ? nullptr : &it->second;
    };
    auto refuse = [&](const char* key) {
        refused.emplace_back(key);
        base::log::warning(std::string("stored phone pair setting \"") + key + "\" is unreadable; its default is kept");
    };
    // Both bounds are inclusive, and the field is written only after the number has passed. For
    // "style", with bounds 0 and 2, the text "2" is taken, while "3" and "2.0" are refused.
    auto whole = [&](const char* key, std::int64_t& field, std::int64_t low, std::int64_t high) {
        const std::string* v = value(key);
        if (!v) return;
        const std::optional<std::int64_t> n = wholeNumber(*v);
        if (!n || *n < low || *n > high)
            refuse(key);
        else
            field = *n;
    };
    whole("style", c.style, 0, 2);
    // Spacings may be negative, whereas the paddings below start at 0.
    whole("spacingY", c.spacingY, -kMaxPhoneTwoLength, kMaxPhoneTwoLength);
    whole("itemSpacing", c.itemSpacing, -kMaxPhoneTwoLength, kMaxPhoneTwoLength);
    whole("paddingTop", c.paddingTop, 0, kMaxPhoneTwoLength);
    whole("paddingLeft", c.paddingLeft, 0, kMaxPhoneTwoLength);

    // Multi-part keys: a value without "#" is left alone, as a missing one.
    auto parts = [&](const char* key) -> std::optional<std::vector<std::string>> {
        const std::string* v = value(key);
        // A result therefore always has at least two parts, so front() and back() are different
        // texts in the blocks below.
        if (!v || v->find('#') == std::string::npos) return std::nullopt;
        return split(*v, '#');
    };
    if (auto p = parts("device")) {
        const std::optional<std::int64_t> id = wholeNumber(p->front()), colour = wholeNumber(p->back());
        // There are no device callbacks here, so only the plain ranges are checked. A colour out
        // of range refuses the whole key and the device id with it, instead of falling back to 0.
        if (!id || !colour || *id < 1 || *colour < 0 || *colour > 1000) {
            refuse("device");
        } else {
            c.deviceId = *id;
            c.colorIndex = *colour;
        }
    }
    if (auto p = parts("transform")) {
        const std::optional<double> a = realNumber(p->front()), b = realNumber(p->back());
        // The angles stand or fall together; one bad angle keeps both old values.
        if (!a || !b || std::fabs(*a) > kMaxAngle || std::fabs(*b) > kMaxAngle) {
            refuse("transform");
        } else {
            c.firstAngle = *a;
            c.lastAngle = *b;
        }
    }
    if (auto p = parts("canvas-blur")) {
        const std::optional<std::int64_t> radius = wholeNumber(p->back());
        // The radius has to be a whole number, so "1#12.5" is refused here although the phone blur
        // reader would take it as 12.
        if (!radius || *radius < 0 || *radius > kMaxBlurRadius) {
            refuse("canvas-blur");
        } else {
            c.allowBlurBg = leadingBool(p->front());
            c.bgBlurRadius = *radius;
        }
    }
    if (auto p = parts("canvas-color")) {
        const std::optional<std::int64_t> direction = wholeNumber(p->back());
        // An unreadable direction refuses the colours as well, whereas a bad colour is only left
        // out of the list.
        if (!direction) {
            refuse("canvas-color");
        } else {
            std::vector<gfx::Color> colours;
            for (std::size_t i = 0; i + 1 < p->size(); ++i) {
                const std::optional<gfx::Color> colour = toColor((*p)[i]);
                if (!colour) continue;
                bool ok = true;
                for (double comp : colour->components()) ok = ok && finite(comp);
                if (ok) colours.push_back(*colour);
            }
            c.canvasColorArray = std::move(colours);
            c.canvasDirection = *direction;
        }
    }
    // This key is split directly instead of through parts(), so a text without "#" is reported as
    // refused and only an empty one is passed over.
    if (const std::string* v = value("canvas-ratio"); v && !v->empty()) {
        const auto p = split(*v, '#');
        const std::optional<double> r = realNumber(p.front());
        // A ratio of 0 (or anything no canvas can have) is damage, not a canvas.
        if (p.size() < 2 || !r || *r <= 0.01 || *r > 100) {
            refuse("canvas-ratio");
        } else {
            c.canvasRatio = *r;
            c.canvasRatioString = p.back();
        }
    }
    if (auto p = parts("shadow")) {
        std::optional<gfx::Color> colour = p->size() == 4 ? toColor((*p)[0]) : std::nullopt;
        bool ok = colour.has_value();
        double w = 0, h = 0, opacity = 1;
        std::int64_t radius = 0;
        if (ok) {
            for (double comp : colour->components()) ok = ok && finite(comp);
            const auto offset = split((*p)[1], ',');
            const std::optional<double> ow = realNumber(offset.front()), oh = realNumber(offset.back());
            const std::optional<std::int64_t> r = wholeNumber((*p)[2]);
            const std::optional<double> o = realNumber((*p)[3]);
            // Every optional must be known to hold a value before the block below reads through
            // it, as reading an empty one is undefined. The offset needs exactly two numbers here,
            // so a single one isn't used for both.
            ok = ok && offset.size() == 2 && ow && oh && r && o;
            if (ok) {
                w = *ow;
                h = *oh;
                radius = *r;
                opacity = *o;
                ok = std::fabs(w) <= 1000 && std::fabs(h) <= 1000 && radius >= 0 && radius <= kMaxShadowRadius &&
                     opacity >= 0 && opacity <= 1;
            }
        }
        if (!ok) {
            refuse("shadow");
        } else {
            c.shadowColor = *colour;
            c.shadowOffset = {w, h};
            c.shadowRadius = radius;
            c.shadowOpacity = opacity;
        }
    }
    return refused;
}

// True for a stored value of any kind, so it doesn't promise that loadDictionary will find data
// under the key.
bool hasStored(const std::string& key) { return !UserDefaultStore::objectForKey(key).isNull(); }

std::optional<LabConfigDictionary> loadDictionary(const std::string& key) {
    // Kept in a named local because the data pointer taken from it is used until the function
    // returns.
    const base::Value stored = UserDefaultStore::objectForKey(key);
    const base::Value::Data* data = stored.data();
    if (!data) return std::nullopt;
    return base::unarchiveDictionaryOfStrings(*data);
}

// The archive holds just the entries passed in, so a caller that changes one setting must hand
// over the full dictionary.
void storeDictionary(const std::string& key, const LabConfigDictionary& dictionary) {
    UserDefaultStore::setObject(base::Value(base::archiveDictionaryOfStrings(dictionary)), key);
}

}  // namespace vl::lab_config
