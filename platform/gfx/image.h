#pragma once
// Bitmaps and images.
//
// gfx::Bitmap is a block of 8-bit RGBA pixels in one colour space. Storage is always 4 bytes a
// pixel, premultiplied by alpha, in memory order B, G, R, A (a native 32-bit 0xAARRGGBB on this
// little-endian machine), rows of exactly width * 4 bytes. Opaque bitmaps (hasAlpha() false) keep
// 255 in every alpha byte. The alpha layout a bitmap was created with is kept as information: it
// decides whether the bitmap "has alpha" (JPEG or PNG on export) and what a copy of its format is.
//
// gfx::Image is immutable: shared pixels with a size in points, a scale and one of the eight
// orientations. Images of the same bitmap share its pixels.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"

namespace gfx {

// The alpha layouts of the classic bitmap model.
enum class AlphaInfo {
    None,                 // no alpha channel
    PremultipliedLast,    // RGBA
    PremultipliedFirst,   // ARGB
    Last,                 // RGBA, not premultiplied
    First,                // ARGB, not premultiplied
    NoneSkipLast,         // RGBX
    NoneSkipFirst,        // XRGB
};

inline bool alphaInfoHasAlpha(AlphaInfo a) {
    return a == AlphaInfo::PremultipliedLast || a == AlphaInfo::PremultipliedFirst || a == AlphaInfo::Last ||
           a == AlphaInfo::First;
}

// The eight orientations, numbered as the platform's image object numbers them (not as EXIF).
enum class Orientation {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

Orientation orientationFromExif(int exif);   // 1..8; anything else gives Up
int exifFromOrientation(Orientation o);
inline bool orientationSwapsSides(Orientation o) {
    return o == Orientation::Left || o == Orientation::Right || o == Orientation::LeftMirrored ||
           o == Orientation::RightMirrored;
}

// The largest bitmap this process allocates, in pixels (default 200 megapixels; a setting, safe to
// change from any thread; zero or negative restores the default).
std::int64_t pixelCap();
void setPixelCap(std::int64_t pixels);

// Gives a bitmap's pixel memory back. Large blocks go to a small process-wide pool, from which the
// next bitmap of the same byte count takes them, instead of a fresh mapping whose pages the kernel
// must fault in and clear again (a batch of photos of one size reuses the same few blocks).
struct PixelStorageRelease {
    std::size_t bytes = 0;
    void operator()(std::uint8_t* data) const;
};

class Bitmap {
public:
    // A cleared bitmap (all bytes 0, or opaque black for layouts without alpha). nullptr for a zero
    // or negative size, one over the pixel cap, or when the memory cannot be had; nothing is
    // allocated for a refused size. A null space means Display P3.
    static std::shared_ptr<Bitmap> create(int width, int height, AlphaInfo alphaInfo = AlphaInfo::PremultipliedFirst,
                                          ColorSpacePtr space = ColorSpace::displayP3());
    // The same, refused in the same cases, but the bytes are left as the allocator gives them (no
    // clearing pass over a large picture). Only for writers that then set every byte, alpha included
    // (255 in every alpha byte for layouts without alpha): decoders, resampling, copies, turns.
    static std::shared_ptr<Bitmap> createUninitialized(int width, int height,
                                                       AlphaInfo alphaInfo = AlphaInfo::PremultipliedFirst,
                                                       ColorSpacePtr space = ColorSpace::displayP3());

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return static_cast<std::size_t>(width_) * 4; }
    std::size_t byteCount() const { return bytesPerRow() * static_cast<std::size_t>(height_); }
    AlphaInfo alphaInfo() const { return alphaInfo_; }
    bool hasAlpha() const { return alphaInfoHasAlpha(alphaInfo_); }
    const ColorSpacePtr& colorSpace() const { return space_; }
    void setColorSpace(ColorSpacePtr space) { space_ = space ? std::move(space) : ColorSpace::displayP3(); }

    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::uint32_t* row(int y) { return reinterpret_cast<std::uint32_t*>(data_.get() + bytesPerRow() * y); }
    const std::uint32_t* row(int y) const {
        return reinterpret_cast<const std::uint32_t*>(data_.get() + bytesPerRow() * y);
    }

    // Un-premultiplied pixel in the bitmap's own space; (0,0,0,0) outside.
    RGBA8 pixelAt(int x, int y) const;
    // Writes an un-premultiplied pixel (premultiplies it; alpha forced to 255 when opaque).
    void setPixel(int x, int y, RGBA8 p);
    void fill(RGBA8 p);

    std::shared_ptr<Bitmap> copy() const;
    // A copy whose pixels are converted into `space` (ICC-exact, through lcms2; a plain copy,
    // retagged, when the spaces agree). nullptr when `space` is null or the copy cannot be made.
    std::shared_ptr<Bitmap> convertedTo(ColorSpacePtr space) const;

private:
    Bitmap() = default;
    int width_ = 0, height_ = 0;
    AlphaInfo alphaInfo_ = AlphaInfo::PremultipliedFirst;
    ColorSpacePtr space_;
    std::unique_ptr<std::uint8_t[], PixelStorageRelease> data_;
};

// The pool of pixel blocks: blocks of at least kMinBytes are kept after their bitmap goes, up to
// kMaxBytes in all (the oldest go first), and handed to new bitmaps of exactly their size.
struct PixelStoragePool {
    static constexpr std::size_t kMinBytes = std::size_t{8} << 20;
    static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;
    // The bytes kept now, and empties the pool (for tests and for callers about to need memory).
    static std::size_t keptBytes();
    static void drain();
};

using BitmapPtr = std::shared_ptr<Bitmap>;
using ConstBitmapPtr = std::shared_ptr<const Bitmap>;

class Image;
using ImagePtr = std::shared_ptr<const Image>;

class Image {
public:
    // nullptr when `bitmap` is null or scale is not positive.
    static ImagePtr make(ConstBitmapPtr bitmap, double scale = 1.0, Orientation orientation = Orientation::Up);

    const ConstBitmapPtr& bitmap() const { return bitmap_; }
    double scale() const { return scale_; }
    Orientation orientation() const { return orientation_; }
    bool hasAlpha() const { return bitmap_->hasAlpha(); }

    // Size in points: the oriented pixel size divided by the scale.
    Size size() const;
    // Oriented size in pixels (sides swapped for the four sideways orientations).
    Size pixelSize() const;
    // The stored bitmap's size, ignoring orientation.
    int bitmapWidth() const { return bitmap_->width(); }
    int bitmapHeight() const { return bitmap_->height(); }

    // A new image of the same bitmap with another orientation or scale (pixels shared).
    ImagePtr withOrientation(Orientation o) const;
    ImagePtr withScale(double scale) const;

    // Pixel in upright (oriented) coordinates, un-premultiplied, in the bitmap's own space.
    RGBA8 pixelAt(int x, int y) const;

    // Crop of the bitmap as stored (orientation and scale ignored, kept on the result): the
    // smallest integral rectangle containing `pixelRect`, clipped to the bitmap; nullptr when it
    // misses the bitmap or is empty. Negative sizes are standardised first.
    ImagePtr cropped(const Rect& pixelRect) const;

    // A redrawn copy whose bitmap is upright (orientation Up), keeping alpha layout, colour space
    // and scale: a 4032 x 3024 bitmap with orientation Right comes out 3024 x 4032. An image that is
    // already Up shares its bitmap. nullptr when the new bitmap cannot be allocated.
    ImagePtr upright() const;

private:
    ConstBitmapPtr bitmap_;
    double scale_ = 1;
    Orientation orientation_ = Orientation::Up;
};

// The transform from oriented (upright) pixel coordinates to stored bitmap coordinates, both with a
// top-left origin; used to draw and sample images honouring their orientation.
AffineTransform orientationTransform(Orientation o, int bitmapWidth, int bitmapHeight);

}  // namespace gfx
