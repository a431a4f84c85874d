#pragma once
// Internal to the pixel operations: OpenCV views of bitmaps, banded parallel loops and the
// premultiplied-byte arithmetic they share.

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <new>
#include <string>

#include "platform/base/log.h"
#include "platform/gfx/image.h"

namespace gfx::pixel {

// A CV_8UC4 matrix over the bitmap's own bytes (no copy).
inline cv::Mat mat(Bitmap& b) { return cv::Mat(b.height(), b.width(), CV_8UC4, b.data(), b.bytesPerRow()); }
// Read-only use only: OpenCV has no const matrix type.
inline cv::Mat constMat(const Bitmap& b) {
    return cv::Mat(b.height(), b.width(), CV_8UC4, const_cast<std::uint8_t*>(b.data()), b.bytesPerRow());
}

// Runs body(y0, y1) over the rows [0, rows) in bands, on the pool's threads when rows x rowPixels
// is large enough to pay for it, else on the calling thread. Bands never overlap.
void forBands(int rows, std::int64_t rowPixels, const std::function<void(int y0, int y1)>& body);

// x * a / 255 rounded to nearest, for x, a in 0..255.
inline std::uint8_t mul255(unsigned x, unsigned a) {
    unsigned t = x * a + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}
// Un-premultiplies one channel: c * 255 / a rounded, capped at 255 (a > 0).
inline std::uint8_t unpremul(unsigned c, unsigned a) {
    unsigned v = (c * 255 + a / 2) / a;
    return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}
// Rec. 709 luminance of stored B, G, R bytes.
inline std::uint8_t luma(unsigned b, unsigned g, unsigned r) {
    return static_cast<std::uint8_t>((54 * r + 183 * g + 19 * b + 128) >> 8);
}

// Runs `f`; an exception from the image library or a failed allocation becomes a logged warning
// and an empty result (nullptr, false, no colours) instead of reaching the caller.
template <class F>
auto guarded(const char* what, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const cv::Exception& e) {
        base::log::warning(std::string(what) + " failed: " + e.what());
    } catch (const std::bad_alloc&) {
        base::log::warning(std::string(what) + " failed: out of memory");
    }
    return decltype(f()){};
}

// After a resampling filter with negative lobes: colour channels capped at alpha, and alpha forced
// to 255 for bitmaps without alpha.
void fixPremultiplied(cv::Mat& m, bool hasAlpha);

}  // namespace gfx::pixel
