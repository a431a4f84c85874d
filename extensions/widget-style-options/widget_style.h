#pragma once
// The widget styles of one widget size: the entries of the list that the application stored for
// that size in the app group's shared suite, as the widget-style plug-ins offer them.
//
// The suite is read read-only and afresh on every call: no lock file is made, and a broken file is
// reported and left exactly as it is (the application owns it). Nothing read from it ever becomes a
// path: a stored file name is only used as part of a settings key.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/value.h"

namespace vl {

// The widget size a plug-in serves: 0 small, 1 medium, any other value large.
using WidgetStyleFamily = long;

// One selectable style, built from one list entry.
struct WidgetStyle {
    std::string name;                               // the option's identifier and title
    std::optional<std::string> filename;            // "" for an entry without one
    std::optional<std::vector<std::string>> group;  // "group" split at every ","
    std::optional<std::int64_t> idx;                // the plug-in's own "idx_<filename>" setting

    friend bool operator==(const WidgetStyle&, const WidgetStyle&) = default;

    // The keyed form: "name" always, "filename", "group" and "idx" when present.
    base::Value encode() const;
    // nullopt when "name" is missing or not a string, or a present key has the wrong type; other
    // keys are ignored.
    static std::optional<WidgetStyle> decode(const base::Value& value);
};

struct WidgetStyleHash {
    std::size_t operator()(const WidgetStyle& style) const;
};

// The list key of a family ("Small", "Medium", "Large") and its legacy single-picture keys in
// reading order ("PhotoOneSmall", …; the small size has no nine-picture key).
std::string widgetStyleListKey(WidgetStyleFamily family);
std::vector<std::string> widgetStyleLegacyKeys(WidgetStyleFamily family);

// Where the styles come from. Both dictionaries are read by the caller; see readSettingsFile.
struct WidgetStyleSources {
    base::Value::Dictionary suite;     // the app group's shared suite
    base::Value::Dictionary settings;  // the plug-in's own settings (the "idx_" keys)
};

// The records of a family from the given contents, never empty:
// - a stored array gives one record per usable element, in stored order; an element that is not a
//   dictionary or has no string "name" is skipped with a warning, a later element repeating an
//   earlier name is dropped (the first stored wins), a value that is not a string counts as absent;
// - with no array under the key, the legacy keys that hold a non-empty string give one record each;
// - with nothing usable, one record with an empty name and file name.
// Warnings go to `warn` (one line each).
std::vector<WidgetStyle> widgetStylesFromSources(WidgetStyleFamily family, const WidgetStyleSources& sources,
                                                 const std::function<void(const std::string&)>& warn);

// A settings file read without locking or repairing it: a missing file is empty; an unreadable,
// oversized or malformed one is empty with a warning and stays untouched.
base::Value::Dictionary readSettingsFile(const std::filesystem::path& file,
                                         const std::function<void(const std::string&)>& warn);

// The shared suite's file and a plug-in's own settings file (<config>/plugins/<identifier>.json).
std::filesystem::path sharedSuiteFile();
std::filesystem::path pluginSettingsFile(const std::string& pluginIdentifier);

// Reads both files now and gives the family's records; warnings go to the log.
std::vector<WidgetStyle> loadWidgetStyles(WidgetStyleFamily family, const std::string& pluginIdentifier);

}  // namespace vl
