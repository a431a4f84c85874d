#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/sd_iphone_version.h"

// The marketing names of devices by hardware model identifier. Kept as each name with every
// identifier that carries it; several generations share a name. Identifiers with a space or an
// "-A"/"-B" suffix are kept as they are, although no device reports them.

namespace vl {

namespace {

struct NamedDevice {
    const char* name;
    std::vector<const char*> identifiers;
};

const std::vector<NamedDevice>& namedDevices() {
    static const std::vector<NamedDevice> devices = {
        {"iPhone 4", {"iPhone3,1", "iPhone3,2", "iPhone3,3"}},
        {"iPhone 4s", {"iPhone4,1", "iPhone4,2", "iPhone4,3"}},
        {"iPhone 5", {"iPhone5,1", "iPhone5,2"}},
        {"iPhone 5c", {"iPhone5,3", "iPhone5,4"}},
        {"iPhone 5s", {"iPhone6,1", "iPhone6,2"}},
        {"iPhone 6 Plus", {"iPhone7,1"}},
        {"iPhone 6", {"iPhone7,2"}},
        {"iPhone 6s", {"iPhone8,1"}},
        {"iPhone 6s Plus", {"iPhone8,2"}},
        {"iPhone SE", {"iPhone8,4", "iPhone12,8", "iPhone14,6"}},
        {"iPhone 7", {"iPhone9,1", "iPhone9,3"}},
        {"iPhone 7 Plus", {"iPhone9,2", "iPhone9,4"}},
        {"iPhone 8", {"iPhone10,1", "iPhone10,4"}},
        {"iPhone 8 Plus", {"iPhone10,2", "iPhone10,5"}},
        {"iPhone X", {"iPhone10,3", "iPhone10,6"}},
        {"iPhone Xs", {"iPhone11,2"}},
        {"iPhone Xs Max", {"iPhone11,4", "iPhone11,6"}},
        {"iPhone XR", {"iPhone11,8"}},
        {"iPhone 11", {"iPhone12,1"}},
        {"iPhone 11 Pro", {"iPhone12,3"}},
        {"iPhone 11 Pro Max", {"iPhone12,5"}},
        {"iPhone 12 mini", {"iPhone13,1"}},
        {"iPhone 12", {"iPhone13,2"}},
        {"iPhone 12 Pro", {"iPhone13,3"}},
        {"iPhone 12 Pro Max", {"iPhone13,4"}},
        {"iPhone 13 Pro", {"iPhone14,2"}},
        {"iPhone 13 Pro Max", {"iPhone14,3"}},
        {"iPhone 13 min", {"iPhone14,4"}},
        {"iPhone 13", {"iPhone14,5"}},
        {"iPhone 14", {"iPhone14,7"}},
        {"iPhone 14 Plus", {"iPhone14,8"}},
        {"iPhone 14 Pro", {"iPhone15,2"}},
        {"iPhone 14 Pro Max", {"iPhone15,3"}},
        {"iPhone 15", {"iPhone15,4"}},
        {"iPhone 15 Plus", {"iPhone15,5"}},
        {"iPhone 15 Pro", {"iPhone16,1"}},
        {"iPhone 15 Pro Max", {"iPhone16,2"}},
        {"iPhone 16 Pro", {"iPhone17,1"}},
        {"iPhone 16 Pro Max", {"iPhone17,2"}},
        {"iPhone 16", {"iPhone17,3"}},
        {"iPhone 16 Plus", {"iPhone17,4"}},
        {"iPad 1", {"iPad1,1"}},
        {"iPad 2", {"iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4"}},
        {"iPad mini", {"iPad2,5", "iPad2,6", "iPad2,7"}},
        {"iPad 3", {"iPad3,1", "iPad3,2", "iPad3,3"}},
        {"iPad 4", {"iPad3,4", "iPad3,5", "iPad3,6"}},
        {"iPad Air", {"iPad4,1", "iPad4,2", "iPad4,3"}},
        {"iPad mini 2", {"iPad4,4", "iPad4,5", "iPad4,6"}},
        {"iPad mini 3", {"iPad4,7", "iPad4,8", "iPad4,9"}},
        {"iPad mini 4", {"iPad5,1", "iPad5,2"}},
        {"iPad Air 2", {"iPad5,3", "iPad5,4"}},
        {"iPad Pro", {"iPad6,3", "iPad6,4", "iPad6,7", "iPad6,8", "iPad7,1", "iPad7,2", "iPad7,3", "iPad7,4"}},
        {"iPad Pro 2018", {"iPad8,1", "iPad8,2", "iPad8,3", "iPad8,4", "iPad8,5", "iPad8,6", "iPad8,7", "iPad8,8"}},
        {"iPad Pro 2020", {"iPad8,9", "iPad8,10", "iPad8,11", "iPad8,12"}},
        {"iPad mini 5", {"iPad11,1", "iPad11,2"}},
        {"iPad Air 3", {"iPad11,3", "iPad11,4"}},
        {"iPad", {"iPad11,6", "iPad11,7", "iPad12,1", "iPad12,2"}},
        {"iPad Air 4", {"iPad13,1", "iPad13,2"}},
        {"iPad Pro 2021",
         {"iPad13,4", "iPad13,5", "iPad13,6", "iPad13,7", "iPad13,8", "iPad13,9", "iPad13,10", "iPad13,11"}},
        {"iPad Air 5", {"iPad13,16", "iPad13,17"}},
        {"iPad 10th Gen", {"iPad13,18", "iPad13,19"}},
        {"iPad mini 6", {"iPad14,1", "iPad14,2"}},
        {"iPad Pro 11 2023", {"iPad14,3", "iPad14,4"}},
        {"iPad Pro 12.9 2023", {"iPad14,5", "iPad14,6"}},
        {"iPad Air 6th Gen", {"iPad14,8", "iPad14,9"}},
        {"iPad Pro 11 2024", {"iPad16,3-A", "iPad16,3-B", "iPad16,4-A", "iPad16,4-B"}},
        {"iPad Pro 12.9 2024", {"iPad16,5-A", "iPad16,5-B", "iPad16,6-A", "iPad16,6-B"}},
        {"iPod touch 1", {"iPod 1,1"}},
        {"iPod touch 2", {"iPod 2,1"}},
        {"iPod touch 3", {"iPod 3,1"}},
        {"iPod touch 4", {"iPod 4,1"}},
        {"iPod touch 5", {"iPod 5,1"}},
        {"iPod touch 6", {"iPod 7,1"}},
        {"Simulator", {"i386", "x86_64"}},
    };
    return devices;
}

}  // namespace

const std::map<std::string, std::string>& SDiPhoneVersion::deviceNameDictionary() {
    static const std::map<std::string, std::string> dictionary = [] {
        std::map<std::string, std::string> d;
        for (const NamedDevice& device : namedDevices()) {
            for (const char* identifier : device.identifiers) d.emplace(identifier, device.name);
        }
        return d;
    }();
    return dictionary;
}

std::optional<std::string> SDiPhoneVersion::deviceName(std::string_view identifier) {
    if (simulator(identifier)) return std::string("Simulator");
    const auto& dictionary = deviceNameDictionary();
    const auto it = dictionary.find(std::string(identifier));
    if (it == dictionary.end()) return std::nullopt;
    return it->second;
}

}  // namespace vl
