#pragma once
// DeviceCardScreenshot: the export picture of the device-card templates. Each card is a photo
// slot, dressed in a device frame picture when a device is chosen: the photo fills the device's
// screen rectangle (rounded by the device's corner ratio) and the frame lies over the whole card;
// without a device the photo fills the card, rounded by the item corner.
//
// Two variants, one geometry:
//   - the layer variant: a layer tree built on the export thread (cards turned about their anchor
//     points, the canvas shadow on each card), rendered at the screen scale; its root is exactly
//     the reported pixels; an empty slot is transparent;
//   - the bitmap variant: one bitmap of the reported pixels, opaque unless a canvas colour is
//     clear; an empty slot shows the canvas's item tint.
// Both recompute the metadata (same-day rule) and count the photos that could not be delivered.
// Photos are fetched at the size they are drawn. Any thread; reads the frozen state only.

#include <vector>

#include "canvas/lab_base_view.h"
#include "platform/gfx/geometry.h"

namespace vl {

// One card as the export draws it, in canvas points.
struct DeviceCard {
    gfx::Size size;
    gfx::Point position;            // of the anchor point, in the canvas
    gfx::Point anchor{0.5, 0.5};    // within the card
    double angle = 0;               // degrees, clockwise on screen
    gfx::Rect frame() const {
        return {position.x - anchor.x * size.width, position.y - anchor.y * size.height, size.width, size.height};
    }
};

struct DeviceCardExportState : LabExportState {
    std::vector<DeviceCard> cards;        // slot order
    gfx::ConstBitmapPtr phoneImageRef;    // the frame picture (none without a device)
    double screenScale = 1;
    bool layerVariant = true;
    bool lastCardFirst = false;           // the layer variant adds the cards from the last
};

class DeviceCardScreenshot {
public:
    // The picture of exactly state.pixelSize; nullptr when none can be made.
    static gfx::ImagePtr render(DeviceCardExportState& state);
    // The screen rectangle of a card of `size` (the whole card without a device).
    static gfx::Rect screenRect(gfx::Size size, const DeviceModel* device);
    // The screen's corner radius for a screen of `screen` size: the device's corner ratio of its
    // shorter side, or without a device `itemCorner` (at most half the shorter side).
    static double screenCorner(gfx::Size screen, const DeviceModel* device, double itemCorner);
};

}  // namespace vl
