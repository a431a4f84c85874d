#pragma once
// Pixel operations on whole bitmaps: resizing, box and Gaussian blur, colour conversion, alpha
// masks and tinting, quarter turns, flips and free rotation, stretching with end caps, and
// dominant-colour extraction.
//
// Every operation reads a gfx::Bitmap (premultiplied B, G, R, A bytes, rows of width * 4) and
// returns a new bitmap; the source is never changed. Unless said otherwise the result keeps the
// source's alpha layout and colour space. A zero or negative target size, or one over the pixel
// cap, gives nullptr. Operations work on the premultiplied bytes directly where that is the right
// arithmetic (averaging, blurring, resampling, turning), so transparent edges never bleed dark
// fringes; the premultiplied invariant (colour <= alpha) holds in every result.
//
// All operations are stateless and may run on any thread. Large bitmaps are processed in bands
// on all cores; the banded result is byte-for-byte the single-threaded one.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

namespace gfx {

enum class InterpolationQuality;   // context.h

// --- Threads ------------------------------------------------------------------------------------

// Worker threads the pixel operations (and the image library under them), the decoders' pixel
// loops and colour conversion (convertPixels) may use: 0 means one per CPU the process may use (its
// affinity mask; the default), 1 runs everything on the calling thread. Process-wide; set it at
// start-up or from tests and benchmarks, not while pixel work is running.
void setPixelThreadCount(int threads);
int pixelThreadCount();

// --- Resize -------------------------------------------------------------------------------------

enum class ResizeFilter {
    Nearest,       // nearest pixel (interpolation quality "none")
    Linear,        // bilinear both ways ("low")
    Cubic,         // bicubic both ways
    Lanczos,       // Lanczos (8 x 8 taps) both ways
    Area,          // area averaging both ways (the mean of the covered source area, partly covered
                   // pixels by their share, to within one level; bilinear-like where a side grows)
    AreaCubic,     // area averaging along a side that shrinks, bicubic along one that grows
    AreaLanczos,   // area averaging along a side that shrinks, Lanczos along one that grows
};

// The filter a drawing's interpolation quality stands for: none -> Nearest, low -> Linear,
// default and medium -> AreaCubic, high -> AreaLanczos.
ResizeFilter resizeFilterFor(InterpolationQuality quality);

// A resized copy of `src`, keeping alpha layout and colour space. Same size gives a copy.
BitmapPtr resize(const Bitmap& src, int width, int height, ResizeFilter filter = ResizeFilter::AreaCubic);
BitmapPtr resize(const Bitmap& src, int width, int height, InterpolationQuality quality);

// The same resampling on raw premultiplied (or opaque) B, G, R, A rows, for code that holds its own
// buffers (a decoder reducing its output). The two buffers must not overlap. `premultiplied`
// says the fourth byte is alpha (results are clamped to colour <= alpha after the sharpening
// filters); pass false for opaque pixels. False when a size is not positive or a row length is
// shorter than width * 4.
bool resizePixels(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcBytesPerRow, std::uint8_t* dst,
                  int dstWidth, int dstHeight, std::size_t dstBytesPerRow, ResizeFilter filter, bool premultiplied);

// An upright copy of `image` resized to `points` at `scale` (each pixel side is points * scale,
// truncated; 1e-6 short of a whole number counts as that number). Orientation is applied (the
// result is Up) after reducing, so a sideways photo is never redrawn at full size. The alpha
// layout is kept, except that the non-premultiplied layouts (First, Last) become
// PremultipliedFirst. nullptr for a null image, a non-positive scale or an empty target.
ImagePtr resizeImage(const ImagePtr& image, Size points, double scale,
                     ResizeFilter filter = ResizeFilter::AreaCubic);

enum class ContentMode { AspectFill, AspectFit };

// `image` redrawn upright into exactly `points` at the image's own scale, centred: AspectFill
// covers the target and cuts the overflow (a square into 200 x 100 is drawn 200 x 200 at
// y = -50); AspectFit shows all of it with transparent bars. The pixel size is points * scale,
// each side rounded up as an image renderer rounds it. The result always has alpha
// (PremultipliedFirst), as a non-opaque renderer's picture. nullptr when the image or the target
// has zero area.
ImagePtr scaleImageToSize(const ImagePtr& image, Size points, ContentMode mode = ContentMode::AspectFill,
                          ResizeFilter filter = ResizeFilter::AreaCubic);

// --- Blur ---------------------------------------------------------------------------------------

// The kernel size of the fast box blur for a blur "radius": the base is 20 when the radius is above
// 1, negative or not a number, else trunc(radius * 40); the kernel is the base made odd (base | 1).
// So 0 -> 1 (no blur), 0.5 -> 21, 1 -> 41, 30 -> 21: always an odd number from 1 to 41.
int boxBlurKernelForRadius(double radius);

// One pass of a kernelSize x kernelSize box filter over the raw premultiplied bytes, each of the
// four channels on its own, edges extended (pixels beyond the border repeat the border pixel).
// Each result byte is the mean of the k * k source bytes rounded to the nearest integer (the odd
// kernel area never gives a half). An even size is made odd (k | 1); sizes below 2 give a copy and
// sizes above 4095 count as 4095.
BitmapPtr boxBlur(const Bitmap& src, int kernelSize);

enum class BlurEdges {
    Extend,        // pixels beyond the border repeat the border pixel (blurred photos keep their edges)
    Transparent,   // pixels beyond the border are transparent (shadows fade out at the edge)
};

// A Gaussian blur with standard deviation `sigma` (pixels) on the premultiplied bytes; the kernel
// reaches 3 sigma each side. Up to sigma 16 the blur is exact (fixed-point, the same bytes on any
// thread count); above, the picture is averaged down by about sigma / 8, blurred there and
// interpolated back up, which keeps the cost flat for the wide blurs of materials and shadows:
// levels stay within about 4 of the exact blur, except that Extend edges continue a strip of about
// sigma / 8 border pixels rather than the single border row (which matters only for a noisy
// border). Sigma is capped at the longer side; sigma <= 0
// (or not a number) gives a copy. With Transparent edges a bitmap without alpha gains none: its
// edges darken towards black instead.
BitmapPtr gaussianBlur(const Bitmap& src, double sigma, BlurEdges edges = BlurEdges::Extend);

// --- Colour -------------------------------------------------------------------------------------

// A copy of `src` converted into `target`: Bitmap::convertedTo (ICC-exact, on un-premultiplied
// pixels, on several threads for large bitmaps). The same space gives a retagged copy; a null target
// gives nullptr. Reduce a picture before converting it, never the other way round.
BitmapPtr convertBitmap(const Bitmap& src, const ColorSpacePtr& target);

// --- Masks and tint -----------------------------------------------------------------------------

// Luminance, used wherever a picture stands for a mask and by grayscale(): Rec. 709 weights on the
// stored (gamma-encoded) values, (54 R + 183 G + 19 B + 128) / 256.

enum class MaskSource {
    Automatic,   // the mask's alpha when it has an alpha channel, else its luminance
    Alpha,
    Luminance,   // of the premultiplied pixels: a translucent mask pixel counts as drawn over black
};

// `src` with every pixel multiplied by the mask's value there (the mask stretched over the whole
// bitmap, bilinear or area-averaged). The result has alpha (a source without alpha gets
// PremultipliedFirst).
BitmapPtr applyMask(const Bitmap& src, const Bitmap& mask, MaskSource source = MaskSource::Automatic);

// White whose alpha is the source's luminance: white stays opaque, black becomes transparent.
// Result PremultipliedFirst.
BitmapPtr maskToAlpha(const Bitmap& src);

// The bitmap filled with `color` (converted to the bitmap's colour space), keeping the source's
// alpha as the mask: fill, then destination-in. A fully transparent source stays transparent; a
// source without alpha becomes a solid fill. Result PremultipliedFirst.
BitmapPtr tint(const Bitmap& src, const Color& color);

// Every pixel replaced by its luminance (see above) in all three channels; alpha kept.
BitmapPtr grayscale(const Bitmap& src);

// --- Turns, flips and rotation ------------------------------------------------------------------

// A quarter turn counter-clockwise: a w x h bitmap becomes h x w, the result's top row is the
// source's right column (read top to bottom) and the source's top edge becomes the left edge.
BitmapPtr rotateQuarterCCW(const Bitmap& src);
// A quarter turn clockwise: the result's top row is the source's left column read bottom to top.
BitmapPtr rotateQuarterCW(const Bitmap& src);
BitmapPtr rotateHalf(const Bitmap& src);
BitmapPtr mirrorHorizontal(const Bitmap& src);   // left and right swapped
BitmapPtr mirrorVertical(const Bitmap& src);     // top and bottom swapped

// `src` at its own pixel size, turned by `radians` about its centre and centred in a new
// targetWidth x targetHeight bitmap, bilinear. A positive angle turns COUNTER-CLOCKWISE as seen in
// the result (as the classic bitmap context's rotation with y up). With `hasAlpha` the result is
// PremultipliedFirst and transparent outside the picture; without, NoneSkipFirst over black.
// The colour space is the source's.
BitmapPtr rotate(const Bitmap& src, double radians, int targetWidth, int targetHeight, bool hasAlpha);

// `src` turned by `radians` CLOCKWISE on screen, centred in a square whose side is its diagonal
// (sqrt(w^2 + h^2), rounded up), so nothing is cut at any angle. Result PremultipliedFirst.
BitmapPtr rotateOnDiagonalSquare(const Bitmap& src, double radians);

// --- Stretch with end caps ----------------------------------------------------------------------
// Frame artwork made longer (or shorter) by repeating its middle. Result targetWidth x
// targetHeight, PremultipliedFirst, the source's colour space; pieces are drawn at their own
// pixel size, never scaled. nullptr when a cap is negative or the caps leave no middle piece
// (caps together >= the source side along the stretch), or for an empty target.

// Rows top to bottom: the top cap (topCap rows), then the first u rows of the middle piece, then
// as many whole middle pieces as fit, then the bottom cap against the bottom edge; u is what is left
// after the whole pieces. Pieces are placed at the left edge at the source's width.
BitmapPtr stretchVertical(const Bitmap& src, int topCap, int bottomCap, int targetWidth, int targetHeight);

// Columns left to right: the left cap, the whole middle pieces, then the first u columns of the
// middle piece just before the right cap, which sits against the right edge. Pieces are placed
// against the bottom edge at the source's height.
BitmapPtr stretchHorizontal(const Bitmap& src, int leftCap, int rightCap, int targetWidth, int targetHeight);

// --- Dominant colours ---------------------------------------------------------------------------

struct DominantColorOptions {
    // A colour is "bright" when its largest component (HSV value, 0..1) is at least this.
    double minBrightness = 0.5;
    // Clusters covering less than this share of the counted pixels are dropped.
    double minShare = 0.01;
    // Clusters whose mean colours lie closer than this (CIE Lab distance) are one colour.
    double mergeDistance = 12.0;
    // The picture is reduced so that its longer side is at most this before clustering.
    int maxSide = 320;
};

// Up to `maxCount` bright dominant colours of the picture, the one covering most pixels first;
// possibly none (a dark picture has no bright colour). Method: the picture reduced to maxSide,
// converted to Display P3, pixels at least half opaque clustered with k-means in CIE Lab (fixed
// seed, so the answer is always the same), near clusters merged, then dark and tiny clusters
// dropped. The colours are Display P3 means of their clusters.
std::vector<Color> dominantColors(const Bitmap& src, int maxCount, const DominantColorOptions& options = {});

}  // namespace gfx
