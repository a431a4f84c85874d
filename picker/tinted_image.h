#pragma once
// A template picture filled with one colour wherever it is opaque, at the picture's own size and
// scale (so a tinted 3x icon stays sharp on a 3x screen).

#include "platform/gfx/color.h"
#include "platform/gfx/image.h"

namespace vl {

// nullptr for a null picture.
gfx::ImagePtr imageWithTintColor(const gfx::ImagePtr& image, const gfx::Color& color);

}  // namespace vl
