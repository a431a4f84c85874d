#pragma once
// A colour value of the colour panels: one colour is a solid colour, two or more a gradient with
// evenly spaced stops (the first colour at the start), and the single clear colour is the
// transparent choice.
//
// The two strips compare values differently, and hosts rely on both rules:
//   - the full colour strip matches by text form (toString, two decimals per component in the
//     colour's own space), so an sRGB colour with the numbers of a Display P3 list colour matches it;
//   - the recent colour thumbs match exactly (same space, same components, same alpha), so a
//     Display P3 white is not an sRGB white there.

#include <vector>

#include "platform/gfx/color.h"

namespace vl {

using ColorValue = std::vector<gfx::Color>;

// Same count and, position by position, the same text form.
bool sameColorText(const ColorValue& a, const ColorValue& b);
// Same count and, position by position, equal colours.
bool sameColorValue(const ColorValue& a, const ColorValue& b);

// The transparent choice: the one clear colour.
inline ColorValue clearColorValue() { return {gfx::Color::clear()}; }

}  // namespace vl
