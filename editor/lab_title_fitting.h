#pragma once
// Title fitting of the blur-text template: before the template gets its canvas size, its title
// shrinks (never grows) to the whole font size at which it fits on one line inside the box
// (2W - 20) x (2H - 20).

#include "platform/gfx/geometry.h"

namespace vl {

class TextNode;

// Fits `title` to a canvas of `size`; nothing happens unless both sides are positive. Returns
// whether the title took a smaller font size (its bounds are then computed again).
bool fitTitleToCanvas(TextNode& title, gfx::Size size);

}  // namespace vl
