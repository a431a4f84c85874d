#pragma once
// The export of a template drawn as a layer tree: straight into one bitmap of exactly the reported
// size, or as a JPEG drawn and encoded in strips at once, a band of rows at a time, so that the
// whole picture is never in memory.
//
// `build` makes the export's tree, (W / S) x (H / S) points, from frozen state only (photos fetched
// beforehand; a band converts and resamples only the part of a picture it shows). It is called once per
// strip thread: a tree is drawn by one thread at a time, so every thread draws its own. `margin`
// is how many pixels a layer's drawing reaches beyond its place (its shadow's blur and offset);
// each band is drawn with that many rows more above and below, so that what is cast across a
// band's edge comes out whole.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/image.h"

namespace ui {
class Layer;
}  // namespace ui

namespace vl {

using LayerTreeBuilder = std::function<std::shared_ptr<ui::Layer>()>;

// The tree drawn into a W x H picture at S pixels a point: opaque, or premultiplied alpha.
// nullptr when no bitmap of that size can be made. Any thread.
gfx::ImagePtr renderLayerTree(const LayerTreeBuilder& build, int W, int H, double S, bool opaque);

// The same picture, opaque, as JPEG at `quality` (the Display P3 profile in). A tree that is not
// opaque is drawn whole and encoded (the JPEG has no alpha either way). Empty and a reason when
// nothing could be made. Any thread; blocks.
std::vector<std::uint8_t> layerTreeJPEG(const LayerTreeBuilder& build, int W, int H, double S, bool opaque,
                                        int margin, double quality, std::string* error);

}  // namespace vl
