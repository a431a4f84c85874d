#pragma once
// The one gradient of the wallpaper screens: n colours at stops i / (n - 1) (single precision,
// capped at 1) and the end points of a GradientDirection (0 horizontal, 1 vertical, any other
// diagonal). The colour pages, the hub's colour tile, the papers' backgrounds and both exports
// take their gradients from here.

#include <cstddef>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/ui/layer.h"

namespace vl {

std::vector<double> wallpaperGradientLocations(std::size_t n);
// Gives `layer` the colours, their stops and the end points of `direction`.
void applyWallpaperGradient(ui::GradientLayer& layer, const std::vector<gfx::Color>& colors, long direction);

}  // namespace vl
