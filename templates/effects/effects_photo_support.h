#pragma once
// Helpers the device templates of this group share for their exports.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/layer_tree_export.h"
#include "canvas/photo_part.h"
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

// The banded exports of layer trees, shared with the other template groups (canvas/layer_tree_export.h).
using vl::bandedLayerJPEG;
using vl::bandedPhotoJPEG;

}  // namespace vl::effects
