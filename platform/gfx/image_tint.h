#pragma once
// A picture filled with a colour wherever it is opaque, keeping its point size and its scale (a
// template icon recoloured for a button). Unlike the toolkit's changedWithTintColor, which redraws
// at the main screen's scale, the result has the source's own pixels.

#include "platform/gfx/color.h"
#include "platform/gfx/image.h"

namespace gfx {

// The source's alpha is the mask; an oriented source comes out upright. nullptr for no picture.
ImagePtr imageWithTintColor(const ImagePtr& image, const Color& color);

}  // namespace gfx
