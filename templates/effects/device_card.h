#pragma once
// The device cards of the effect templates' exports: a card's photo drawn inside the device's
// screen (toolkit's deviceScreenRect) under the device's frame.

#include <cstddef>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/ui/layer.h"
#include "toolkit/device_manager.h"
#include "toolkit/lab_node.h"

namespace vl {

// One card of an export: its layer (bounds already set), its slot, its device (none: a plain
// card), the device's frame picture and the corner of a card without a device.
struct DeviceCard {
    ui::Layer* card = nullptr;
    const LabNode* node = nullptr;
    const DeviceModel* device = nullptr;
    gfx::ImagePtr frame;
    double corner = 0;
};

// Adds to every card its photo, fetched at the screen's pixels (`scale` per point) and clipped to
// the screen's rounded rectangle (the device's corner; without a device the card's `corner`, at
// most half the shorter side), then the device's frame over the whole card when there is one.
// The photos are fetched side by side on threads of their own (each blocks on a decode) and the
// layers built in order once all have come. Returns how many photos the library could not deliver.
std::size_t addDeviceCardPhotos(const std::vector<DeviceCard>& cards, double scale);

}  // namespace vl
