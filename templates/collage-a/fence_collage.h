#pragma once
// The pieces the fence collages share (the three- and four-photo collages and the widget five):
// the fence's thickness, its drag gesture, and the four-photo renderer's export size and picture.
//
// A fence is a thin plain view over the gap between two slots. A drag highlights it, moves it
// across itself (a fence wider than high moves vertically, one higher than wide horizontally, a
// square one not at all) and clears the highlight at the end.

#include <cstdint>
#include <functional>
#include <memory>

#include "canvas/lab_base_view.h"
#include "canvas/lab_slot_screenshot.h"
#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"

namespace ui {
class GestureRecognizer;
class View;
}  // namespace ui

namespace vl {

namespace FenceCollage {

// The smallest side a slot beside a dragged fence keeps, in points.
inline constexpr double kMinSlotSide = 20;

// The fence thickness for a spacing: at most 20, at least 10.
double thickness(std::int64_t itemSpacing);
// The highlight of a dragged fence (alpha 0.5) and of the tutorial's fence (alpha 0.35).
gfx::Color dragColor();
gfx::Color tutorialColor();

enum class DragPhase { Began, Moved, Ended };
// Turns on the fence's touches and adds a pan whose every step calls `step` with the fence view
// and the gesture (the template then runs applyDragStep and its own part).
using DragStep = std::function<void(ui::View& fence, ui::GestureRecognizer& gesture)>;
void addPanGesture(const std::shared_ptr<ui::View>& fence, DragStep step);
// One gesture step: Began highlights the fence, Ended (and Failed, Cancelled) clears it; any other
// state moves its centre across itself by the translation, which is then reset. `clamp` limits
// the new centre (canvas coordinates). Returns the phase.
DragPhase applyDragStep(ui::GestureRecognizer& gesture, ui::View& fence,
                        const std::function<gfx::Point(gfx::Point)>& clamp);

// The four-photo renderer's picture size: trunc(canvasRatio x m) x trunc(m) pixels.
gfx::Size exportSize(double canvasRatio, double minWidth);
// The traits of the four-photo renderer (the paper variant: rounded by height, canvas tint, no
// metadata). A clear first canvas colour makes the picture transparent there.
LabSlotScreenshot::Traits traits();

}  // namespace FenceCollage

}  // namespace vl
