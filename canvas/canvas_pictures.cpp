/*
 * Tints the bare bitmap, then wraps it in a new image that is handed the source's scale and
 * orientation explicitly.
 */
#include "canvas/canvas_pictures.h"

#include "platform/gfx/pixel_ops.h"

namespace vl {

gfx::ImagePtr imageWithTintColor(const gfx::ImagePtr& image, const gfx::Color& color) {
    if (!image || !image->bitmap()) return nullptr;
    gfx::BitmapPtr tinted = gfx::tint(*image->bitmap(), color);
    if (!tinted) return nullptr;
    return gfx::Image::make(tinted, image->scale(), image->orientation());
}

}  // namespace vl
