#pragma once
// Internal to platform/gfx: OpenCV views of bitmaps and the pieces of the pixel operations that
// other parts of the layer (codecs, drawing context) reuse. The arithmetic and the banded loop that
// need no OpenCV are in pixels.h.

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "platform/base/log.h"
#include "platform/gfx/image.h"
#include "platform/gfx/internal/pixels.h"

namespace gfx::pixel {

// A CV_8UC4 matrix over the bitmap's own bytes (no copy).
inline cv::Mat mat(Bitmap& b) { return cv::Mat(b.height(), b.width(), CV_8UC4, b.data(), b.bytesPerRow()); }
// Read-only use only: OpenCV has no const matrix type.
inline cv::Mat constMat(const Bitmap& b) {
    return cv::Mat(b.height(), b.width(), CV_8UC4, const_cast<std::uint8_t*>(b.data()), b.bytesPerRow());
}

// Runs `f`; any exception (the image library's, a failed allocation, threads that cannot start) becomes a logged warning
// and an empty result (nullptr, false, no colours) instead of reaching the caller.
template <class F>
auto guarded(const char* what, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const cv::Exception& e) {
        base::log::warning(std::string(what) + " failed: " + e.what());
    } catch (const std::bad_alloc&) {
        base::log::warning(std::string(what) + " failed: out of memory");
    } catch (const std::exception& e) {
        // A thread pool that cannot start its threads throws std::system_error.
        base::log::warning(std::string(what) + " failed: " + e.what());
    } catch (...) {
        base::log::warning(std::string(what) + " failed");
    }
    return decltype(f()){};
}

// The largest reduction per side areaReduce() takes: up to it, its fixed-point weights keep every
// result within one level of the exact mean.
constexpr int kMaxAreaFactor = 128;
// Area-averaging reduction of `s` into `d` (both CV_8UC4, `d` already sized, neither side larger
// than in `s`), on the pool's threads for large pictures. False, touching nothing, for sizes it
// does not take.
bool areaReduce(const cv::Mat& s, cv::Mat& d);
// The same reduction, byte for byte, of a sw x sh source that arrives from the top: `sourceRow(k)`
// gives source row k (sw * 4 bytes), or nullptr when it cannot (which ends the reduction: false).
// Rows are asked for in an order whose first rows never go back by more than
// areaStreamWindow(sh, dh) - 1 from the latest row asked for, so a ring of that many rows serves
// them. Single-threaded. False for sizes areaReduce does not take.
bool areaReduceStream(int sw, int sh, std::uint8_t* dst, std::size_t dstStride, int dw, int dh,
                      const std::function<const std::uint8_t*(int)>& sourceRow);
int areaStreamWindow(int sh, int dh);

// The same reduction one result row at a time, from the top, for result columns [x0, x1) only:
// each row's bytes are those areaReduce gives it. ok() is false for sizes areaReduce does not
// take. Result row y reads source rows [firstSourceRow(y), endSourceRow(y)) and source columns
// [firstSourceColumn(), endSourceColumn()).
class AreaRows {
public:
    AreaRows(int sw, int sh, int dw, int dh, int x0, int x1);
    ~AreaRows();
    AreaRows(const AreaRows&) = delete;
    AreaRows& operator=(const AreaRows&) = delete;

    bool ok() const { return state_ != nullptr; }
    int firstSourceRow(int y) const;
    int endSourceRow(int y) const;
    int firstSourceColumn() const { return c0_; }
    int endSourceColumn() const { return c1_; }
    // Writes result row y ((x1 - x0) * 4 bytes) to `out`; `sourceRow(k)` gives source row k from
    // source column `firstColumn` (at most firstSourceColumn()) on.
    void row(int y, const std::function<const std::uint8_t*(int)>& sourceRow, int firstColumn, std::uint8_t* out);

private:
    struct State;
    int sw_, sh_, dw_, dh_, x0_, x1_;
    int c0_ = 0, c1_ = 0;
    std::unique_ptr<State> state_;
};

// The Gaussian blur behind gaussianBlur() (see pixel_ops.h) on any 8-bit matrix (one channel for
// shadow masks, four for pictures): `d` has the size and type of `s` and may be `s` itself;
// sigma > 0; `border` is an OpenCV border type.
void gaussian(const cv::Mat& s, cv::Mat& d, double sigma, int border);

// After a resampling filter with negative lobes: colour channels capped at alpha, and alpha forced
// to 255 for bitmaps without alpha.
void fixPremultiplied(cv::Mat& m, bool hasAlpha);

}  // namespace gfx::pixel
