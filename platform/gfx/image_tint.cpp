/*
 * Turns the picture upright, tints that bitmap and wraps it anew, stopping with nullptr when
 * either step yields nothing.
 */
#include "platform/gfx/image_tint.h"

#include "platform/gfx/pixel_ops.h"

namespace gfx {

ImagePtr imageWithTintColor(const ImagePtr& image, const Color& color) {
    if (!image) return nullptr;
    // Done before tinting because the new image is made from bitmap and scale alone, with no
    // orientation passed on.
    const ImagePtr upright = image->upright();
    if (!upright) return nullptr;
    BitmapPtr tinted = tint(*upright->bitmap(), color);
    if (!tinted) return nullptr;
    return Image::make(std::move(tinted), image->scale());
}

}  // namespace gfx
