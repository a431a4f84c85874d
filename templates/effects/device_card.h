#pragma once
// The device cards of the effect templates' exports: a card's photo drawn inside the device's
// screen (toolkit's deviceScreenRect) under the device's frame.

#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/ui/layer.h"
#include "toolkit/device_manager.h"
#include "toolkit/lab_node.h"

namespace vl {

// Adds to `card` its photo, fetched at the screen's pixels and clipped to the screen's rounded
// rectangle (the device's corner; without a device `corner`, at most half the shorter side), then
// the device's `frame` over the whole card when there is one. Returns false when the library
// could not deliver the photo.
bool addDeviceCardPhoto(ui::Layer& card, const LabNode& node, const DeviceModel* device, const gfx::ImagePtr& frame,
                        double corner, double scale);

}  // namespace vl
