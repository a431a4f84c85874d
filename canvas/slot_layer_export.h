#pragma once
// The export of a slot template drawn as a layer tree: the canvas, then every slot in slot order
// (later slots over earlier ones where they overlap), each photo's shown part decoded at its drawn
// pixels (all photos at once, each once) and stretched over its slot as the slot renderer stretches
// its cropped picture; an empty slot, or a photo that did not come, is filled as a square. The
// JPEG is drawn and encoded in strips at once, so the whole picture is never in memory.
//
// For templates whose slots overlap, or whose scattered slots keep the slot renderer's strips
// waiting on each other. Reads the frozen export state only; any thread; blocks.

#include <cstdint>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "platform/gfx/image.h"

namespace vl {

struct SlotLayerStyle {
    bool discs = false;              // every photo cut to a disc (half its slot's shorter side)
    bool settingsCorner = false;     // else every photo rounded at the settings' itemCorner (points)
    bool metadata = true;            // SameDayMetadataRule decides the state's imageInfo
    bool clearsBackground = true;    // the state's background snapshot is released afterwards
};

// The picture of exactly state.pixelSize (else the shorter-side size for minWidth); nullptr when
// there is nothing to draw. Sets state.missingPhotoCount (and imageInfo with style.metadata).
gfx::ImagePtr slotLayerPicture(LabExportState& state, double minWidth, const SlotLayerStyle& style);

// The same picture as JPEG at `quality`; empty and a reason when nothing could be made.
std::vector<std::uint8_t> slotLayerJPEG(LabExportState& state, double minWidth, const SlotLayerStyle& style,
                                        double quality, std::string* error);

}  // namespace vl
