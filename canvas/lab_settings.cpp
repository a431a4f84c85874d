/*
 * Converts template settings to and from base::Value, with a toStored and a fromStored overload
 * for each supported type. Colours, sizes and lists become arrays, and a colour's array starts
 * with the name of its space. A fromStored that meets a wrong shape returns false and leaves its
 * target untouched, so the setting keeps the value it had; lists are built aside and moved in only
 * after every element was read.
 */
#include "canvas/lab_settings.h"

#include <cmath>

#include "platform/base/log.h"

namespace vl::lab_settings_detail {

namespace {

// Returns the array only if it has exactly from + count elements and those starting at from are
// numbers. Elements before from are the caller's to check.
const base::Value::Array* numbers(const base::Value& s, std::size_t from, std::size_t count) {
    const base::Value::Array* a = s.array();
    if (!a || a->size() != from + count) return nullptr;
    for (std::size_t i = from; i < a->size(); ++i)
        if (!(*a)[i].isInteger() && !(*a)[i].isReal()) return nullptr;
    return a;
}

// JSON has no infinities or NaN: such a value is stored as 0.
base::Value finite(double v) { return base::Value(std::isfinite(v) ? v : 0.0); }

}  // namespace

base::Value toStored(bool v) { return base::Value(v); }
// std::int64_t is long on some platforms and long long on others; the cast settles which
// constructor is meant.
base::Value toStored(std::int64_t v) { return base::Value(static_cast<long long>(v)); }
base::Value toStored(double v) { return finite(v); }
base::Value toStored(const std::string& v) { return base::Value(v); }

base::Value toStored(const gfx::Color& v) {
    gfx::Color c = v;
    const char* space = "displayP3";
    if (c.isPattern()) {
        base::log::warning("a pattern colour in a template's settings is stored as clear");
        c = gfx::Color::clear();
    }
    // A colour without a space is handled as grey, which also avoids dereferencing null. Spaces
    // other than the three named ones are converted to Display P3, so the reader only has to know
    // three names.
    switch (c.space() ? c.space()->kind() : gfx::ColorSpace::Kind::Grey) {
        case gfx::ColorSpace::Kind::DisplayP3: space = "displayP3"; break;
        case gfx::ColorSpace::Kind::ExtendedSRGB: space = "sRGB"; break;
        case gfx::ColorSpace::Kind::Grey: space = "grey"; break;
        default:
            c = c.convertedTo(gfx::ColorSpace::displayP3());
            space = "displayP3";
            break;
    }
    base::Value::Array a{base::Value(space)};
    for (double component : c.components()) a.push_back(finite(component));
    a.push_back(finite(c.alpha()));
    return base::Value(std::move(a));
}

base::Value toStored(const std::vector<gfx::Color>& v) {
    base::Value::Array a;
    for (const auto& c : v) a.push_back(toStored(c));
    return base::Value(std::move(a));
}

base::Value toStored(const gfx::Size& v) { return base::Value(base::Value::Array{finite(v.width), finite(v.height)}); }

base::Value toStored(const std::vector<double>& v) {
    base::Value::Array a;
    for (double d : v) a.push_back(finite(d));
    return base::Value(std::move(a));
}

bool fromStored(const base::Value& s, std::vector<double>& v) {
    const base::Value::Array* a = s.array();
    if (!a) return false;
    std::vector<double> values;
    for (const auto& element : *a) {
        double d = 0;
        // One element that is no finite number rejects the whole list, while an empty array reads
        // as an empty list.
        if (!fromStored(element, d)) return false;
        values.push_back(d);
    }
    v = std::move(values);
    return true;
}

bool fromStored(const base::Value& s, bool& v) {
    if (!s.isBool() && !s.isInteger()) return false;
    v = s.boolValue();
    return true;
}

bool fromStored(const base::Value& s, std::int64_t& v) {
    if (s.isInteger()) {
        v = s.integerValue();
        return true;
    }
    // A real is cut toward zero: 2.9 gives 2 and -2.9 gives -2. The limit lies just below 2^53, up
    // to which a double holds every whole number exactly, and far inside the 64-bit range, so the
    // cast cannot overflow.
    if (s.isReal() && std::isfinite(s.doubleValue()) && std::fabs(s.doubleValue()) < 9e15) {
        v = std::int64_t(std::trunc(s.doubleValue()));
        return true;
    }
    return false;
}

bool fromStored(const base::Value& s, double& v) {
    // Integers are accepted too, so a whole number stored as 1 still reads as 1.0.
    if (!s.isInteger() && !s.isReal()) return false;
    const double d = s.doubleValue();
    if (!std::isfinite(d)) return false;
    v = d;
    return true;
}

bool fromStored(const base::Value& s, std::string& v) {
    if (!s.string()) return false;
    v = *s.string();
    return true;
}

bool fromStored(const base::Value& s, gfx::Color& v) {
    const base::Value::Array* a = s.array();
    if (!a || a->empty() || !(*a)[0].string()) return false;
    const std::string& space = *(*a)[0].string();
    // Does no checking of its own, so it may be used only after numbers() has confirmed the length
    // and the types. Grey needs three elements, the name, the level and alpha, as in "grey", 0.5,
    // 1; the other spaces need five.
    auto n = [&](std::size_t i) { return (*a)[i].doubleValue(); };
    if (space == "grey") {
        if (!numbers(s, 1, 2)) return false;
        v = gfx::Color::white(n(1), n(2));
        return true;
    }
    if (!numbers(s, 1, 4)) return false;
    if (space == "displayP3") {
        v = gfx::Color::displayP3(n(1), n(2), n(3), n(4));
        return true;
    }
    if (space == "sRGB") {
        v = gfx::Color::sRGB(n(1), n(2), n(3), n(4));
        return true;
    }
    // Five well-formed elements under an unknown space name are still refused.
    return false;
}

bool fromStored(const base::Value& s, std::vector<gfx::Color>& v) {
    const base::Value::Array* a = s.array();
    if (!a) return false;
    std::vector<gfx::Color> colors;
    for (const auto& element : *a) {
        gfx::Color c;
        if (!fromStored(element, c)) return false;
        colors.push_back(c);
    }
    v = std::move(colors);
    return true;
}

bool fromStored(const base::Value& s, gfx::Size& v) {
    // Exactly two numbers, width then height; a longer array is refused, not cut short.
    if (!numbers(s, 0, 2)) return false;
    v = {(*s.array())[0].doubleValue(), (*s.array())[1].doubleValue()};
    return true;
}

// Only logs. The value is kept because the failed fromStored did not write to it.
void warnUnreadable(const char* key) {
    base::log::warning(std::string("the stored template setting \"") + key + "\" is unreadable; keeping its value");
}

}  // namespace vl::lab_settings_detail
