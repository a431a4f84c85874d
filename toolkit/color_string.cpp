#include "toolkit/color_string.h"

#include <array>
#include <charconv>
#include <vector>

namespace vl {
namespace {

// "%.02f" without the C library's locale: the decimal point is always ".".
void appendTwoDecimals(std::string& out, double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (result.ec != std::errc()) {
        out += "0.00";
        return;
    }
    out.append(buffer, result.ptr);
}

// A leading number of the text, as a single-precision value; 0 when there is none.
float leadingFloat(std::string_view part) {
    std::size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || part[i] == '\t' || part[i] == '\n' || part[i] == '\r')) ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) {
        negative = part[i] == '-';
        ++i;
    }
    float value = 0;
    auto begin = part.data() + i;
    auto result = std::from_chars(begin, part.data() + part.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) return 0;
    if (result.ec != std::errc() || result.ptr == begin) return 0;
    return negative ? -value : value;
}

}  // namespace

std::string toString(const gfx::Color& color) {
    std::array<double, 4> rgba{0, 0, 0, 0};
    if (!color.isPattern()) {
        const auto& c = color.components();
        if (c.size() >= 3) {
            rgba = {c[0], c[1], c[2], color.alpha()};
        } else if (c.size() == 1) {
            rgba = {c[0], c[0], c[0], color.alpha()};
        }
    }
    std::string out;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        if (i) out += ',';
        appendTwoDecimals(out, rgba[i]);
    }
    return out;
}

std::optional<gfx::Color> toColor(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (parts.size() != 4) return std::nullopt;
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = leadingFloat(parts[i]);
    return gfx::Color::sRGB(v[0], v[1], v[2], v[3]);
}

}  // namespace vl
