#pragma once
// Device kind tests and the device's marketing name, on the hardware model identifier
// ("iPhone15,2", "iPad13,4"), which the device profile reports (never the host machine's). Each
// test reads the identifier anew; the forms with an argument test a given identifier.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

class SDiPhoneVersion {
public:
    // The identifier the tests without an argument read.
    static std::string_view machine();

    // "x86_64" or "i386".
    static bool simulator() { return simulator(machine()); }
    // Contains "iPad".
    static bool iPad() { return iPad(machine()); }
    // Contains "iPhone" or "iPod".
    static bool iPhone() { return iPhone(machine()); }
    // An iPhone of the 6s generation or later (iPhone8,1 on).
    static bool iPhone6SLater() { return iPhone6SLater(machine()); }
    // An iPhone with a notch or island instead of a home button.
    static bool iPhoneX() { return iPhoneX(machine()); }
    // An iPad without a home button.
    static bool iPadX() { return iPadX(machine()); }
    // The early iPad Pro models.
    static bool iPadPro() { return iPadPro(machine()); }

    // The marketing name of the running device: "Simulator" for the simulator identifiers, else the
    // name table's entry, or nothing for an identifier the table does not know.
    static std::optional<std::string> deviceName() { return deviceName(machine()); }
    static std::optional<std::string> deviceName(std::string_view identifier);
    // Hardware model identifier -> marketing name (149 identifiers, 74 names), built once.
    static const std::map<std::string, std::string>& deviceNameDictionary();

    static bool simulator(std::string_view identifier);
    static bool iPad(std::string_view identifier);
    static bool iPhone(std::string_view identifier);
    static bool iPhone6SLater(std::string_view identifier);
    static bool iPhoneX(std::string_view identifier);
    static bool iPadX(std::string_view identifier);
    static bool iPadPro(std::string_view identifier);
};

}  // namespace vl
