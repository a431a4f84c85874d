#pragma once
// The fixed palettes of the colour panels and wallpapers. Each call builds a new list of new
// Display P3 colours (bytes / 255, alpha 1) from constants; positions are significant (readers
// pick entries by index), and duplicates in the long tables are kept on purpose.

#include <vector>

#include "platform/gfx/color.h"

namespace vl {

class ColorFunction {
public:
    static std::vector<gfx::Color> allColorList();                    // 232 solid colours
    static std::vector<gfx::Color> thumbColorList();                  // 28: the first 30 without 6 and 8
    static std::vector<std::vector<gfx::Color>> allGradientList();    // 93 two-stop gradients
    static std::vector<std::vector<gfx::Color>> thumbGradientList();  // the first 18 gradients
};

}  // namespace vl
