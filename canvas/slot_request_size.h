#pragma once
// The size a photo slot asks the library for its on-screen picture.

#include "platform/gfx/geometry.h"

namespace vl {

// The laid-out picture (points) at the screen's scale, reduced so that its shorter side is at most
// `side` (the most a slot ever asked for: 1080 px, 360 px in a digit grid); side x side while the
// view is not laid out. A slot's picture so costs a decode at the size it shows, not more.
gfx::Size onScreenRequestSize(gfx::Size laidOut, double side, double screenScale);

}  // namespace vl
