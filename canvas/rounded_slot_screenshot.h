#pragma once
// RoundedSlotScreenshot: the export of templates whose slots are rounded cards on a canvas sized
// by its height: the requested width x is the export height, the width follows the canvas ratio
// frozen by prepareWithMinWidth, and canvas points become pixels at x / the canvas height. Each
// photo is cropped when its crop is off the whole photo by more than 5 pixels and rounded with the
// corner scaled by its height; empty slots are the canvas's itemTintColor, square. A clear canvas
// colour gives a picture with alpha. Metadata by SameDayMetadataRule.
//
// A template using it fills frameArray, nodeArray and settings (canvasRatio, itemCorner, colours)
// in its export state; any thread.

#include "canvas/lab_base_view.h"
#include "canvas/lab_slot_screenshot.h"

namespace vl {

class RoundedSlotScreenshot {
public:
    // (trunc(canvasRatio x x), trunc(x)) pixels.
    static gfx::Size exportSize(double canvasRatio, double x);
    // Freezes the size and scale into `state` (main thread, inside prepareWithMinWidth).
    static gfx::Size prepare(LabExportState& state, double canvasRatio, double x);
    static LabSlotScreenshot::Traits traits();
    static gfx::ImagePtr render(LabExportState& state, double x);
};

}  // namespace vl
