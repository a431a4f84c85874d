#include "toolkit/image_category.h"

#include <cmath>
#include <numbers>

#include "platform/base/log.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/path.h"
#include "platform/gfx/pixel_ops.h"

namespace vl::ImageCategory {

namespace {

using gfx::Orientation;

bool isSideways(Orientation o) { return gfx::orientationSwapsSides(o); }

bool isDown(Orientation o) { return o == Orientation::Down || o == Orientation::DownMirrored; }
bool isLeft(Orientation o) { return o == Orientation::Left || o == Orientation::LeftMirrored; }
bool isRight(Orientation o) { return o == Orientation::Right || o == Orientation::RightMirrored; }

// The turn and mirror that bring a stored bitmap upright in a w x h (y-up) canvas.
gfx::AffineTransform uprightTransform(Orientation o, double w, double h) {
    const double pi = std::numbers::pi;
    auto t = gfx::AffineTransform::identity();
    if (isDown(o)) {
        t = t.translated(w, h).rotated(pi);
    } else if (isLeft(o)) {
        t = t.translated(w, 0).rotated(pi / 2);
    } else if (isRight(o)) {
        t = t.translated(0, h).rotated(-pi / 2);
    }
    if (o == Orientation::UpMirrored || o == Orientation::DownMirrored) {
        t = t.translated(w, 0).scaled(-1, 1);
    } else if (o == Orientation::LeftMirrored || o == Orientation::RightMirrored) {
        t = t.translated(h, 0).scaled(-1, 1);
    }
    return t;
}

// A context over a new bitmap with a layout the classic bitmap model can draw into: the
// non-premultiplied layouts become premultiplied first.
gfx::AlphaInfo drawableAlphaInfo(gfx::AlphaInfo a) {
    if (a == gfx::AlphaInfo::Last || a == gfx::AlphaInfo::First) return gfx::AlphaInfo::PremultipliedFirst;
    return a;
}

}  // namespace

gfx::ImagePtr fixOrientation(const gfx::ImagePtr& image) {
    if (!image) return nullptr;
    const Orientation o = image->orientation();
    if (o == Orientation::Up) return image;
    const gfx::Size size = image->size();
    const int w = static_cast<int>(size.width);
    const int h = static_cast<int>(size.height);
    const auto& source = *image->bitmap();
    auto ctx = gfx::BitmapContext::create(w, h, source.alphaInfo(), source.colorSpace());
    if (!ctx) return nullptr;
    ctx->setInterpolationQuality(gfx::InterpolationQuality::High);
    ctx->concatCTM(uprightTransform(o, w, h));
    if (isSideways(o)) {
        ctx->drawBitmap(gfx::Rect(0, 0, h, w), source);
    } else {
        ctx->drawBitmap(gfx::Rect(0, 0, w, h), source);
    }
    return ctx->makeImage();
}

gfx::ImagePtr croppedImage(const gfx::ImagePtr& image, const gfx::Rect& bounds) {
    if (!image) return nullptr;
    auto piece = image->cropped(bounds);
    if (!piece) return nullptr;
    return gfx::Image::make(piece->bitmap());
}

gfx::AffineTransform transformToOrientation(const gfx::ImagePtr& image, gfx::Size newSize) {
    if (!image) return gfx::AffineTransform::identity();
    return uprightTransform(image->orientation(), newSize.width, newSize.height);
}

gfx::ImagePtr resizedImage(const gfx::ImagePtr& image, gfx::Size newSize, gfx::InterpolationQuality quality) {
    if (!image) return nullptr;
    return resizedImage(image, newSize, transformToOrientation(image, newSize), isSideways(image->orientation()),
                        quality);
}

gfx::ImagePtr resizedImage(const gfx::ImagePtr& image, gfx::Size newSize, const gfx::AffineTransform& transform,
                           bool transpose, gfx::InterpolationQuality quality) {
    if (!image) return nullptr;
    const int w = static_cast<int>(newSize.width);
    const int h = static_cast<int>(newSize.height);
    const gfx::Rect newRect = gfx::Rect(0, 0, w, h).integral();
    const gfx::Rect transposedRect(0, 0, newRect.height(), newRect.width());
    const auto& source = *image->bitmap();
    auto ctx = gfx::BitmapContext::create(w, h, drawableAlphaInfo(source.alphaInfo()), gfx::ColorSpace::displayP3());
    if (!ctx) ctx = gfx::BitmapContext::create(w, h, gfx::AlphaInfo::NoneSkipLast, gfx::ColorSpace::displayP3());
    if (!ctx) return nullptr;
    ctx->concatCTM(transform);
    ctx->setInterpolationQuality(quality);
    ctx->drawBitmap(transpose ? transposedRect : newRect, source);
    return ctx->makeImage();
}

gfx::ImagePtr resizedImageWithContentMode(const gfx::ImagePtr& image, long contentMode, gfx::Size bounds,
                                          gfx::InterpolationQuality quality) {
    if (!image) return nullptr;
    const gfx::Size size = image->size();
    if (size.width <= 0 || size.height <= 0) return nullptr;
    const double horizontalRatio = bounds.width / size.width;
    const double verticalRatio = bounds.height / size.height;
    double ratio = 0;
    switch (contentMode) {
        case ContentModeScaleAspectFit:
            ratio = std::min(horizontalRatio, verticalRatio);
            break;
        case ContentModeScaleAspectFill:
            ratio = std::max(horizontalRatio, verticalRatio);
            break;
        default:
            base::log::warning("Unsupported content mode: " + std::to_string(contentMode));
            return nullptr;
    }
    return resizedImage(image, gfx::Size{size.width * ratio, size.height * ratio}, quality);
}

gfx::ImagePtr thumbnailImage(const gfx::ImagePtr& image, long thumbnailSize, gfx::InterpolationQuality quality) {
    if (!image || thumbnailSize <= 0) return nullptr;
    const double side = static_cast<double>(thumbnailSize);
    auto resized = resizedImageWithContentMode(image, ContentModeScaleAspectFill, gfx::Size{side, side}, quality);
    if (!resized) return nullptr;
    const gfx::Size size = resized->size();
    const gfx::Rect crop(std::round((size.width - side) / 2), std::round((size.height - side) / 2), side, side);
    return croppedImage(resized, crop);
}

gfx::ImagePtr imageWithCornerRadius(const gfx::ImagePtr& image, double radius) {
    return imageWithCornerRadius(image, radius, gfx::CornerAll);
}

gfx::ImagePtr imageWithCornerRadius(const gfx::ImagePtr& image, double radius, unsigned corners) {
    if (!image) return nullptr;
    const gfx::Size size = image->size();
    const gfx::Rect rect(0, 0, size.width, size.height);
    return gfx::renderImage(size, false, image->scale(), [&](gfx::BitmapContext& ctx) {
        ctx.clip(gfx::Path::roundedRect(rect, corners, gfx::Size{radius, radius}));
        ctx.drawImage(rect, image);
    });
}

gfx::ImagePtr imageWithCorner(const gfx::ImagePtr& image, unsigned corners, double radius) {
    return imageWithCornerRadius(image, radius, corners);
}

gfx::ImagePtr changedWithTintColor(const gfx::ImagePtr& image, const gfx::Color& color) {
    if (!image) return nullptr;
    const gfx::Size size = image->size();
    const gfx::Rect rect(0, 0, size.width, size.height);
    return gfx::renderImage(size, false, 0, [&](gfx::BitmapContext& ctx) {
        ctx.setFillColor(color);
        ctx.fillRect(rect);
        ctx.setBlendMode(gfx::BlendMode::DestinationIn);
        ctx.setAlpha(1);
        ctx.drawImage(rect, image);
    });
}

gfx::ImagePtr stretchVerticalWithTopInset(const gfx::ImagePtr& image, long topInset, long bottomInset,
                                          gfx::Size targetSize) {
    if (!image) return nullptr;
    const gfx::Size size = image->size();
    if (size.width <= 0 || size.height <= 0) return image;
    auto bitmap = gfx::stretchVertical(*image->bitmap(), static_cast<int>(topInset), static_cast<int>(bottomInset),
                                       static_cast<int>(targetSize.width), static_cast<int>(targetSize.height));
    return bitmap ? gfx::Image::make(bitmap) : nullptr;
}

gfx::ImagePtr stretchHorizontalWithLeftInset(const gfx::ImagePtr& image, long leftInset, long rightInset,
                                             gfx::Size targetSize) {
    if (!image) return nullptr;
    const gfx::Size size = image->size();
    if (size.width <= 0 || size.height <= 0) return image;
    auto bitmap = gfx::stretchHorizontal(*image->bitmap(), static_cast<int>(leftInset), static_cast<int>(rightInset),
                                         static_cast<int>(targetSize.width), static_cast<int>(targetSize.height));
    return bitmap ? gfx::Image::make(bitmap) : nullptr;
}

}  // namespace vl::ImageCategory
