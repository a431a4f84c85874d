#pragma once
// The recent colour lists: one per colour role of a text, kept in the settings store so that a
// recent colour strip built later starts from what a strip of the same role showed before.
//
// The stored value is a plain keyed archive whose root is an array of colour values, each an array
// of colours in the colour archive's payload form (space, components, alpha), first item first.
// Colours keep their space: a Display P3 colour comes back as exactly that colour.
//
// Reading accepts exactly that shape. An absent key is the normal case; anything else (a value that
// is no archive, a root that is no array, an element that is no colour value, a colour that does not
// decode) counts as absent and logs a warning; nothing is written back.
//
// Main thread only, like the panels that read and write them.

#include <optional>
#include <string>

#include "panels/text_panel_types.h"
#include "platform/base/value.h"

namespace vl {

inline constexpr const char* kRecentTextColorKey = "StoreKey_RecentTextColorArray";
inline constexpr const char* kRecentShadowColorKey = "StoreKey_RecentShadowColorArray";
inline constexpr const char* kRecentStrokeColorKey = "StoreKey_RecentStrokeColorArray";
inline constexpr const char* kRecentFillColorKey = "StoreKey_RecentFillColorArray";
inline constexpr const char* kRecentBorderColorKey = "StoreKey_RecentBorderColorArray";

// The archive of a list, and the list of an archive (nullopt for anything but the stored shape).
base::Value::Data archiveRecentColors(const ColorValueList& list);
std::optional<ColorValueList> unarchiveRecentColors(const base::Value::Data& data);

// The list stored under `key`; nullopt when the key is absent or its value is not a stored list.
std::optional<ColorValueList> readRecentColors(const std::string& key);
// Stores the list under `key`.
void writeRecentColors(const std::string& key, const ColorValueList& list);

}  // namespace vl
