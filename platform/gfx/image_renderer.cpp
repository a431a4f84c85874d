#include "platform/gfx/image_renderer.h"

#include <atomic>
#include <climits>
#include <cmath>

namespace gfx {
namespace {

std::atomic<double> gDefaultScale{1.0};

// Points x scale rounded up to a whole pixel; float noise just above a whole number is ignored.
bool pixelSide(double points, double scale, int* out) {
    const double v = points * scale;
    if (!std::isfinite(v) || !(v > 0)) return false;
    const double px = std::ceil(v - 1e-6);
    if (px < 1 || px > double(INT_MAX)) return false;
    *out = int(px);
    return true;
}

double effectiveScale(double scale) { return scale == 0 ? ImageRenderer::defaultScale() : scale; }

}  // namespace

void ImageRenderer::setDefaultScale(double scale) {
    if (scale > 0 && std::isfinite(scale)) gDefaultScale.store(scale);
}
double ImageRenderer::defaultScale() { return gDefaultScale.load(); }

bool ImageRenderer::pixelSizeFor(Size points, double scale, int* pixelWidth, int* pixelHeight) {
    scale = effectiveScale(scale);
    if (!(scale > 0) || !std::isfinite(scale)) return false;
    int w = 0, h = 0;
    if (!pixelSide(points.width, scale, &w) || !pixelSide(points.height, scale, &h)) return false;
    if (pixelWidth) *pixelWidth = w;
    if (pixelHeight) *pixelHeight = h;
    return true;
}

std::unique_ptr<ImageRenderer> ImageRenderer::begin(Size points, bool opaque, double scale) {
    scale = effectiveScale(scale);
    int w = 0, h = 0;
    if (!pixelSizeFor(points, scale, &w, &h)) return nullptr;
    auto ctx = BitmapContext::create(w, h, opaque ? AlphaInfo::NoneSkipFirst : AlphaInfo::PremultipliedFirst,
                                     ColorSpace::displayP3(), BitmapContext::Origin::TopLeft, scale);
    if (!ctx) return nullptr;
    std::unique_ptr<ImageRenderer> r(new ImageRenderer());
    r->context_ = std::move(ctx);
    r->size_ = points;
    r->scale_ = scale;
    r->opaque_ = opaque;
    return r;
}

ImagePtr renderImage(Size points, bool opaque, double scale, const std::function<void(BitmapContext&)>& draw) {
    auto r = ImageRenderer::begin(points, opaque, scale);
    if (!r) return nullptr;
    if (draw) draw(r->context());
    return r->image();
}

}  // namespace gfx
