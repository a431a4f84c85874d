#pragma once
// The small pictures of the input controls ("close", "-", "+"). A picture of that name in the
// bundle wins; otherwise the glyph is drawn here, white strokes with round caps on a transparent
// 48 x 48 pt ground, at the named-picture scale, so it tints like any template picture.

#include <string>

#include "platform/gfx/color.h"
#include "platform/gfx/image.h"

namespace vl {

// nullptr only for a name that is neither in the bundle nor one of the drawn glyphs.
gfx::ImagePtr controlGlyphNamed(const std::string& name);
// The picture's shape filled with `color` (its alpha kept); nullptr for no picture.
gfx::ImagePtr tintedGlyph(const gfx::ImagePtr& image, const gfx::Color& color);

}  // namespace vl
