/*
 * Fits a screen's shape to the wallpaper's fixed long side; 390 x 844 becomes 887 x 1920.
 */
#include "wallpapers/wallpaper_canvas.h"

#include <cmath>

namespace vl {

gfx::Size wallpaperCanvasSize(gfx::Size screen) {
    // Keeps a zero height out of the division.
    if (screen.width <= 0 || screen.height <= 0) return {kWallpaperLongSide, kWallpaperLongSide};
    const double r = screen.width / screen.height;
    if (r > 1) return {kWallpaperLongSide, std::floor(kWallpaperLongSide / r)};
    return {std::floor(kWallpaperLongSide * r), kWallpaperLongSide};
}

}  // namespace vl
