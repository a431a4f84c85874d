#pragma once
// The size every saved wallpaper has: the screen's shape, 1920 points on its long side, drawn at
// scale 2 (3840 pixels). Both editors take it from here; sides are cut to whole points.

#include "platform/gfx/geometry.h"

namespace vl {

inline constexpr double kWallpaperLongSide = 1920;
inline constexpr double kWallpaperExportScale = 2;

// (1920, 1920 / r) for a landscape screen of ratio r = w / h, else (1920 r, 1920), truncated.
gfx::Size wallpaperCanvasSize(gfx::Size screen);

}  // namespace vl
