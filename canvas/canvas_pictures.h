#pragma once
// Small picture helpers of the canvas pieces.

#include "platform/gfx/color.h"
#include "platform/gfx/image.h"

namespace vl {

// The picture filled with `color` wherever it is opaque (its alpha as the mask), keeping its scale
// and orientation; nullptr for no picture.
gfx::ImagePtr imageWithTintColor(const gfx::ImagePtr& image, const gfx::Color& color);

}  // namespace vl
