#pragma once
// The stack template's resize handler: its content changed size, so the canvas follows, but only
// for changes of 5 points or more, and about the same centre. It neither lays out nor reloads.

#include <optional>

#include "platform/gfx/geometry.h"

namespace vl {

// Changes smaller than this in both width and height leave the canvas as it is.
inline constexpr double kStackResizeThreshold = 5;

// The new frame for `frame` when `size` differs from its size by the threshold or more in width or
// height, keeping the centre; nothing otherwise.
std::optional<gfx::Rect> stackResizedFrame(const gfx::Rect& frame, gfx::Size size);

}  // namespace vl
