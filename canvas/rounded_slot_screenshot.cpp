/*
 * Sizes the export by its height and picks the slot traits, leaving the drawing to
 * LabSlotScreenshot.
 */
#include "canvas/rounded_slot_screenshot.h"

#include <cmath>

namespace vl {

// Fractions are dropped, not rounded: ratio 0.75 at x 1001 gives 750 x 1001.
gfx::Size RoundedSlotScreenshot::exportSize(double canvasRatio, double x) {
    return {std::trunc(canvasRatio * x), std::trunc(x)};
}

// The scale uses x untruncated; a view without height gets 1, avoiding division by zero.
gfx::Size RoundedSlotScreenshot::prepare(LabExportState& state, double canvasRatio, double x) {
    state.pixelSize = exportSize(canvasRatio, x);
    state.pointScale = state.viewSize.height > 0 ? x / state.viewSize.height : 1;
    return state.pixelSize;
}

LabSlotScreenshot::Traits RoundedSlotScreenshot::traits() {
    LabSlotScreenshot::Traits t = LabSlotScreenshot::Traits::plain();
    t.rounding = LabSlotScreenshot::Rounding::ByHeight;
    t.alphaForClearCanvas = true;
    return t;
}

gfx::ImagePtr RoundedSlotScreenshot::render(LabExportState& state, double x) {
    return LabSlotScreenshot::render(state, x, traits());
}

}  // namespace vl
