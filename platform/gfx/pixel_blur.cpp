// Box blur (one pass, exact rounding) and Gaussian blur.

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/internal/pixel_internal.h"
#include "platform/gfx/pixel_ops.h"

namespace gfx {

// --- Box blur -----------------------------------------------------------------------------------

int boxBlurKernelForRadius(double radius) {
    int base = 20;
    if (radius >= 0 && radius <= 1) base = static_cast<int>(radius * 40);   // NaN fails both tests
    return base | 1;
}

BitmapPtr boxBlur(const Bitmap& src, int kernelSize) {
    return pixel::guarded("boxBlur", [&]() -> BitmapPtr {
        BitmapPtr dst = Bitmap::createUninitialized(src.width(), src.height(), src.alphaInfo(), src.colorSpace());
        if (!dst) return nullptr;
        if (kernelSize <= 1) {
            std::memcpy(dst->data(), src.data(), src.byteCount());
            return dst;
        }
        // Kernels beyond 4095 would overflow the 32-bit sums; no picture needs one.
        const int k = std::min(kernelSize, 4095) | 1, r = k / 2;
        const int w = src.width(), h = src.height();
        const std::size_t rowBytes = src.bytesPerRow();
        // Mean rounded to nearest: floor((sum + n/2) / n). sum + n/2 < 256 n < 2^20 for k <= 63, so the
        // multiply-shift below with m = floor(2^40 / n) + 1 is exact (x * (m n - 2^40) < 2^40).
        // Larger kernels use a plain division.
        const std::uint64_t n = static_cast<std::uint64_t>(k) * k, half = n / 2;
        const bool exactShift = k <= 63;
        const std::uint64_t m = (std::uint64_t{1} << 40) / n + 1;
        auto clampRow = [h](int y) { return std::clamp(y, 0, h - 1); };

        pixel::forBands(h, w, [&](int y0, int y1) {
            // Column sums of the k rows around the current row, padded by r replicated columns each
            // side so that the horizontal window never needs a bounds check.
            std::vector<std::uint32_t> padded(static_cast<std::size_t>(w + 2 * r) * 4, 0);
            std::uint32_t* col = padded.data() + static_cast<std::size_t>(r) * 4;
            for (int dy = -r; dy <= r; ++dy) {
                const std::uint8_t* s = src.data() + rowBytes * clampRow(y0 + dy);
                for (std::size_t i = 0; i < rowBytes; ++i) col[i] += s[i];
            }
            for (int y = y0; y < y1; ++y) {
                if (y > y0) {
                    const std::uint8_t* add = src.data() + rowBytes * clampRow(y + r);
                    const std::uint8_t* sub = src.data() + rowBytes * clampRow(y - r - 1);
                    for (std::size_t i = 0; i < rowBytes; ++i) col[i] = col[i] + add[i] - sub[i];
                }
                for (int p = 0; p < r; ++p) {
                    std::memcpy(padded.data() + p * 4, col, 16);
                    std::memcpy(col + static_cast<std::size_t>(w + p) * 4, col + static_cast<std::size_t>(w - 1) * 4,
                                16);
                }
                std::uint32_t sum[4] = {0, 0, 0, 0};
                for (int i = 0; i < k; ++i)
                    for (int c = 0; c < 4; ++c) sum[c] += padded[static_cast<std::size_t>(i) * 4 + c];
                std::uint8_t* out = dst->data() + rowBytes * y;
                const std::uint32_t* lead = padded.data() + static_cast<std::size_t>(k) * 4;
                const std::uint32_t* tail = padded.data();
                for (int x = 0; x < w; ++x) {
                    for (int c = 0; c < 4; ++c) {
                        const std::uint64_t v = sum[c] + half;
                        out[c] = static_cast<std::uint8_t>(exactShift ? (v * m) >> 40 : v / n);
                    }
                    out += 4;
                    if (x + 1 < w) {
                        for (int c = 0; c < 4; ++c) sum[c] = sum[c] + lead[c] - tail[c];
                        lead += 4;
                        tail += 4;
                    }
                }
            }
        });
        return dst;
    });
}

// --- Gaussian blur ------------------------------------------------------------------------------

namespace {

// Up to this sigma the blur is exact; above it the picture is blurred at a reduced size.
constexpr double kExactSigma = 16;

// OpenCV's fixed-point Gaussian for 8-bit pixels is exact and already runs on the pool's threads;
// it is chosen only for a whole matrix (a sub-matrix falls back to a float filter that rounds
// differently), so it is always handed whole ones.
void gaussianInto(const cv::Mat& s, cv::Mat& d, double sigmaX, double sigmaY, int border) {
    cv::GaussianBlur(s, d, cv::Size(0, 0), sigmaX, sigmaY, border);
}

// For a large sigma, the factor by which one side is reduced before blurring: sigma / 8 (so about
// 8 to 16 remains), but never below 8 pixels left on that side.
int reductionFor(double sigma, int side) {
    if (sigma <= kExactSigma) return 1;
    return std::clamp(static_cast<int>(sigma / (kExactSigma / 2)), 1, std::max(1, side / 8));
}

// The sigma to use at the reduced size along a side reduced by `f` (actual ratio): the reduction (a
// box of width f) and the bilinear enlargement (a tent of half-width f) add variance f^2/12 and
// f^2/6, which is taken off.
double reducedSigma(double sigma, double f) {
    if (f <= 1) return sigma;
    return std::sqrt(std::max(sigma * sigma - f * f / 4, f * f / 4)) / f;
}

}  // namespace

namespace pixel {

void gaussian(const cv::Mat& s, cv::Mat& d, double sigma, int border) {
    // Beyond the picture's longer side more blur changes next to nothing.
    sigma = std::min(sigma, static_cast<double>(std::max(s.cols, s.rows)));
    const int fx = reductionFor(sigma, s.cols), fy = reductionFor(sigma, s.rows);
    if (fx == 1 && fy == 1) {
        gaussianInto(s, d, sigma, sigma, border);
        return;
    }
    // Large sigma: average down, blur there, interpolate back up.
    const int lw = std::max(1, static_cast<int>(std::lround(double(s.cols) / fx)));
    const int lh = std::max(1, static_cast<int>(std::lround(double(s.rows) / fy)));
    cv::Mat small(lh, lw, s.type()), blurred(lh, lw, s.type());
    cv::resize(s, small, small.size(), 0, 0, cv::INTER_AREA);
    gaussianInto(small, blurred, reducedSigma(sigma, double(s.cols) / lw), reducedSigma(sigma, double(s.rows) / lh),
                 border);
    cv::resize(blurred, d, d.size(), 0, 0, cv::INTER_LINEAR);
}

}  // namespace pixel

BitmapPtr gaussianBlur(const Bitmap& src, double sigma, BlurEdges edges) {
    return pixel::guarded("gaussianBlur", [&]() -> BitmapPtr {
        BitmapPtr dst = Bitmap::createUninitialized(src.width(), src.height(), src.alphaInfo(), src.colorSpace());
        if (!dst) return nullptr;
        if (!(sigma > 0)) {
            std::memcpy(dst->data(), src.data(), src.byteCount());
            return dst;
        }
        cv::Mat d = pixel::mat(*dst);
        pixel::gaussian(pixel::constMat(src), d, sigma,
                        edges == BlurEdges::Extend ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT);
        if (!src.hasAlpha() && edges == BlurEdges::Transparent) pixel::fixPremultiplied(d, false);
        return dst;
    });
}

}  // namespace gfx
