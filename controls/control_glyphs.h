#pragma once
// The small pictures of the input controls ("close", "-", "+"): the application's picture table
// (app/shell/picture_table.h) draws them, white strokes with round caps on a transparent 48 x 48 pt
// ground, unless the bundle has a file of that name.

#include <string>

#include "platform/gfx/color.h"
#include "platform/gfx/image.h"

namespace vl {

// nullptr only for a name that is neither in the bundle nor one of the drawn glyphs.
gfx::ImagePtr controlGlyphNamed(const std::string& name);
// The picture's shape filled with `color` (its alpha kept); nullptr for no picture.
gfx::ImagePtr tintedGlyph(const gfx::ImagePtr& image, const gfx::Color& color);

}  // namespace vl
