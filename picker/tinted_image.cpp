/*
 * Tints a picture by filling a canvas with the colour, then cutting it to the picture's alpha.
 */
#include "picker/tinted_image.h"

#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"

namespace vl {

gfx::ImagePtr imageWithTintColor(const gfx::ImagePtr& image, const gfx::Color& color) {
    if (!image) return nullptr;
    const gfx::Size size = image->size();
    const gfx::Rect rect(0, 0, size.width, size.height);
    return gfx::renderImage(size, false, image->scale(), [&](gfx::BitmapContext& ctx) {
        ctx.setFillColor(color);
        ctx.fillRect(rect);
        // Keeps the fill times the picture's alpha, so the fill must come first.
        ctx.setBlendMode(gfx::BlendMode::DestinationIn);
        ctx.setAlpha(1);
        ctx.drawImage(rect, image);
    });
}

}  // namespace vl
