#pragma once
// Helpers the device templates of this group share for their exports.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/value.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "toolkit/lab_node.h"

namespace ui {
class Layer;
}

namespace vl::effects {

// The library photo's own image properties, read from its original data (synchronously); none for
// a picture that is no library photo, or when the data cannot be read.
std::optional<base::Value> ownMetadata(const LabNode& node);

// Whether an export canvas of this background is opaque everywhere before anything is drawn on it
// (a picture without alpha, else a plain colour of full alpha), so that its rows can be encoded
// as they are drawn.
bool opaqueCanvas(const gfx::ImagePtr& background, const std::vector<gfx::Color>& colours);

// The picture of W x H pixels that the layer trees `makeRoot` makes give at scale `scale` (roots
// of (W / scale) x (H / scale) points on an opaque canvas), drawn and encoded as JPEG at `quality`
// in strips at once, each strip band by band with a tree of its own (made on the strip's thread;
// the trees may share pictures), so that the whole picture is never in memory. Its pixels are
// those of the whole tree drawn at once, but for the filtered edges of turned pictures, which
// may come out a few levels apart. Empty and a reason on failure. Any thread; blocks.
std::vector<std::uint8_t> bandedLayerJPEG(const std::function<std::shared_ptr<ui::Layer>()>& makeRoot, int W, int H,
                                          double scale, double quality, std::string* error);

}  // namespace vl::effects
