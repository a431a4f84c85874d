#include "controls/digit_filter.h"

#include "platform/base/text.h"

namespace vl {

std::string keepDigits(const std::string& text, std::size_t maxDigits) {
    std::string out;
    std::size_t kept = 0;
    for (const std::string& c : base::text::characters(text)) {
        if (c.size() != 1 || c[0] < '0' || c[0] > '9') continue;
        if (kept == maxDigits) break;
        out += c;
        ++kept;
    }
    return out;
}

}  // namespace vl
