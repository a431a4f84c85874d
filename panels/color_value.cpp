/*
 * Compares two lists of colours, either by the text form of each colour or by exact equality of
 * the whole lists.
 */
#include "panels/color_value.h"

#include "toolkit/color_string.h"

namespace vl {

bool sameColorText(const ColorValue& a, const ColorValue& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (toString(a[i]) != toString(b[i])) return false;
    return true;
}

bool sameColorValue(const ColorValue& a, const ColorValue& b) { return a == b; }

}  // namespace vl
