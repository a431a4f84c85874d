/*
 * Configures a gradient layer with evenly spaced stops, computing one location per colour so that
 * both lists have the same length.
 */
#include "wallpapers/wallpaper_gradient.h"

#include <algorithm>

#include "toolkit/text_node.h"

namespace vl {

std::vector<double> wallpaperGradientLocations(std::size_t n) {
    std::vector<double> locations;
    for (std::size_t i = 0; i < n; ++i) {
        // A single colour sits at 0, avoiding 0 / 0; three colours give 0, 0.5 and 1.
        const float location = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        locations.push_back(static_cast<double>(std::min(location, 1.0f)));
    }
    return locations;
}

void applyWallpaperGradient(ui::GradientLayer& layer, const std::vector<gfx::Color>& colors, long direction) {
    const auto [start, end] = gradientPointsForDirection(direction);
    layer.setStartPoint(start);
    layer.setEndPoint(end);
    layer.setColors(colors);
    layer.setLocations(wallpaperGradientLocations(colors.size()));
}

}  // namespace vl
