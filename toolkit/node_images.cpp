#include "toolkit/node_images.h"

#include <cmath>

#include "platform/base/bundle.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/ui/layer.h"
#include "platform/ui/screen.h"
#include "platform/ui/view.h"
#include "toolkit/image_manager.h"

namespace vl::node_images {

gfx::ImagePtr resized(const gfx::ImagePtr& image, gfx::Size pixels) {
    if (!image || !(pixels.width >= 1) || !(pixels.height >= 1)) return nullptr;
    if (!std::isfinite(pixels.width) || !std::isfinite(pixels.height)) return nullptr;
    return gfx::resizeImage(image, pixels, 1.0, gfx::ResizeFilter::AreaLanczos);
}

gfx::ImagePtr layerScreenshot(const ui::Layer& layer, double scale) { return layer.snapshot(scale); }

gfx::ImagePtr viewScreenshot(ui::View& view) { return view.snapshotImage(ui::Screen::main().scale()); }

void requestThumb(const photos::Asset& asset, gfx::Size pixels, bool synchronous,
                  std::function<void(const gfx::ImagePtr& image)> complete) {
    ImageManager::sharedInstance().getThumbImageFromPHAsset(
        asset, pixels, synchronous,
        [complete = std::move(complete)](const gfx::ImagePtr& image, const std::string&, const std::string&) {
            if (image && complete) complete(image);
        });
}

gfx::ConstBitmapPtr bundleBitmap(const std::string& name) {
    if (name.empty()) return nullptr;
    auto path = base::Bundle::main().pathForResource(name, "png");
    if (!path) return nullptr;
    gfx::ImagePtr image = gfx::imageWithContentsOfFile(path->string());
    if (!image) {
        base::log::warning("toolkit: the picture \"" + name + ".png\" cannot be read");
        return nullptr;
    }
    return image->bitmap();
}

gfx::ConstBitmapPtr quarterTurned(const gfx::ConstBitmapPtr& bitmap) {
    if (!bitmap) return nullptr;
    return gfx::rotateQuarterCCW(*bitmap);
}

}  // namespace vl::node_images
