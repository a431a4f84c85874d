// Box blur (one pass, exact rounding) and Gaussian blur.

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// --- The fixed-point Gaussian of small pictures ---
//
// OpenCV's Gaussian for 8-bit pixels is separable and in fixed point: each tap is a 16-bit number
// with 8 fractional bits; a row pass sums tap times byte into 16 bits, a column pass sums tap times
// that into 32 bits and rounds half up to a byte. All of it is integer arithmetic whose sums stay
// far below their limits (the taps add up to exactly 1), so any order of summing gives the same
// bytes. Its loop over the taps is plain C, though, which for the wide kernels of a strong blur on
// a small picture (a strip preview blurred by 10 px: 61 taps) costs milliseconds. The same sums are
// worked here sixteen values at a time. The taps are OpenCV's own, read back from its blur of a
// single bright pixel in a one-row picture; when they cannot be read back exactly (a tap of half or
// more, as very small blurs have, or taps that do not add up to 1) OpenCV blurs as before.

// OpenCV's kernel length for a blur of 8-bit pixels.
int kernelLength(double sigma) { return cvRound(sigma * 3 * 2 + 1) | 1; }

std::vector<std::uint16_t> fixedPointTaps(double sigma) {
    const int n = kernelLength(sigma), length = 2 * n + 1;
    cv::Mat row(1, length, CV_8UC1, cv::Scalar(0)), out;
    row.at<std::uint8_t>(0, n) = 255;
    // One row: every column tap reads it, so the column pass only multiplies by the taps' sum.
    cv::GaussianBlur(row, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    std::vector<std::uint16_t> taps(static_cast<std::size_t>(n));
    int sum = 0;
    for (int j = 0; j < n; ++j) {
        // A tap t below 128 comes back as round(255 t / 256) = t.
        const int t = out.at<std::uint8_t>(0, n - n / 2 + j);
        if (t > 127) return {};
        taps[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(t);
        sum += t;
    }
    if (sum != 256) return {};
    return taps;
}

#if defined(__x86_64__) || defined(__i386__)
// The row pass over rows [y0, y1) of a 4-channel picture into `sums` (rows `stride` values apart),
// sixteen channel values at a time. `replicate` repeats the edge pixels, else the picture is
// surrounded by zeros.
__attribute__((target("avx2"))) void fixedPointRowsAVX2(const cv::Mat& s, std::uint16_t* sums, int stride,
                                                         const std::vector<std::pair<int, std::uint16_t>>& taps,
                                                         int radius, bool replicate, int y0, int y1) {
    const int w = s.cols, len = w * 4;
    // One source row with `radius` pixels of edge each side, and room for the last vector's overrun.
    std::vector<std::uint16_t> padded(static_cast<std::size_t>(len + 16 * radius + 32), 0);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* src = s.ptr<std::uint8_t>(y);
        std::uint16_t* p = padded.data();
        for (int x = -radius; x < w + radius; ++x) {
            const int sx = x < 0 ? (replicate ? 0 : -1) : (x >= w ? (replicate ? w - 1 : -1) : x);
            for (int c = 0; c < 4; ++c) *p++ = sx < 0 ? 0 : src[sx * 4 + c];
        }
        std::uint16_t* o = sums + static_cast<std::size_t>(y) * stride;
        for (int i = 0; i < len; i += 16) {
            __m256i acc = _mm256_setzero_si256();
            for (const auto& [offset, tap] : taps) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(padded.data() + i + offset));
                acc = _mm256_adds_epu16(acc, _mm256_mullo_epi16(v, _mm256_set1_epi16(static_cast<short>(tap))));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i), acc);
        }
    }
}

// The column pass over output rows [y0, y1): taps times the row sums (h rows), rounded to bytes.
__attribute__((target("avx2"))) void fixedPointColumnsAVX2(const std::uint16_t* sums, int stride, int h, int len,
                                                            cv::Mat& d,
                                                            const std::vector<std::pair<int, std::uint16_t>>& taps,
                                                            bool replicate, int y0, int y1) {
    const __m256i half = _mm256_set1_epi32(1 << 15);
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* out = d.ptr<std::uint8_t>(y);
        for (int i = 0; i < len; i += 16) {
            __m256i lo = half, hi = half;
            for (const auto& [dy, tap] : taps) {
                int sy = y + dy;
                if (sy < 0 || sy >= h) {
                    if (!replicate) continue;
                    sy = sy < 0 ? 0 : h - 1;
                }
                const __m256i v =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + static_cast<std::size_t>(sy) * stride + i));
                const __m256i t = _mm256_set1_epi16(static_cast<short>(tap));
                const __m256i low = _mm256_mullo_epi16(v, t), high = _mm256_mulhi_epu16(v, t);
                lo = _mm256_add_epi32(lo, _mm256_unpacklo_epi16(low, high));
                hi = _mm256_add_epi32(hi, _mm256_unpackhi_epi16(low, high));
            }
            // The unpacking split each 128-bit half; packing puts the values back in order.
            const __m256i words = _mm256_packus_epi32(_mm256_srli_epi32(lo, 16), _mm256_srli_epi32(hi, 16));
            alignas(32) std::uint8_t bytes[32];
            _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), _mm256_packus_epi16(words, words));
            const int n = std::min(16, len - i);
            for (int j = 0; j < n; ++j) out[i + j] = bytes[j < 8 ? j : j + 8];
        }
    }
}

// Both passes, each in bands of rows through OpenCV's loop (so that, like OpenCV's own blur, the
// work is spread over the pool's threads, or kept on a thread that keeps its pixel work). `s` may
// be `d`: the row pass reads all of it before anything is written.
void fixedPointGaussianAVX2(const cv::Mat& s, cv::Mat& d, const std::vector<std::uint16_t>& kx,
                            const std::vector<std::uint16_t>& ky, bool replicate) {
    const int h = s.rows, len = s.cols * 4, stride = (len + 15) & ~15;
    std::vector<std::uint16_t> sums(static_cast<std::size_t>(h) * stride);
    std::vector<std::pair<int, std::uint16_t>> across, down;
    const int rx = static_cast<int>(kx.size()) / 2, ry = static_cast<int>(ky.size()) / 2;
    for (int k = 0; k < static_cast<int>(kx.size()); ++k)
        if (kx[static_cast<std::size_t>(k)]) across.emplace_back(k * 4, kx[static_cast<std::size_t>(k)]);
    for (int k = 0; k < static_cast<int>(ky.size()); ++k)
        if (ky[static_cast<std::size_t>(k)]) down.emplace_back(k - ry, ky[static_cast<std::size_t>(k)]);
    const double bands = std::min(h, 8);
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& r) {
        fixedPointRowsAVX2(s, sums.data(), stride, across, rx, replicate, r.start, r.end);
    }, bands);
    cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& r) {
        fixedPointColumnsAVX2(sums.data(), stride, h, len, d, down, replicate, r.start, r.end);
    }, bands);
}
#endif

// Up to this many pixels (the pictures filtered on the calling thread) the fixed-point blur above
// replaces OpenCV's; larger ones go to OpenCV. Below 15 taps OpenCV's own vectorised loops are as
// fast.
constexpr std::size_t kFixedPointPixels = 512 * 512;
constexpr int kFixedPointTaps = 15;

bool fixedPointGaussian(const cv::Mat& s, cv::Mat& d, double sigmaX, double sigmaY, int border) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (!avx2 || s.type() != CV_8UC4 || s.isSubmatrix() || s.empty() || s.total() > kFixedPointPixels) return false;
    if (d.size() != s.size() || d.type() != s.type()) return false;
    if (border != cv::BORDER_REPLICATE && border != cv::BORDER_CONSTANT) return false;
    if (kernelLength(sigmaX) < kFixedPointTaps || kernelLength(sigmaY) < kFixedPointTaps) return false;
    const std::vector<std::uint16_t> kx = fixedPointTaps(sigmaX);
    const std::vector<std::uint16_t> ky = sigmaY == sigmaX ? kx : fixedPointTaps(sigmaY);
    if (kx.empty() || ky.empty()) return false;
    fixedPointGaussianAVX2(s, d, kx, ky, border == cv::BORDER_REPLICATE);
    return true;
#else
    (void)s, (void)d, (void)sigmaX, (void)sigmaY, (void)border;
    return false;
#endif
}

// OpenCV's fixed-point Gaussian for 8-bit pixels is exact and already runs on the pool's threads;
// it is chosen only for a whole matrix (a sub-matrix falls back to a float filter that rounds
// differently), so it is always handed whole ones. Small pictures with wide kernels get the same
// sums from fixedPointGaussian.
void gaussianInto(const cv::Mat& s, cv::Mat& d, double sigmaX, double sigmaY, int border) {
    if (fixedPointGaussian(s, d, sigmaX, sigmaY, border)) return;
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
