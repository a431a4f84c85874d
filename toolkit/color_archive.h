#pragma once
// The archived form of a colour, as settings keep one ("StoreKey_TextColor"): an object archive
// of class "Color" whose payload names the space ("DisplayP3", "sRGB", "extendedSRGB" or "grey")
// and holds the components and alpha. Colours of other spaces (a photo's profile) and pattern
// colours are archived as their Display P3 value.
//
// Reading gives the colour or nothing: a foreign archive, an unknown space, a wrong count of
// components or a non-number never builds a colour.

#include <optional>

#include "platform/base/value.h"
#include "platform/gfx/color.h"

namespace vl {

base::Value::Data archiveColor(const gfx::Color& color);
std::optional<gfx::Color> unarchiveColor(const base::Value::Data& data);

// The archive's payload alone ({"space", "components", "alpha"}), for archives that hold colours
// inside a value of their own (the recent colour lists); read with the same checks.
base::Value colorPayload(const gfx::Color& color);
std::optional<gfx::Color> colorFromPayload(const base::Value& payload);

}  // namespace vl
