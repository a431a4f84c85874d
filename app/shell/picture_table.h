#pragma once
// The application's own pictures by name: the icons (glyphs of the Material Icons font, drawn white
// on a transparent ground so that they tint like any template picture) and the pictures this
// program draws itself (the input controls' strokes, the mask shapes). A file of the same name in
// the bundle wins over the table.
//
// installPictureTable() makes gfx::imageNamed() find the table's pictures as well; start-up and
// the test programs call it once. Safe on any thread.

#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/image.h"

namespace vl {

// The bundle's picture of that name, else the table's, at the default named-picture scale;
// nullptr for a name that is in neither.
gfx::ImagePtr pictureNamed(const std::string& name);
gfx::ImagePtr pictureNamed(const std::string& name, double scale);

// Only the table's drawing (never a bundle file), at `scale` (1 to 3); nullptr for no row.
gfx::ImagePtr drawnPicture(const std::string& name, double scale);
bool isTablePicture(const std::string& name);
std::vector<std::string> tablePictureNames();

void installPictureTable();

}  // namespace vl
