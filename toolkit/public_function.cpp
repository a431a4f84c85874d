/*
 * Takes pictures of views and layers, and cuts, frames, turns, scales and blurs existing ones.
 * Most functions draw into a new canvas and return its image, leaving the source untouched; a null
 * source gives null, and so does a canvas that cannot be made. Two kinds of canvas are in use: the
 * renderer's, with y pointing down, and pixelCanvas, with y pointing up, so the same rotation
 * turns opposite ways in the two.
 */
#include "toolkit/public_function.h"

#include <cmath>
#include <numbers>

#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/path.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/ui/layer.h"
#include "platform/ui/view.h"

namespace vl::PublicFunction {

namespace {

constexpr double kPi = std::numbers::pi;

// A bitmap canvas in pixels with the classic bottom-left origin.
std::unique_ptr<gfx::BitmapContext> pixelCanvas(double width, double height, gfx::AlphaInfo alpha) {
    // Fractions are cut off, not rounded: a width of 100.7 gives 100 pixels.
    return gfx::BitmapContext::create(static_cast<int>(width), static_cast<int>(height), alpha);
}

}  // namespace

gfx::ImagePtr screenshotWithView(const std::shared_ptr<ui::View>& view, double offset) {
    if (!view) return nullptr;
    const gfx::Rect bounds = view->bounds();
    auto renderer = gfx::ImageRenderer::begin(bounds.size, false, 0);
    if (!renderer) return nullptr;
    auto& ctx = renderer->context();
    view->drawViewHierarchyInRect(ctx, bounds, true);
    // Moves only the second drawing. The hierarchy is already painted at its own place, and the
    // layer is then painted over it, shifted by the offset.
    ctx.translate(0, offset);
    view->layer()->renderInContext(ctx);
    return renderer->image();
}

gfx::ImagePtr screenshotWithLayer(const std::shared_ptr<const ui::Layer>& layer, double scale) {
    if (!layer) return nullptr;
    auto renderer = gfx::ImageRenderer::begin(layer->bounds().size, false, scale);
    if (!renderer) return nullptr;
    layer->renderInContext(renderer->context());
    return renderer->image();
}

gfx::ImagePtr scaleImage(const gfx::ImagePtr& image, gfx::Size size) {
    if (!image) return nullptr;
    const gfx::Size s = image->size();
    // An area of zero on either side would leave no usable ratio. Otherwise the larger ratio wins,
    // so the target is covered: 400 x 300 into 100 x 100 scales by 1/3 to about 133 x 100.
    if (s.width * s.height == 0 || size.width * size.height == 0) return nullptr;
    return gfx::scaleImageToSize(image, size, gfx::ContentMode::AspectFill);
}

gfx::ImagePtr clipWithImage(const gfx::ImagePtr& image, const gfx::Rect& clipRect) {
    if (!image) return nullptr;
    auto piece = image->cropped(clipRect);
    // The canvas follows the asked rectangle, not the piece found. Negative sizes are turned
    // positive and edges move outward to whole numbers: x 10.5 with width 20 becomes 10 to 31, 21
    // wide. When the crop gives nothing, the result is a transparent picture of that size.
    const gfx::Rect canvas = clipRect.standardized().integral();
    auto ctx = pixelCanvas(canvas.width(), canvas.height(), gfx::AlphaInfo::PremultipliedFirst);
    if (!ctx) return nullptr;
    if (piece) {
        const auto& bitmap = *piece->bitmap();
        // Drawn at its own pixel size from the bottom-left corner, never stretched to fill the
        // canvas.
        ctx->drawBitmap(gfx::Rect(0, 0, bitmap.width(), bitmap.height()), bitmap);
    }
    return ctx->makeImage();
}

gfx::ImagePtr createRoundedRectImage(const gfx::ImagePtr& image, long radius) {
    if (!image) return nullptr;
    const gfx::Size size = image->size();
    const double w = std::trunc(size.width), h = std::trunc(size.height);
    auto ctx = pixelCanvas(w, h, gfx::AlphaInfo::PremultipliedFirst);
    if (!ctx) return nullptr;
    const gfx::Rect rect(0, 0, w, h);
    gfx::Path path;
    // Radius 0 needs its own path because the other branch divides by it.
    if (radius == 0) {
        path.addRect(rect);
    } else {
        // Corners of radius 1 in a space scaled by the radius, starting at the middle of the right
        // edge and going through the four corners with rising angles: counter-clockwise with y up,
        // which is what gfx::Path calls clockwise (its flag is read with y pointing down). Each arc
        // is a quarter turn; the other direction would run three quarters round each corner.
        const double r = static_cast<double>(radius);
        // For 200 x 100 and radius 20 the unit space is 10 x 5. The first arc is centred at (9,
        // 4), which scales back to (180, 80), 20 from both edges.
        const double fw = w / r, fh = h / r;
        gfx::Path unit;
        unit.moveTo({fw, fh / 2});
        unit.addArc({fw - 1, fh - 1}, 1, 0, kPi / 2, true);
        unit.addArc({1, fh - 1}, 1, kPi / 2, kPi, true);
        unit.addArc({1, 1}, 1, kPi, 3 * kPi / 2, true);
        unit.addArc({fw - 1, 1}, 1, 3 * kPi / 2, 2 * kPi, true);
        unit.close();
        path.addPath(unit, gfx::AffineTransform::scale(r, r));
    }
    // The clip affects only what is drawn after it, so it must come before the picture; the
    // corners stay transparent.
    ctx->clip(path);
    ctx->drawImage(rect, image);
    return ctx->makeImage();
}

gfx::ImagePtr addBorderToImage(const gfx::ImagePtr& image, long borderWidth, const gfx::Color& borderColor) {
    if (!image) return nullptr;
    const gfx::Size size = image->size();
    const double b = static_cast<double>(borderWidth);
    auto ctx = pixelCanvas(size.width + 2 * b, size.height + 2 * b, gfx::AlphaInfo::NoneSkipFirst);
    if (!ctx) return nullptr;
    ctx->setFillColor(borderColor);
    // Fills the whole canvas and then covers the middle: 100 x 80 with a border of 5 gives 110 x
    // 90 with the picture at (5, 5). Where the picture is transparent, the border colour shows
    // through.
    ctx->fillRect(gfx::Rect(0, 0, ctx->width(), ctx->height()));
    ctx->drawImage(gfx::Rect(b, b, size.width, size.height), image);
    return ctx->makeImage();
}

gfx::ImagePtr rotateImage(const gfx::ImagePtr& image, double angle, double scale) {
    if (!image) return nullptr;
    const gfx::Size size = image->size();
    // The diagonal is the longest line in the picture, so a square of that side holds it at any
    // angle: 300 x 400 gives 500 x 500. The result has this size even for angle 0.
    const double side = std::sqrt(size.width * size.width + size.height * size.height);
    return gfx::renderImage(gfx::Size{side, side}, false, scale, [&](gfx::BitmapContext& ctx) {
        // The origin goes to the centre first, so that the turn is about the middle of the
        // picture. A positive angle turns clockwise here, as y still points down.
        ctx.translate(side / 2, side / 2);
        ctx.rotate(angle * kPi / 180);
        ctx.scale(1, -1);
        // In the flipped (y-up) space the picture draws upright.
        ctx.drawImage(gfx::Rect(-size.width / 2, -size.height / 2, size.width, size.height), image);
    });
}

// Turns the picture inside a canvas of fixed size, without scaling it, so parts that reach past
// targetSize are cut off. With y pointing up, a positive angle turns counter-clockwise, opposite
// to the overload above.
gfx::ImagePtr rotateImage(const gfx::ImagePtr& image, long angle, gfx::Size targetSize, bool hasAlpha) {
    if (!image) return nullptr;
    auto ctx = pixelCanvas(targetSize.width, targetSize.height,
                           hasAlpha ? gfx::AlphaInfo::PremultipliedFirst : gfx::AlphaInfo::NoneSkipFirst);
    if (!ctx) return nullptr;
    ctx->setInterpolationQuality(gfx::InterpolationQuality::Medium);
    ctx->translate(ctx->width() / 2.0, ctx->height() / 2.0);
    ctx->rotate(static_cast<double>(angle) * kPi / 180);
    const double w = std::trunc(image->size().width), h = std::trunc(image->size().height);
    ctx->drawImage(gfx::Rect(-w / 2, -h / 2, w, h), image);
    return ctx->makeImage();
}

gfx::ImagePtr landscapeImageRef(const gfx::ImagePtr& image) {
    if (!image) return nullptr;
    const double w = std::trunc(image->size().width), h = std::trunc(image->size().height);
    auto ctx = pixelCanvas(h, w, gfx::AlphaInfo::PremultipliedFirst);
    if (!ctx) return nullptr;
    // A quarter turn counter-clockwise about the origin alone would put the picture left of the
    // canvas; the shift by h brings it back. A point (x, y) lands at (h - y, x): for 400 x 300 the
    // top-right corner (400, 300) goes to (0, 400), the top left of the 300 x 400 result.
    ctx->translate(h, 0);
    ctx->rotate(kPi / 2);
    ctx->drawImage(gfx::Rect(0, 0, w, h), image);
    return ctx->makeImage();
}

int blurKernelForRadius(double blurRadius) { return gfx::boxBlurKernelForRadius(blurRadius); }

gfx::ImagePtr gaussianBlurFilterWithImage(const gfx::ImagePtr& image, double blurRadius) {
    if (!image) return nullptr;
    // The blur is a box blur on the bitmap's pixels, with its kernel size worked out from the
    // radius.
    auto blurred = gfx::boxBlur(*image->bitmap(), blurKernelForRadius(blurRadius));
    return blurred ? gfx::Image::make(blurred) : nullptr;
}

double lengthBetweenPoint(gfx::Point point, gfx::Point anotherPoint) {
    const double dx = point.x - anotherPoint.x, dy = point.y - anotherPoint.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace vl::PublicFunction
