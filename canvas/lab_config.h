#pragma once
// Stored template settings kept between launches as a dictionary of texts (a keyed archive in the
// standard settings). The phone-over-blur canvas keeps its device, placement, background and
// shadow under "lab-config-phoneblur", the phone pair its style, spacings, paddings, device, phone
// angles, background and shadow under "lab-config-phonetwo".
//
// The texts are written in one fixed form per key (two decimals, "#" between the parts) and read
// back key by key: a value that is missing, malformed or out of range leaves that key's values as
// they were, so one damaged entry never costs the others.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"

namespace vl {

using LabConfigDictionary = std::map<std::string, std::string>;

// What the phone-over-blur canvas keeps. The defaults are those of a fresh canvas.
struct PhoneBlurConfig {
    std::int64_t deviceId = -1;            // -1: none stored
    std::int64_t colorIndex = -1;
    gfx::Point contentCenter{0.5, 0.5};    // canvas fractions
    double contentRatio = 1;
    double transformAngle = 0;             // degrees
    bool allowBlurBg = true;
    std::int64_t bgBlurRadius = 20;
    std::vector<gfx::Color> canvasColorArray{gfx::Color::displayP3(1, 1, 1, 1)};
    std::int64_t canvasDirection = 2;
    double canvasRatio = double(4.0f / 3.0f);
    std::string canvasRatioString;
    gfx::Color shadowColor = gfx::Color::displayP3(0, 0, 0, 1);
    gfx::Size shadowOffset;
    std::int64_t shadowRadius = 0;
    double shadowOpacity = 1;
};

// What the phone pair keeps. The defaults are those of a fresh editable pair.
struct PhoneTwoConfig {
    std::int64_t style = 0;                // 0, 1 or 2
    std::int64_t spacingY = 0;
    std::int64_t itemSpacing = 0;
    std::int64_t paddingTop = 0;
    std::int64_t paddingLeft = 0;
    std::int64_t deviceId = -1;            // the first phone's model; -1: none stored
    std::int64_t colorIndex = -1;
    double firstAngle = 0;                 // degrees
    double lastAngle = 0;
    bool allowBlurBg = false;
    std::int64_t bgBlurRadius = 0;
    std::vector<gfx::Color> canvasColorArray{gfx::Color::displayP3(1, 1, 1, 1)};
    std::int64_t canvasDirection = 2;
    double canvasRatio = 1;
    std::string canvasRatioString;         // empty: never chosen (an automatic canvas)
    gfx::Color shadowColor = gfx::Color::displayP3(0, 0, 0, 1);
    gfx::Size shadowOffset;
    std::int64_t shadowRadius = 0;
    double shadowOpacity = 1;
};

namespace lab_config {

inline constexpr const char* kPhoneBlurKey = "lab-config-phoneblur";
inline constexpr const char* kPhoneTwoKey = "lab-config-phonetwo";

// Largest values a stored entry may carry; anything beyond is taken for damage.
inline constexpr double kMaxContentRatio = 100;
inline constexpr double kMaxCenterOffset = 10;      // |centre| in canvas fractions
inline constexpr std::int64_t kMaxBlurRadius = 120;
inline constexpr std::int64_t kMaxShadowRadius = 100;

// The eight texts of `config`, keyed "device", "content-center", "content-ratio", "transform",
// "canvas-blur", "canvas-color", "canvas-ratio" and "shadow".
LabConfigDictionary phoneBlurDictionary(const PhoneBlurConfig& config);

// Reads every key of `dictionary` into `config` on its own. `validDevice(id, colorIndex)` says
// whether the catalogue holds that device (and colour); an unknown device keeps the stored default
// (-1, -1), an unknown colour of a known device takes colour 0. Returns the keys whose value was
// present but refused.
std::vector<std::string> readPhoneBlurDictionary(const LabConfigDictionary& dictionary, PhoneBlurConfig& config,
                                                 const std::function<bool(std::int64_t id)>& knownDevice = {},
                                                 const std::function<std::int64_t(std::int64_t id)>& colorCount = {});

// The eleven texts of `config`, keyed "style", "spacingY", "itemSpacing", "device", "paddingTop",
// "paddingLeft", "transform", "canvas-blur", "canvas-color", "canvas-ratio" and "shadow".
LabConfigDictionary phoneTwoDictionary(const PhoneTwoConfig& config);

// Reads every key of `dictionary` into `config` on its own: a key that is missing, malformed or out
// of range keeps the value `config` had (a missing multi-part key, or one without "#", is no
// damage). The device is taken as stored; whether the catalogue holds it is the caller's choice.
// Returns the keys whose value was present but refused.
std::vector<std::string> readPhoneTwoDictionary(const LabConfigDictionary& dictionary, PhoneTwoConfig& config);

// Whether anything is stored under `key`.
bool hasStored(const std::string& key);
// The stored dictionary under `key`: nullopt when nothing is stored or it cannot be read as a
// dictionary of texts.
std::optional<LabConfigDictionary> loadDictionary(const std::string& key);
// Archives `dictionary` and stores it under `key` (written to the settings file at once).
void storeDictionary(const std::string& key, const LabConfigDictionary& dictionary);

// Number reading as the stored texts were written: leading blanks, then the longest number at the
// start; 0 when the text does not begin with one.
double leadingDouble(const std::string& text);
std::int64_t leadingInteger(const std::string& text);
// "1", "Y", "y", "T", "t" (after blanks, a sign and zeros) read as true.
bool leadingBool(const std::string& text);

}  // namespace lab_config

}  // namespace vl
