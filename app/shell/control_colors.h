#pragma once
// The colours every control of the application shares, all Display P3 from 8-bit components,
// and the accent gradient layer that confirming buttons and selected tabs are painted with.

#include <memory>

#include "platform/gfx/color.h"
#include "platform/ui/layer.h"

namespace vl {

// Selection marks, slider fills, pressed icons, focused fields, spinners, confirming buttons.
inline gfx::Color accentGreen() { return gfx::Color::p3(4, 178, 106); }
// The far end of the accent gradient.
inline gfx::Color accentGreenEnd() { return gfx::Color::p3(0, 166, 118); }
inline gfx::Color darkTrack() { return gfx::Color::p3(45, 49, 54); }
inline gfx::Color lineGrey() { return gfx::Color::p3(170, 178, 189); }

// A new axial gradient from accentGreen() at the top-left corner to accentGreenEnd() at the
// bottom-right corner (locations 0 and 1), drawn at the main screen's scale.
std::shared_ptr<ui::GradientLayer> makeAccentGradientLayer();

}  // namespace vl
