// Pixel operations: threads, resizing, colour conversion, masks and tint.

#include "platform/gfx/pixel_ops.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/base/dispatch.h"
#include "platform/gfx/context.h"
#include "platform/gfx/image_renderer.h"
#include "platform/gfx/internal/codec_internal.h"
#include "platform/gfx/internal/pixel_internal.h"

namespace gfx {

using pixel::constMat;
using pixel::mat;

// --- Threads ------------------------------------------------------------------------------------

namespace {
std::atomic<int> gThreadSetting{0};

// The image library's own pool starts at the CPUs the process may use, not the machine's cores.
[[maybe_unused]] const bool gLibraryThreadsSized = [] {
    cv::setNumThreads(base::availableCPUCount());
    return true;
}();

// Below this many pixels a band split costs more than it saves.
constexpr std::int64_t kParallelPixels = 1 << 18;
}  // namespace

void setPixelThreadCount(int threads) {
    threads = std::max(threads, 0);
    gThreadSetting = threads;
    cv::setNumThreads(threads == 0 ? base::availableCPUCount() : threads);
}

int pixelThreadCount() { return gThreadSetting; }

namespace pixel {

void forBands(int rows, std::int64_t rowPixels, const std::function<void(int, int)>& body) {
    if (rows <= 0) return;
    // As many bands as the CPUs the process may use (its affinity), not the machine's cores.
    const int setting = gThreadSetting.load();
    const int threads = setting > 0 ? setting : base::availableCPUCount();
    const std::int64_t total = static_cast<std::int64_t>(rows) * rowPixels;
    // Bands of at least a quarter of the threshold's pixels, however few rows that takes (a strong
    // reduction has few result rows, each of many source pixels).
    const std::int64_t most = std::min<std::int64_t>({std::int64_t{threads} * 2, rows, total / (kParallelPixels / 4)});
    const int bands = static_cast<int>(most);
    if (threads <= 1 || total < kParallelPixels || bands <= 1) {
        body(0, rows);
        return;
    }
    codec::failpoint("pixel threads");
    cv::parallel_for_(
        cv::Range(0, bands),
        [&](const cv::Range& r) {
            for (int i = r.start; i < r.end; ++i) {
                const int y0 = static_cast<int>(static_cast<std::int64_t>(rows) * i / bands);
                const int y1 = static_cast<int>(static_cast<std::int64_t>(rows) * (i + 1) / bands);
                if (y1 > y0) body(y0, y1);
            }
        },
        bands);
}

namespace {
// Pixels per band piece when a flat run of pixels is processed in bands.
constexpr std::size_t kPiece = 4096;
}  // namespace

void premultiplyBGRA(std::uint8_t* pixels, std::size_t count) {
    const int pieces = static_cast<int>((count + kPiece - 1) / kPiece);
    forBands(pieces, static_cast<std::int64_t>(kPiece), [&](int p0, int p1) {
        std::uint8_t* p = pixels + static_cast<std::size_t>(p0) * kPiece * 4;
        std::uint8_t* end = pixels + std::min(count, static_cast<std::size_t>(p1) * kPiece) * 4;
        for (; p < end; p += 4) {
            const unsigned a = p[3];
            if (a == 255) continue;
            p[0] = mul255(p[0], a);
            p[1] = mul255(p[1], a);
            p[2] = mul255(p[2], a);
        }
    });
}

void unpremultiplyBGRA(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    const int pieces = static_cast<int>((count + kPiece - 1) / kPiece);
    forBands(pieces, static_cast<std::int64_t>(kPiece), [&](int p0, int p1) {
        const std::size_t begin = static_cast<std::size_t>(p0) * kPiece;
        const std::size_t end = std::min(count, static_cast<std::size_t>(p1) * kPiece);
        const std::uint8_t* s = in + begin * 4;
        std::uint8_t* d = out + begin * 4;
        for (std::size_t i = begin; i < end; ++i, s += 4, d += 4) {
            const unsigned a = s[3];
            if (a == 255) {
                if (d != s) std::memcpy(d, s, 4);
            } else if (a == 0) {
                std::memset(d, 0, 4);
            } else {
                d[0] = unpremul(s[0], a);
                d[1] = unpremul(s[1], a);
                d[2] = unpremul(s[2], a);
                d[3] = static_cast<std::uint8_t>(a);
            }
        }
    });
}

void fixPremultiplied(cv::Mat& m, bool hasAlpha) {
    forBands(m.rows, m.cols, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* p = m.ptr<std::uint8_t>(y);
            std::uint8_t* end = p + static_cast<std::size_t>(m.cols) * 4;
            if (hasAlpha) {
                for (; p < end; p += 4) {
                    const std::uint8_t a = p[3];
                    p[0] = std::min(p[0], a);
                    p[1] = std::min(p[1], a);
                    p[2] = std::min(p[2], a);
                }
            } else {
                for (; p < end; p += 4) p[3] = 255;
            }
        }
    });
}

}  // namespace pixel

// --- Resize -------------------------------------------------------------------------------------

ResizeFilter resizeFilterFor(InterpolationQuality quality) {
    switch (quality) {
        case InterpolationQuality::None: return ResizeFilter::Nearest;
        case InterpolationQuality::Low: return ResizeFilter::Linear;
        case InterpolationQuality::High: return ResizeFilter::AreaLanczos;
        case InterpolationQuality::Default:
        case InterpolationQuality::Medium: break;
    }
    return ResizeFilter::AreaCubic;
}

namespace {

int cvInterpolation(ResizeFilter f) {
    switch (f) {
        case ResizeFilter::Nearest: return cv::INTER_NEAREST;
        case ResizeFilter::Linear: return cv::INTER_LINEAR;
        case ResizeFilter::Cubic: return cv::INTER_CUBIC;
        case ResizeFilter::Lanczos: return cv::INTER_LANCZOS4;
        case ResizeFilter::Area: return cv::INTER_AREA;
        case ResizeFilter::AreaCubic: return cv::INTER_CUBIC;
        case ResizeFilter::AreaLanczos: return cv::INTER_LANCZOS4;
    }
    return cv::INTER_LINEAR;
}

// cv::resize into a matrix that already has the output size (our own buffer: no reallocation).
// Area reductions go through our own averaging, several times faster than OpenCV's for the
// fractional factors photos need.
void resizeInto(const cv::Mat& s, cv::Mat& d, int interpolation) {
    if (interpolation == cv::INTER_AREA && pixel::areaReduce(s, d)) return;
    [[maybe_unused]] const std::uint8_t* before = d.data;
    cv::resize(s, d, d.size(), 0, 0, interpolation);
    assert(d.data == before);
}

// Resamples s into d (both CV_8UC4, d already sized).
void resizeMat(const cv::Mat& s, cv::Mat& d, ResizeFilter filter, bool hasAlpha) {
    if (s.size() == d.size()) {
        s.copyTo(d);
        return;
    }
    const bool growX = d.cols > s.cols, growY = d.rows > s.rows;
    const bool shrinkX = d.cols < s.cols, shrinkY = d.rows < s.rows;
    bool sharpened = filter == ResizeFilter::Cubic || filter == ResizeFilter::Lanczos;
    if (filter == ResizeFilter::AreaCubic || filter == ResizeFilter::AreaLanczos) {
        if (!growX && !growY) {
            resizeInto(s, d, cv::INTER_AREA);
        } else if (!shrinkX && !shrinkY) {
            resizeInto(s, d, cvInterpolation(filter));
            sharpened = true;
        } else {
            // One side shrinks, the other grows: average along the first, interpolate along the
            // second.
            cv::Mat mid(shrinkY ? d.rows : s.rows, shrinkX ? d.cols : s.cols, CV_8UC4);
            resizeInto(s, mid, cv::INTER_AREA);
            resizeInto(mid, d, cvInterpolation(filter));
            sharpened = true;
        }
    } else {
        resizeInto(s, d, cvInterpolation(filter));
    }
    if (sharpened) pixel::fixPremultiplied(d, hasAlpha);
}

// Truncation that forgives floating-point noise just below a whole number; 0 for bad values.
int truncatedSide(double v) {
    if (!std::isfinite(v) || v <= 0) return 0;
    const double f = std::floor(v + 1e-6);
    return f > std::numeric_limits<int>::max() ? 0 : static_cast<int>(f);
}

AlphaInfo premultipliedLayout(AlphaInfo a) {
    return (a == AlphaInfo::First || a == AlphaInfo::Last) ? AlphaInfo::PremultipliedFirst : a;
}

// The region `storedRect` of the stored bitmap resampled so that, shown with orientation `o`, it is
// outWidth x outHeight; returned as an upright image of `scale`. Turning after reducing keeps the
// full-size picture from ever being redrawn.
ImagePtr resizeRegionUpright(const Bitmap& stored, const cv::Rect& storedRect, Orientation o, int outWidth,
                             int outHeight, ResizeFilter filter, AlphaInfo layout, double scale) {
    const bool swap = orientationSwapsSides(o);
    BitmapPtr out = Bitmap::createUninitialized(swap ? outHeight : outWidth, swap ? outWidth : outHeight, layout,
                                   stored.colorSpace());
    if (!out) return nullptr;
    cv::Mat d = mat(*out);
    resizeMat(constMat(stored)(storedRect), d, filter, out->hasAlpha());
    ImagePtr image = Image::make(std::move(out), scale, o);
    return o == Orientation::Up ? image : image->upright();
}

}  // namespace

BitmapPtr resize(const Bitmap& src, int width, int height, ResizeFilter filter) {
    return pixel::guarded("resize", [&]() -> BitmapPtr {
        BitmapPtr dst = Bitmap::createUninitialized(width, height, src.alphaInfo(), src.colorSpace());
        if (!dst) return nullptr;
        cv::Mat d = mat(*dst);
        resizeMat(constMat(src), d, filter, src.hasAlpha());
        return dst;
    });
}

BitmapPtr resize(const Bitmap& src, int width, int height, InterpolationQuality quality) {
    return resize(src, width, height, resizeFilterFor(quality));
}

bool resizePixels(const std::uint8_t* src, int srcWidth, int srcHeight, std::size_t srcBytesPerRow, std::uint8_t* dst,
                  int dstWidth, int dstHeight, std::size_t dstBytesPerRow, ResizeFilter filter, bool premultiplied) {
    return pixel::guarded("resizePixels", [&]() -> bool {
        if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return false;
        if (srcBytesPerRow < static_cast<std::size_t>(srcWidth) * 4 ||
            dstBytesPerRow < static_cast<std::size_t>(dstWidth) * 4)
            return false;
        const cv::Mat s(srcHeight, srcWidth, CV_8UC4, const_cast<std::uint8_t*>(src), srcBytesPerRow);
        cv::Mat d(dstHeight, dstWidth, CV_8UC4, dst, dstBytesPerRow);
        resizeMat(s, d, filter, premultiplied);
        return true;
    });
}

ImagePtr resizeImage(const ImagePtr& image, Size points, double scale, ResizeFilter filter) {
    return pixel::guarded("resizeImage", [&]() -> ImagePtr {
        if (!image || !(scale > 0) || !std::isfinite(scale)) return nullptr;
        const int w = truncatedSide(points.width * scale), h = truncatedSide(points.height * scale);
        if (w <= 0 || h <= 0) return nullptr;
        const Bitmap& stored = *image->bitmap();
        return resizeRegionUpright(stored, cv::Rect(0, 0, stored.width(), stored.height()), image->orientation(), w, h,
                                   filter, premultipliedLayout(stored.alphaInfo()), scale);
    });
}

ImagePtr scaleImageToSize(const ImagePtr& image, Size points, ContentMode mode, ResizeFilter filter) {
    return pixel::guarded("scaleImageToSize", [&]() -> ImagePtr {
        if (!image) return nullptr;
        const Size is = image->size();
        if (is.isEmpty() || points.isEmpty()) return nullptr;
        const double s = image->scale();
        // The pixel size an image renderer of that size and scale would have.
        int W = 0, H = 0;
        if (!ImageRenderer::pixelSizeFor(points, s, &W, &H)) return nullptr;
        BitmapPtr canvas = Bitmap::create(W, H, AlphaInfo::PremultipliedFirst, image->bitmap()->colorSpace());
        if (!canvas) return nullptr;

        // The drawn rectangle in points, then in canvas pixels (top-left origin).
        const bool wider = is.width / is.height >= points.width / points.height;
        const bool byHeight = (mode == ContentMode::AspectFill) == wider;
        const double dw = byHeight ? is.width * points.height / is.height : points.width;
        const double dh = byHeight ? points.height : is.height * points.width / is.width;
        const double x0 = (points.width - dw) / 2 * s, y0 = (points.height - dh) / 2 * s;
        const double DW = dw * s, DH = dh * s;

        // Only the part of the picture that lands on the canvas is resampled: the visible rectangle in
        // upright source pixels, widened to whole pixels.
        const Size up = image->pixelSize();
        const double fx = DW / up.width, fy = DH / up.height;
        auto sourceSpan = [](double c0, double drawn, double f, double limit, double side, int* a, int* b) {
            const double v0 = std::max(0.0, c0), v1 = std::min(limit, c0 + drawn);
            *a = std::clamp(static_cast<int>(std::floor((v0 - c0) / f + 1e-9)), 0, static_cast<int>(side));
            *b = std::clamp(static_cast<int>(std::ceil((v1 - c0) / f - 1e-9)), 0, static_cast<int>(side));
        };
        int sx0, sx1, sy0, sy1;
        sourceSpan(x0, DW, fx, W, up.width, &sx0, &sx1);
        sourceSpan(y0, DH, fy, H, up.height, &sy0, &sy1);
        if (sx1 <= sx0 || sy1 <= sy0) return Image::make(canvas, s);

        // Where that piece lands, in whole canvas pixels.
        auto whole = [](double v) { return static_cast<int>(std::lround(v)); };
        const int px0 = whole(x0 + sx0 * fx), px1 = whole(x0 + sx1 * fx);
        const int py0 = whole(y0 + sy0 * fy), py1 = whole(y0 + sy1 * fy);
        const int pw = std::max(1, px1 - px0), ph = std::max(1, py1 - py0);

        // The upright rectangle in stored coordinates.
        const Bitmap& stored = *image->bitmap();
        const Rect sr = orientationTransform(image->orientation(), stored.width(), stored.height())
                            .apply(Rect(sx0, sy0, sx1 - sx0, sy1 - sy0));
        cv::Rect storedRect(static_cast<int>(std::lround(sr.minX())), static_cast<int>(std::lround(sr.minY())),
                            static_cast<int>(std::lround(sr.width())), static_cast<int>(std::lround(sr.height())));
        storedRect &= cv::Rect(0, 0, stored.width(), stored.height());
        if (storedRect.empty()) return Image::make(canvas, s);

        ImagePtr pieceImage = resizeRegionUpright(stored, storedRect, image->orientation(), pw, ph, filter,
                                                  AlphaInfo::PremultipliedFirst, 1);
        if (!pieceImage) return nullptr;
        const Bitmap* piece = pieceImage->bitmap().get();
        // Copy the overlap of the piece and the canvas (the canvas is transparent: copying is drawing).
        const cv::Rect onCanvas = cv::Rect(px0, py0, pw, ph) & cv::Rect(0, 0, W, H);
        if (!onCanvas.empty()) {
            cv::Mat c = mat(*canvas);
            constMat(*piece)(cv::Rect(onCanvas.x - px0, onCanvas.y - py0, onCanvas.width, onCanvas.height))
                .copyTo(c(onCanvas));
        }
        return Image::make(canvas, s);
    });
}

// --- Colour -------------------------------------------------------------------------------------

BitmapPtr convertBitmap(const Bitmap& src, const ColorSpacePtr& target) { return src.convertedTo(target); }

// --- Masks and tint -----------------------------------------------------------------------------

BitmapPtr applyMask(const Bitmap& src, const Bitmap& mask, MaskSource source) {
    return pixel::guarded("applyMask", [&]() -> BitmapPtr {
        const bool byAlpha = source == MaskSource::Alpha || (source == MaskSource::Automatic && mask.hasAlpha());
        // One byte of mask per pixel, at the mask's size, then stretched over the bitmap.
        cv::Mat plane(mask.height(), mask.width(), CV_8UC1);
        if (byAlpha) {
            cv::extractChannel(constMat(mask), plane, 3);
        } else {
            pixel::forBands(mask.height(), mask.width(), [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(mask.row(y));
                    std::uint8_t* o = plane.ptr<std::uint8_t>(y);
                    for (int x = 0; x < mask.width(); ++x, p += 4) o[x] = pixel::luma(p[0], p[1], p[2]);
                }
            });
        }
        cv::Mat stretched;
        if (plane.cols == src.width() && plane.rows == src.height()) {
            stretched = plane;
        } else {
            const bool shrink = plane.cols >= src.width() && plane.rows >= src.height();
            cv::resize(plane, stretched, cv::Size(src.width(), src.height()), 0, 0,
                       shrink ? cv::INTER_AREA : cv::INTER_LINEAR);
        }
        const AlphaInfo layout = src.hasAlpha() ? src.alphaInfo() : AlphaInfo::PremultipliedFirst;
        BitmapPtr dst = Bitmap::createUninitialized(src.width(), src.height(), layout, src.colorSpace());
        if (!dst) return nullptr;
        pixel::forBands(src.height(), src.width(), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(src.row(y));
                const std::uint8_t* m = stretched.ptr<std::uint8_t>(y);
                std::uint8_t* o = reinterpret_cast<std::uint8_t*>(dst->row(y));
                for (int x = 0; x < src.width(); ++x, p += 4, o += 4) {
                    const unsigned v = m[x];
                    for (int c = 0; c < 4; ++c) o[c] = pixel::mul255(p[c], v);
                }
            }
        });
        return dst;
    });
}

namespace {

// dst pixel = f(source pixel bytes, result pixel bytes) over two bitmaps of the same size, in bands.
template <class F>
void mapPixels(const Bitmap& src, Bitmap& dst, F f) {
    pixel::forBands(src.height(), src.width(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(src.row(y));
            std::uint8_t* o = reinterpret_cast<std::uint8_t*>(dst.row(y));
            for (int x = 0; x < src.width(); ++x, p += 4, o += 4) f(p, o);
        }
    });
}

}  // namespace

BitmapPtr maskToAlpha(const Bitmap& src) {
    BitmapPtr dst =
        Bitmap::createUninitialized(src.width(), src.height(), AlphaInfo::PremultipliedFirst, src.colorSpace());
    if (!dst) return nullptr;
    mapPixels(src, *dst, [](const std::uint8_t* p, std::uint8_t* o) {
        o[0] = o[1] = o[2] = o[3] = pixel::luma(p[0], p[1], p[2]);   // premultiplied white at alpha l
    });
    return dst;
}

BitmapPtr tint(const Bitmap& src, const Color& color) {
    BitmapPtr dst =
        Bitmap::createUninitialized(src.width(), src.height(), AlphaInfo::PremultipliedFirst, src.colorSpace());
    if (!dst) return nullptr;
    const std::array<double, 4> c = color.rgbaIn(src.colorSpace() ? *src.colorSpace() : *ColorSpace::displayP3());
    const unsigned r = pixel::unitByte(c[0]), g = pixel::unitByte(c[1]), b = pixel::unitByte(c[2]);
    const unsigned ca = pixel::unitByte(c[3]);
    const bool alpha = src.hasAlpha();
    mapPixels(src, *dst, [=](const std::uint8_t* p, std::uint8_t* o) {
        const unsigned a = pixel::mul255(ca, alpha ? p[3] : 255);
        o[0] = pixel::mul255(b, a);
        o[1] = pixel::mul255(g, a);
        o[2] = pixel::mul255(r, a);
        o[3] = static_cast<std::uint8_t>(a);
    });
    return dst;
}

BitmapPtr grayscale(const Bitmap& src) {
    BitmapPtr dst = Bitmap::createUninitialized(src.width(), src.height(), src.alphaInfo(), src.colorSpace());
    if (!dst) return nullptr;
    // Luminance is linear in the channels, so it can be taken on premultiplied bytes and stays <= alpha.
    mapPixels(src, *dst, [](const std::uint8_t* p, std::uint8_t* o) {
        o[0] = o[1] = o[2] = pixel::luma(p[0], p[1], p[2]);
        o[3] = p[3];
    });
    return dst;
}

}  // namespace gfx
