#include "app/shell/sd_iphone_version.h"

#include <cctype>
#include <climits>
#include <string>

#include "platform/ui/device.h"

namespace vl {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The leading number of a text as the platform's intValue reads it: blanks, an optional sign, then
// digits; 0 when there are none; clamped to the range of int.
int leadingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > (long long)INT_MAX + 1) value = (long long)INT_MAX + 1;  // stays clamped below
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

struct ModelNumbers {
    int major = 0;
    int minor = 0;
};

// Removes every occurrence of the family word, splits the rest at "," and reads the first piece
// as the major number and the last piece as the minor number.
ModelNumbers numbers(std::string_view identifier, std::string_view family) {
    std::string rest(identifier);
    for (std::size_t at = rest.find(family); at != std::string::npos; at = rest.find(family, at)) rest.erase(at, family.size());
    const std::size_t firstComma = rest.find(',');
    const std::size_t lastComma = rest.rfind(',');
    ModelNumbers n;
    n.major = leadingInt(std::string_view(rest).substr(0, firstComma));
    n.minor = leadingInt(lastComma == std::string::npos ? std::string_view(rest) : std::string_view(rest).substr(lastComma + 1));
    return n;
}

}  // namespace

std::string_view SDiPhoneVersion::machine() { return ui::Device::modelIdentifier(); }

bool SDiPhoneVersion::simulator(std::string_view identifier) { return identifier == "x86_64" || identifier == "i386"; }

bool SDiPhoneVersion::iPad(std::string_view identifier) { return contains(identifier, "iPad"); }

bool SDiPhoneVersion::iPhone(std::string_view identifier) {
    return contains(identifier, "iPhone") || contains(identifier, "iPod");
}

bool SDiPhoneVersion::iPhone6SLater(std::string_view identifier) {
    if (!contains(identifier, "iPhone")) return false;
    // The first piece before "," from its seventh character on, that is after "iPhone".
    const std::string_view first = identifier.substr(0, identifier.find(','));
    if (first.size() <= 6) return false;
    return leadingInt(first.substr(6)) > 7;
}

bool SDiPhoneVersion::iPhoneX(std::string_view identifier) {
    if (!contains(identifier, "iPhone")) return false;
    const ModelNumbers n = numbers(identifier, "iPhone");
    if (n.major == 12 && n.minor == 8) return false;  // the second-generation SE
    if (n.major == 10) return n.minor == 3 || n.minor == 6;
    return n.major > 10;
}

bool SDiPhoneVersion::iPadX(std::string_view identifier) {
    if (!contains(identifier, "iPad")) return false;
    const ModelNumbers n = numbers(identifier, "iPad");
    if (n.major == 11) return n.minor >= 3;
    return n.major > 7;
}

bool SDiPhoneVersion::iPadPro(std::string_view identifier) {
    if (!contains(identifier, "iPad")) return false;
    const ModelNumbers n = numbers(identifier, "iPad");
    return n.major > 5 && n.minor >= 1 && n.minor <= 8;
}

}  // namespace vl
