/*
 * Makes new pictures from existing content: a blurred copy of a picture, or a layer or view drawn
 * into a fresh Display P3 bitmap. The functions keep no state between calls and return nullptr
 * when the source or the bitmap is unavailable.
 */
#include "extensions/photo-edit/photo_edit_functions.h"

#include "platform/gfx/context.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/ui/layer.h"
#include "platform/ui/screen.h"
#include "platform/ui/view.h"

namespace vl::photoedit {

gfx::ImagePtr BlurFunction::gaussianBlurFilterWithImage(const gfx::ImagePtr& image, double blurRadius) {
    if (!image) return nullptr;
    // Blurring works on the raw bitmap, which does not carry the orientation, so the picture is
    // turned upright first.
    auto upright = image->upright();
    if (!upright) return nullptr;
    auto blurred = gfx::gaussianBlur(*upright->bitmap(), blurRadius, gfx::BlurEdges::Extend);
    return gfx::Image::make(std::move(blurred), 1.0);
}

gfx::ImagePtr ScreenshotFunction::screenshotWithLayer(const ui::Layer& layer, double scale) {
    const gfx::Size size = layer.bounds().size;
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(scale > 0)) return nullptr;
    // The pixel size is cut down to whole numbers: 100.5 points at scale 3 give 301 pixels.
    auto ctx = gfx::BitmapContext::create(int(size.width * scale), int(size.height * scale),
                                          gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3(),
                                          gfx::BitmapContext::Origin::TopLeft, scale);
    if (!ctx) return nullptr;
    layer.renderInContext(*ctx);
    // The copy gives the image pixels of its own, independent of the context that ends here.
    return gfx::Image::make(ctx->bitmap().copy(), scale);
}

gfx::ImagePtr ScreenshotFunction::screenshotWithView(ui::View& view, double offset) {
    const double scale = ui::Screen::main().scale();
    const gfx::Rect bounds = view.bounds();
    // The offset counts in points, like the bounds: a height of 50 with offset 10 at scale 3 makes
    // 180 rows.
    auto ctx = gfx::BitmapContext::create(int(bounds.width() * scale), int((bounds.height() + offset) * scale),
                                          gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3(),
                                          gfx::BitmapContext::Origin::TopLeft, scale);
    if (!ctx) return nullptr;
    ctx->translate(0, offset);
    view.layer()->renderInContext(*ctx);
    return gfx::Image::make(ctx->bitmap().copy(), scale);
}

}  // namespace vl::photoedit
