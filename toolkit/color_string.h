#pragma once
// The text form of a colour: red, green, blue and alpha, each with two decimals, joined by commas
// ("1.00,0.65,0.31,1.00"). Settings and stored dictionaries keep colours in this form and the
// colour panels compare colours by it.
//
// The components written are the colour's own, in its own space (a Display P3 colour is written
// with its P3 numbers); reading the text back always builds an extended-sRGB colour from those
// numbers. Stored values rely on exactly this pairing, so it is kept even though a P3 colour does
// not come back as the same colour.

#include <optional>
#include <string>
#include <string_view>

#include "platform/gfx/color.h"

namespace vl {

// The colour's text form. A grey colour writes its one component as red, green and blue; a
// pattern colour, which has no components, writes transparent black.
std::string toString(const gfx::Color& color);

// The colour a text form describes: exactly four comma-separated parts, each read as a
// single-precision number (leading blanks allowed; a part that does not begin with a number
// reads 0). Nothing for any other count of parts.
std::optional<gfx::Color> toColor(std::string_view text);

}  // namespace vl
