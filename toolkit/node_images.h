#pragma once
// Picture helpers used by the element models (texts, stickers, watermarks, photo slots): upright
// resizing, layer and view snapshots, library thumbnails and the quarter turn of device frames.
// Internal to toolkit/. Thumbnails come through the toolkit's loader; snapshots, resizing and
// turns call the platform directly until the toolkit's screenshot and image functions exist.

#include <functional>
#include <string>

#include "platform/gfx/image.h"
#include "platform/photos/asset.h"

namespace ui {
class Layer;
class View;
}  // namespace ui

namespace vl::node_images {

// An upright copy of `image` of `pixels` (scale 1), high interpolation quality; nullptr for no
// image or an empty size.
gfx::ImagePtr resized(const gfx::ImagePtr& image, gfx::Size pixels);
// The layer's bounds drawn into a new transparent picture at `scale`; nullptr for empty bounds.
gfx::ImagePtr layerScreenshot(const ui::Layer& layer, double scale);
// The view's bounds drawn at the main screen's scale; nullptr for an empty view.
gfx::ImagePtr viewScreenshot(ui::View& view);
// An upright aspect-fill thumbnail of a library asset of `pixels`, delivered once with the final
// picture (high quality). Synchronous requests have called `complete` before returning;
// asynchronous results arrive on the library's own thread. `complete` is not called when no
// picture could be made.
void requestThumb(const photos::Asset& asset, gfx::Size pixels, bool synchronous,
                  std::function<void(const gfx::ImagePtr& image)> complete);
// The bitmap of a PNG in the bundle (by name, type "png"); nullptr when it is missing or unreadable.
gfx::ConstBitmapPtr bundleBitmap(const std::string& name);
// The bitmap turned a quarter turn counter-clockwise; nullptr for none.
gfx::ConstBitmapPtr quarterTurned(const gfx::ConstBitmapPtr& bitmap);

}  // namespace vl::node_images
