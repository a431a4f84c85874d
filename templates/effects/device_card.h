#pragma once
// The device cards of the effect templates' exports: a card's screen, and its photo drawn inside
// the screen under the device's frame.

#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/ui/layer.h"
#include "toolkit/device_manager.h"
#include "toolkit/lab_node.h"

namespace vl {

// The screen of a card of `size`: the device's screen rectangle, or the whole card without one.
gfx::Rect deviceScreenRect(const DeviceModel* device, gfx::Size size);

// Adds to `card` its photo, fetched at the screen's pixels and clipped to the screen's rounded
// rectangle (the device's corner; without a device `corner`, at most half the shorter side), then
// the device's `frame` over the whole card when there is one. Returns false when the library
// could not deliver the photo.
bool addDeviceCardPhoto(ui::Layer& card, const LabNode& node, const DeviceModel* device, const gfx::ImagePtr& frame,
                        double corner, double scale);

}  // namespace vl
