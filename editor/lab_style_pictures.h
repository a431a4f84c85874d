#pragma once
// The style option strip's drawn pictures: small layer trees of shape and gradient layers (a
// rounded white frame with white marks) rendered at a given scale. `thumb` chooses the small form
// of the menu entry; the larger form is the strip's.
//
// Any thread (the layer trees belong to no window).

#include <string>

#include "platform/gfx/image.h"

namespace vl::lab_style {

gfx::ImagePtr halfImageWithPosition(long position, bool thumb, double scale);
gfx::ImagePtr colorPaletteImageWithPosition(long position, bool thumb, double scale);
gfx::ImagePtr phoneTwoImageWithStyle(long style, bool thumb, double scale);
gfx::ImagePtr phoneThreeImageWithStyle(long style, bool thumb, double scale);
// Always rendered at scale 2.
gfx::ImagePtr threeCollageImage(long style, bool thumb);
gfx::ImagePtr heroImageWithStyle(long style, bool thumb, double scale);
gfx::ImagePtr widgetFiveImageWithStyle(long style, bool thumb, double scale);
// Layouts 1 to 12 (8 to 12 are the wide medium widgets).
gfx::ImagePtr widgetImageWithLayout(long layout, bool thumb, double scale);
gfx::ImagePtr lineupImage(long style, bool thumb, double scale);
gfx::ImagePtr lifeFourImageWithStyle(long style, bool thumb, double scale);
gfx::ImagePtr fourgunImageWithStyle(long style, bool thumb, double scale);
gfx::ImagePtr partBlurImageWithType(long type, double scale);
// 0 side by side, 1 stacked.
gfx::ImagePtr layoutImageWithType(long type, double scale);
gfx::ImagePtr arrangedImage(long bricks, double scale);
gfx::ImagePtr themeImageWithDark(bool dark, double scale);

}  // namespace vl::lab_style
