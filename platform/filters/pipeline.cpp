#include "platform/filters/pipeline.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/base/log.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/calling_thread.h"
#include "platform/gfx/pixel_ops.h"

namespace filters {

bool rotationSwapsWidthAndHeight(Rotation r) {
    return r == Rotation::RotateLeft || r == Rotation::RotateRight || r == Rotation::RotateRightFlipVertical ||
           r == Rotation::RotateRightFlipHorizontal;
}

// --- Bands -----------------------------------------------------------------------------------------

namespace {
constexpr std::int64_t kParallelPixels = 1 << 16;
}

void forBands(int rows, std::int64_t rowPixels, const std::function<void(int, int)>& body) {
    if (rows <= 0) return;
    const int setting = gfx::pixelThreadCount();
    const int threads = setting > 0 ? setting : base::availableCPUCount();
    const std::int64_t total = std::int64_t{rows} * rowPixels;
    // Four bands a thread: on a busy machine a thread that gets less time leaves its share to the
    // others instead of holding the whole picture up.
    const int bands = static_cast<int>(std::min<std::int64_t>({std::int64_t{threads} * 4, rows, total / (kParallelPixels / 4)}));
    if (threads <= 1 || total < kParallelPixels || bands <= 1 || gfx::CallingThreadPixelWork::active()) {
        body(0, rows);
        return;
    }
    cv::parallel_for_(
        cv::Range(0, bands),
        [&](const cv::Range& r) {
            for (int i = r.start; i < r.end; ++i) {
                const int y0 = static_cast<int>(std::int64_t{rows} * i / bands);
                const int y1 = static_cast<int>(std::int64_t{rows} * (i + 1) / bands);
                if (y1 > y0) body(y0, y1);
            }
        },
        bands);
}

// --- Sampler ---------------------------------------------------------------------------------------

Sampler::Sampler(FramebufferPtr frame, Rotation rotation) : frame_(std::move(frame)), rotation_(rotation) {
    if (!frame_) return;
    width_ = frame_->width();
    height_ = frame_->height();
    if (rotationSwapsWidthAndHeight(rotation_)) std::swap(width_, height_);
}

void Sampler::stored(float u, float v, float& su, float& sv) const {
    switch (rotation_) {
    case Rotation::None: su = u; sv = v; break;
    case Rotation::RotateLeft: su = 1 - v; sv = u; break;
    case Rotation::RotateRight: su = v; sv = 1 - u; break;
    case Rotation::FlipVertical: su = u; sv = 1 - v; break;
    case Rotation::FlipHorizontal: su = 1 - u; sv = v; break;
    case Rotation::RotateRightFlipVertical: su = v; sv = u; break;
    case Rotation::RotateRightFlipHorizontal: su = 1 - v; sv = 1 - u; break;
    case Rotation::Rotate180: su = 1 - u; sv = 1 - v; break;
    }
}

void Sampler::texel(int x, int y, float rgba[4]) const {
    const std::uint32_t p = frame_->row(y)[x];
    const unsigned a = p >> 24;
    if (a == 255) {
        rgba[0] = float((p >> 16) & 255) * (1.0f / 255);
        rgba[1] = float((p >> 8) & 255) * (1.0f / 255);
        rgba[2] = float(p & 255) * (1.0f / 255);
        rgba[3] = 1;
    } else if (a == 0) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
    } else {
        const float k = 1.0f / float(a);
        rgba[0] = std::min(1.0f, float((p >> 16) & 255) * k);
        rgba[1] = std::min(1.0f, float((p >> 8) & 255) * k);
        rgba[2] = std::min(1.0f, float(p & 255) * k);
        rgba[3] = float(a) * (1.0f / 255);
    }
}

void Sampler::sample(float u, float v, float rgba[4]) const {
    if (!frame_) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
        return;
    }
    float su, sv;
    stored(u, v, su, sv);
    const int w = frame_->width(), h = frame_->height();
    // Texel centres at (i + 0.5) / n; clamp to the edge.
    float fx = su * float(w) - 0.5f, fy = sv * float(h) - 0.5f;
    if (!(fx > 0)) fx = 0;
    if (!(fy > 0)) fy = 0;
    if (fx > float(w - 1)) fx = float(w - 1);
    if (fy > float(h - 1)) fy = float(h - 1);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float ax = fx - float(x0), ay = fy - float(y0);
    float a[4], b[4], c[4], d[4];
    texel(x0, y0, a);
    if (ax == 0 && ay == 0) {
        std::copy(a, a + 4, rgba);
        return;
    }
    texel(x1, y0, b);
    texel(x0, y1, c);
    texel(x1, y1, d);
    for (int i = 0; i < 4; ++i) {
        const float top = a[i] + (b[i] - a[i]) * ax;
        const float bottom = c[i] + (d[i] - c[i]) * ax;
        rgba[i] = top + (bottom - top) * ay;
    }
}

float Sampler::channel(int c, float u, float v) const {
    if (!frame_ || frame_->hasAlpha() || c < 0 || c > 2) {
        float rgba[4];
        sample(u, v, rgba);
        return rgba[std::clamp(c, 0, 3)];
    }
    // An opaque picture (every look-up picture): the one channel alone, the same arithmetic.
    float su, sv;
    stored(u, v, su, sv);
    const int w = frame_->width(), h = frame_->height();
    float fx = su * float(w) - 0.5f, fy = sv * float(h) - 0.5f;
    if (!(fx > 0)) fx = 0;
    if (!(fy > 0)) fy = 0;
    if (fx > float(w - 1)) fx = float(w - 1);
    if (fy > float(h - 1)) fy = float(h - 1);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float ax = fx - float(x0), ay = fy - float(y0);
    const int shift = 16 - 8 * c;
    const std::uint32_t* r0 = frame_->row(y0);
    const std::uint32_t* r1 = frame_->row(y1);
    auto t = [shift](const std::uint32_t* row, int x) { return float((row[x] >> shift) & 255) * (1.0f / 255); };
    const float a = t(r0, x0);
    if (ax == 0 && ay == 0) return a;
    const float top = a + (t(r0, x1) - a) * ax;
    const float c0 = t(r1, x0);
    const float bottom = c0 + (t(r1, x1) - c0) * ax;
    return top + (bottom - top) * ay;
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Sampler::channel of an opaque upright frame for eight coordinates at a time: the same single-
// precision steps (multiplies and adds are never fused), so each lane is the scalar value. Returns
// how many it did (a multiple of eight).
__attribute__((target("avx2"))) inline __m256 channelOfTexels(const int* texels, __m256i index, __m128i shift,
                                                              __m256i low, __m256 unit) {
    const __m256i p = _mm256_i32gather_epi32(texels, index, 4);
    return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(p, shift), low)), unit);
}

__attribute__((target("avx2"))) int channelsAVX2(const Framebuffer& f, int c, const float* u, const float* v,
                                                 float* out, int count) {
    const int w = f.width(), h = f.height();
    const __m256 fw = _mm256_set1_ps(float(w)), fh = _mm256_set1_ps(float(h)), half = _mm256_set1_ps(0.5f);
    const __m256 zero = _mm256_setzero_ps(), lastX = _mm256_set1_ps(float(w - 1)), lastY = _mm256_set1_ps(float(h - 1));
    const __m256 unit = _mm256_set1_ps(1.0f / 255);
    const __m256i lastColumn = _mm256_set1_epi32(w - 1), lastRow = _mm256_set1_epi32(h - 1);
    const __m256i stride = _mm256_set1_epi32(w), one = _mm256_set1_epi32(1), low = _mm256_set1_epi32(255);
    const __m128i shift = _mm_cvtsi32_si128(16 - 8 * c);
    const int* texels = reinterpret_cast<const int*>(f.row(0));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256 fx = _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(u + i), fw), half);
        __m256 fy = _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(v + i), fh), half);
        // !(f > 0) gives 0 (NaN included), then at most the last texel.
        fx = _mm256_min_ps(_mm256_and_ps(_mm256_cmp_ps(fx, zero, _CMP_GT_OQ), fx), lastX);
        fy = _mm256_min_ps(_mm256_and_ps(_mm256_cmp_ps(fy, zero, _CMP_GT_OQ), fy), lastY);
        const __m256i x0 = _mm256_cvttps_epi32(fx), y0 = _mm256_cvttps_epi32(fy);
        const __m256i x1 = _mm256_min_epi32(_mm256_add_epi32(x0, one), lastColumn);
        const __m256i y1 = _mm256_min_epi32(_mm256_add_epi32(y0, one), lastRow);
        const __m256 ax = _mm256_sub_ps(fx, _mm256_cvtepi32_ps(x0)), ay = _mm256_sub_ps(fy, _mm256_cvtepi32_ps(y0));
        const __m256i r0 = _mm256_mullo_epi32(y0, stride), r1 = _mm256_mullo_epi32(y1, stride);
        const __m256 a = channelOfTexels(texels, _mm256_add_epi32(r0, x0), shift, low, unit);
        const __m256 b = channelOfTexels(texels, _mm256_add_epi32(r0, x1), shift, low, unit);
        const __m256 c0 = channelOfTexels(texels, _mm256_add_epi32(r1, x0), shift, low, unit);
        const __m256 d = channelOfTexels(texels, _mm256_add_epi32(r1, x1), shift, low, unit);
        const __m256 top = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), ax));
        const __m256 bottom = _mm256_add_ps(c0, _mm256_mul_ps(_mm256_sub_ps(d, c0), ax));
        _mm256_storeu_ps(out + i, _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), ay)));
    }
    return i;
}

// Sampler::sampleRow of an upright frame read at its own width, from pixel x on while every group
// of four pixels (in both rows when they are mixed) is opaque: the texels' values, mixed between the
// two rows by ay when `mix`. Returns where it stopped (the end, or a group with alpha), so that the
// caller reads that pixel the ordinary way.
__attribute__((target("avx2"))) int opaqueRowAVX2(const std::uint32_t* r0, const std::uint32_t* r1, float ay, bool mix,
                                                  int x, int count, float* out) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m128i ones = _mm_set1_epi8(-1);
    const __m256 unit = _mm256_set1_ps(1.0f / 255), one = _mm256_set1_ps(1.0f), weight = _mm256_set1_ps(ay);
    for (; x + 4 <= count; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x));
        const __m128i q = mix ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x)) : p;
        if ((_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(p, ones), _mm_cmpeq_epi8(q, ones))) & 0x8888) != 0x8888)
            break;
        // Bytes B, G, R, A to values R, G, B and an alpha of exactly 1, two pixels a vector.
        const __m128i sp = _mm_shuffle_epi8(p, order), sq = _mm_shuffle_epi8(q, order);
        __m256 a0 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(sp)), unit);
        __m256 a1 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(sp, 8))), unit);
        a0 = _mm256_blend_ps(a0, one, 0x88);
        a1 = _mm256_blend_ps(a1, one, 0x88);
        if (mix) {
            __m256 b0 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(sq)), unit);
            __m256 b1 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(sq, 8))), unit);
            b0 = _mm256_blend_ps(b0, one, 0x88);
            b1 = _mm256_blend_ps(b1, one, 0x88);
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_sub_ps(b0, a0), weight));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_sub_ps(b1, a1), weight));
        }
        _mm256_storeu_ps(out + std::size_t(x) * 4, a0);
        _mm256_storeu_ps(out + std::size_t(x) * 4 + 8, a1);
    }
    return x;
}

// Sampler::sampleRow of an opaque upright frame `w` wide read at another width, eight pixels at a
// time between its rows r0 and r1; returns how many it did.
__attribute__((target("avx2"))) int resampledRowAVX2(const std::uint32_t* r0, const std::uint32_t* r1, int w, float ay,
                                                     int count, float* out) {
    const __m256 half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps(), fw = _mm256_set1_ps(float(w));
    const __m256 fcount = _mm256_set1_ps(float(count)), lastX = _mm256_set1_ps(float(w - 1));
    const __m256 unit = _mm256_set1_ps(1.0f / 255), weight = _mm256_set1_ps(ay);
    const __m256i lastColumn = _mm256_set1_epi32(w - 1), one = _mm256_set1_epi32(1), low = _mm256_set1_epi32(255);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const int* row0 = reinterpret_cast<const int*>(r0);
    const int* row1 = reinterpret_cast<const int*>(r1);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256 u = _mm256_div_ps(_mm256_add_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x), steps)), half), fcount);
        __m256 fx = _mm256_sub_ps(_mm256_mul_ps(u, fw), half);
        fx = _mm256_min_ps(_mm256_and_ps(_mm256_cmp_ps(fx, zero, _CMP_GT_OQ), fx), lastX);
        const __m256i x0 = _mm256_cvttps_epi32(fx);
        const __m256i x1 = _mm256_min_epi32(_mm256_add_epi32(x0, one), lastColumn);
        const __m256 ax = _mm256_sub_ps(fx, _mm256_cvtepi32_ps(x0));
        const __m256i p00 = _mm256_i32gather_epi32(row0, x0, 4), p01 = _mm256_i32gather_epi32(row0, x1, 4);
        const __m256i p10 = _mm256_i32gather_epi32(row1, x0, 4), p11 = _mm256_i32gather_epi32(row1, x1, 4);
        alignas(32) float values[3][8];
        for (int c = 0; c < 3; ++c) {
            const __m128i shift = _mm_cvtsi32_si128(16 - 8 * c);
            const __m256 a = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(p00, shift), low)), unit);
            const __m256 b = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(p01, shift), low)), unit);
            const __m256 cc = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(p10, shift), low)), unit);
            const __m256 d = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(p11, shift), low)), unit);
            const __m256 top = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), ax));
            const __m256 bottom = _mm256_add_ps(cc, _mm256_mul_ps(_mm256_sub_ps(d, cc), ax));
            _mm256_store_ps(values[c], _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), weight)));
        }
        float* o = out + std::size_t(x) * 4;
        for (int i = 0; i < 8; ++i, o += 4) {
            o[0] = values[0][i];
            o[1] = values[1][i];
            o[2] = values[2][i];
            o[3] = 1;
        }
    }
    return x;
}

// runKernel's rounding of an opaque output row (toByte of R, G and B, alpha 255), one pixel a
// vector: min(1, v) keeps NaN, which like everything at or below 0 comes out as 0.
__attribute__((target("avx2"))) void packOpaqueAVX2(const float* s, std::uint32_t* dst, int width) {
    const __m128 one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(255);
    const __m128i order = _mm_setr_epi8(8, 4, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (int x = 0; x < width; ++x, s += 4) {
        const __m128 v = _mm_min_ps(one, _mm_loadu_ps(s));
        __m128i b = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
        b = _mm_min_epi32(_mm_max_epi32(b, zero), top);
        dst[x] = 0xff000000u | std::uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi8(b, order)));
    }
}
#endif

bool haveAVX2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

}  // namespace

void Sampler::channels(int c, const float* u, const float* v, float* out, int count) const {
    int i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (haveAVX2() && frame_ && !frame_->hasAlpha() && c >= 0 && c <= 2 && rotation_ == Rotation::None)
        i = channelsAVX2(*frame_, c, u, v, out, count);
#endif
    for (; i < count; ++i) out[i] = channel(c, u[i], v[i]);
}

void Sampler::sampleRow(float v, int count, float* out) const {
    if (!frame_) {
        std::fill(out, out + std::size_t(count) * 4, 0.0f);
        return;
    }
    // The common case: an upright frame read at its own width, so every texel centre is hit
    // horizontally and only the rows are mixed.
    if (rotation_ == Rotation::None && count == frame_->width()) {
        const int h = frame_->height();
        float fy = v * float(h) - 0.5f;
        if (!(fy > 0)) fy = 0;
        if (fy > float(h - 1)) fy = float(h - 1);
        const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, h - 1);
        const float ay = fy - float(y0);
        float a[4], b[4];
#if defined(__x86_64__) || defined(__i386__)
        if (haveAVX2()) {
            const std::uint32_t* r0 = frame_->row(y0);
            const std::uint32_t* r1 = frame_->row(y1);
            for (int x = 0; x < count; ++x) {
                x = opaqueRowAVX2(r0, r1, ay, ay != 0, x, count, out);
                if (x >= count) break;
                texel(x, y0, a);
                if (ay != 0) {
                    texel(x, y1, b);
                    for (int i = 0; i < 4; ++i) a[i] += (b[i] - a[i]) * ay;
                }
                std::copy(a, a + 4, out + std::size_t(x) * 4);
            }
            return;
        }
#endif
        for (int x = 0; x < count; ++x) {
            texel(x, y0, a);
            if (ay != 0) {
                texel(x, y1, b);
                for (int i = 0; i < 4; ++i) a[i] += (b[i] - a[i]) * ay;
            }
            std::copy(a, a + 4, out + std::size_t(x) * 4);
        }
        return;
    }
    if (rotation_ == Rotation::None && !frame_->hasAlpha()) {
        // An opaque upright picture read at another width: the two rows are fixed for the row.
        const int w = frame_->width(), h = frame_->height();
        float fy = v * float(h) - 0.5f;
        if (!(fy > 0)) fy = 0;
        if (fy > float(h - 1)) fy = float(h - 1);
        const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, h - 1);
        const float ay = fy - float(y0);
        const std::uint32_t* r0 = frame_->row(y0);
        const std::uint32_t* r1 = frame_->row(y1);
        constexpr float k = 1.0f / 255;
        int x = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (haveAVX2()) x = resampledRowAVX2(r0, r1, w, ay, count, out);
#endif
        for (; x < count; ++x) {
            const float u = (float(x) + 0.5f) / float(count);
            float fx = u * float(w) - 0.5f;
            if (!(fx > 0)) fx = 0;
            if (fx > float(w - 1)) fx = float(w - 1);
            const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, w - 1);
            const float ax = fx - float(x0);
            float* o = out + std::size_t(x) * 4;
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                const float a = float((r0[x0] >> shift) & 255) * k, b = float((r0[x1] >> shift) & 255) * k;
                const float cc = float((r1[x0] >> shift) & 255) * k, d = float((r1[x1] >> shift) & 255) * k;
                const float top = a + (b - a) * ax, bottom = cc + (d - cc) * ax;
                o[c] = top + (bottom - top) * ay;
            }
            o[3] = 1;
        }
        return;
    }
    for (int x = 0; x < count; ++x) sample((float(x) + 0.5f) / float(count), v, out + std::size_t(x) * 4);
}

// --- Kernels ---------------------------------------------------------------------------------------

KernelRow::KernelRow(int w, int h, const std::vector<Sampler>& in)
    : width(w), height(h), inputs(in), out(std::size_t(w) * 4), rows_(in.size()), made_(in.size(), false) {}

void KernelRow::setRow(int row) {
    y = row;
    v = (float(row) + 0.5f) / float(height);
    std::fill(made_.begin(), made_.end(), false);
}

const float* KernelRow::at(std::size_t j) const {
    if (j >= inputs.size()) return nullptr;
    if (!made_[j]) {
        rows_[j].resize(std::size_t(width) * 4);
        inputs[j].sampleRow(v, width, rows_[j].data());
        made_[j] = true;
    }
    return rows_[j].data();
}

const std::uint32_t* KernelRow::bytes(std::size_t j) const {
    if (j >= inputs.size()) return nullptr;
    const Sampler& s = inputs[j];
    const FramebufferPtr& f = s.frame();
    if (!f || !s.isUpright() || f->width() != width || f->height() != height) return nullptr;
    return f->row(y);
}

namespace {
class FunctionKernel : public Kernel {
public:
    explicit FunctionKernel(std::function<void(KernelRow&)> fn) : fn_(std::move(fn)) {}
    void row(KernelRow& r) const override { fn_(r); }

private:
    std::function<void(KernelRow&)> fn_;
};

inline std::uint8_t toByte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}
}  // namespace

KernelPtr kernel(std::function<void(KernelRow&)> fn) { return std::make_shared<FunctionKernel>(std::move(fn)); }

FramebufferPtr runKernel(const Kernel& k, int width, int height, const std::vector<Sampler>& inputs, bool hasAlpha,
                         const gfx::ColorSpacePtr& space) {
    if (width <= 0 || height <= 0) return nullptr;
    auto out = gfx::Bitmap::createUninitialized(width, height,
                                                hasAlpha ? gfx::AlphaInfo::PremultipliedFirst : gfx::AlphaInfo::NoneSkipFirst,
                                                space);
    if (!out) return nullptr;
    forBands(height, width, [&](int y0, int y1) {
        KernelRow row(width, height, inputs);
        row.outputHasAlpha = hasAlpha;
        for (int y = y0; y < y1; ++y) {
            row.setRow(y);
            std::uint32_t* dst = out->row(y);
            row.dst = dst;
            row.packed = false;
            k.row(row);
            if (row.packed) continue;
            const float* s = row.out.data();
#if defined(__x86_64__) || defined(__i386__)
            if (!hasAlpha && haveAVX2()) {
                packOpaqueAVX2(s, dst, width);
                continue;
            }
#endif
            for (int x = 0; x < width; ++x, s += 4) {
                const std::uint8_t r = toByte(s[0]), g = toByte(s[1]), b = toByte(s[2]);
                const std::uint8_t a = hasAlpha ? toByte(s[3]) : 255;
                if (a == 255) {
                    dst[x] = 0xff000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
                } else {
                    auto mul = [a](std::uint8_t c) {
                        const unsigned t = unsigned(c) * a + 128;
                        return (t + (t >> 8)) >> 8;
                    };
                    dst[x] = (std::uint32_t{a} << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
                }
            }
        }
    });
    return out;
}

// --- Outputs ---------------------------------------------------------------------------------------

void Output::addTarget(const InputPtr& target) {
    if (!target) return;
    addTarget(target, target->nextAvailableTextureIndex());
}

void Output::addTarget(const InputPtr& target, int location) {
    if (!target) return;
    if (std::any_of(targets_.begin(), targets_.end(), [&](const Target& t) { return t.input == target; })) return;
    targets_.push_back({target, location});
    if (outputFramebuffer_) {
        target->setInputFramebuffer(outputFramebuffer_, location);
        target->setInputSize({double(outputFramebuffer_->width()), double(outputFramebuffer_->height())}, location);
    }
}

void Output::removeTarget(const InputPtr& target) {
    auto it = std::find_if(targets_.begin(), targets_.end(), [&](const Target& t) { return t.input == target; });
    if (it == targets_.end()) return;
    it->input->setInputSize({0, 0}, it->location);
    targets_.erase(it);
}

void Output::removeAllTargets() {
    for (const Target& t : targets_) t.input->setInputSize({0, 0}, t.location);
    targets_.clear();
}

gfx::ImagePtr Output::imageFromCurrentFramebuffer(double scale, gfx::Orientation orientation) const {
    const FramebufferPtr frame = framebufferForOutput();
    if (!frame) return nullptr;
    return gfx::Image::make(frame, scale > 0 ? scale : 1, orientation);
}

void Output::informTargetsAboutNewFrame(FrameTime time) {
    // A copy: a target may change this list while it draws.
    const std::vector<Target> targets = targets_;
    for (const Target& t : targets) {
        t.input->setInputFramebuffer(outputFramebuffer_, t.location);
        t.input->setInputSize({double(outputFramebuffer_->width()), double(outputFramebuffer_->height())}, t.location);
    }
    for (const Target& t : targets) t.input->newFrameReadyAtTime(time, t.location);
}

// --- Picture ---------------------------------------------------------------------------------------

std::shared_ptr<Picture> Picture::create(const gfx::ImagePtr& image) {
    if (!image || !image->bitmap()) return nullptr;
    auto p = std::shared_ptr<Picture>(new Picture);
    p->image_ = image;
    p->outputFramebuffer_ = image->bitmap();
    return p;
}

void Picture::processImage() {
    if (!outputFramebuffer_) return;
    informTargetsAboutNewFrame(FrameTime::indefinite());
}

// --- Filter ----------------------------------------------------------------------------------------

Filter::Filter(int inputs) : inputs_(static_cast<std::size_t>(std::max(inputs, 1))) {}

std::shared_ptr<Filter> Filter::create(KernelPtr k) {
    auto f = std::shared_ptr<Filter>(new Filter(1));
    f->initWithFragmentShaderFromString(std::move(k));
    return f;
}

void Filter::initWithFragmentShaderFromString(KernelPtr k) {
    kernel_ = std::move(k);
    for (InputState& in : inputs_) {
        in.rotation = Rotation::None;
        in.received = in.checkDisabled = in.textureSet = false;
        in.frameTime = FrameTime::invalid();
    }
}

int Filter::slot(int index) const {
    const int n = inputCount();
    if (index < 0) return 0;
    return std::min(index, n - 1);
}

void Filter::disableFrameCheck(int index) { inputs_[std::size_t(slot(index))].checkDisabled = true; }

int Filter::nextAvailableTextureIndex() const {
    for (int i = inputCount() - 2; i >= 0; --i)
        if (inputs_[std::size_t(i)].textureSet) return i + 1;
    return 0;
}

void Filter::setInputFramebuffer(FramebufferPtr framebuffer, int index) {
    const int n = inputCount();
    InputState& in = inputs_[std::size_t(slot(index))];
    in.framebuffer = std::move(framebuffer);
    if (index >= 0 && index <= n - 2) in.textureSet = true;
}

void Filter::setInputSize(gfx::Size size, int index) {
    const int n = inputCount();
    if (index < 0 || index > std::max(n - 2, 0)) return;
    InputState& in = inputs_[std::size_t(index)];
    if (size.width <= 0 || size.height <= 0) {
        if (index <= n - 2) in.textureSet = false;
        if (index == 0) in.size = {};
        return;
    }
    if (index == 0) in.size = size;
}

void Filter::setInputRotation(Rotation rotation, int index) { inputs_[std::size_t(slot(index))].rotation = rotation; }

gfx::Size Filter::rotatedSize(gfx::Size size, int index) const {
    if (rotationSwapsWidthAndHeight(inputs_[std::size_t(slot(index))].rotation)) return {size.height, size.width};
    return size;
}

gfx::Size Filter::outputFrameSize() const {
    if (forcedSize_.width > 0 && forcedSize_.height > 0) return forcedSize_;
    const InputState& in = inputs_[0];
    gfx::Size s = in.size;
    if ((s.width <= 0 || s.height <= 0) && in.framebuffer)
        s = {double(in.framebuffer->width()), double(in.framebuffer->height())};
    return rotatedSize(s, 0);
}

void Filter::newFrameReadyAtTime(FrameTime time, int index) {
    const int i = slot(index);
    auto allReceived = [&] {
        return std::all_of(inputs_.begin(), inputs_.end(), [](const InputState& s) { return s.received; });
    };
    if (allReceived()) return;
    inputs_[std::size_t(i)].received = true;
    inputs_[std::size_t(i)].frameTime = time;
    for (InputState& s : inputs_)
        if (s.checkDisabled) s.received = true;
    bool stillImageRule = false;
    if (inputCount() > 1) {
        const int reference = i == 0 ? 1 : 0;
        stillImageRule = !time.isIndefinite() && inputs_[std::size_t(reference)].frameTime.isIndefinite();
    }
    if (!allReceived() && !stillImageRule) return;
    FramebufferPtr frame = render();
    for (InputState& s : inputs_) s.received = false;
    if (!frame) return;
    outputFramebuffer_ = std::move(frame);
    ++drawCount_;
    informTargetsAboutNewFrame(time);
}

std::vector<Sampler> Filter::samplers() const {
    std::vector<Sampler> out;
    out.reserve(inputs_.size());
    for (const InputState& in : inputs_) out.emplace_back(in.framebuffer, in.rotation);
    return out;
}

bool Filter::inputHasAlpha() const { return inputs_[0].framebuffer && inputs_[0].framebuffer->hasAlpha(); }

FramebufferPtr Filter::render() {
    const FramebufferPtr& photo = inputs_[0].framebuffer;
    if (!photo) return nullptr;
    const gfx::Size size = outputFrameSize();
    const int w = static_cast<int>(std::lround(size.width)), h = static_cast<int>(std::lround(size.height));
    const std::vector<Sampler> in = samplers();
    if (!kernel_) {
        static const KernelPtr passthrough = kernel([](KernelRow& r) {
            const float* s = r.at(0);
            std::copy(s, s + std::size_t(r.width) * 4, r.out.begin());
        });
        return runKernel(*passthrough, w, h, in, photo->hasAlpha(), photo->colorSpace());
    }
    return runKernel(*kernel_, w, h, in, photo->hasAlpha(), photo->colorSpace());
}

std::shared_ptr<TwoInputFilter> TwoInputFilter::create(KernelPtr k) {
    auto f = std::shared_ptr<TwoInputFilter>(new TwoInputFilter);
    f->initWithFragmentShaderFromString(std::move(k));
    return f;
}

std::shared_ptr<ThreeInputFilter> ThreeInputFilter::create(KernelPtr k) {
    auto f = std::shared_ptr<ThreeInputFilter>(new ThreeInputFilter);
    f->initWithFragmentShaderFromString(std::move(k));
    return f;
}

// --- Groups ----------------------------------------------------------------------------------------

std::shared_ptr<FilterGroup> FilterGroup::create() { return std::shared_ptr<FilterGroup>(new FilterGroup); }

void FilterGroup::newFrameReadyAtTime(FrameTime time, int index) {
    for (const InputPtr& f : initialFilters_) f->newFrameReadyAtTime(time, index);
}
void FilterGroup::setInputFramebuffer(FramebufferPtr framebuffer, int index) {
    for (const InputPtr& f : initialFilters_) f->setInputFramebuffer(framebuffer, index);
}
void FilterGroup::setInputSize(gfx::Size size, int index) {
    for (const InputPtr& f : initialFilters_) f->setInputSize(size, index);
}
void FilterGroup::setInputRotation(Rotation rotation, int index) {
    for (const InputPtr& f : initialFilters_) f->setInputRotation(rotation, index);
}
void FilterGroup::addTarget(const InputPtr& target) {
    if (terminalFilter_) terminalFilter_->addTarget(target);
}
void FilterGroup::addTarget(const InputPtr& target, int location) {
    if (terminalFilter_) terminalFilter_->addTarget(target, location);
}
void FilterGroup::removeTarget(const InputPtr& target) {
    if (terminalFilter_) terminalFilter_->removeTarget(target);
}
void FilterGroup::removeAllTargets() {
    if (terminalFilter_) terminalFilter_->removeAllTargets();
}
FramebufferPtr FilterGroup::framebufferForOutput() const {
    return terminalFilter_ ? terminalFilter_->framebufferForOutput() : nullptr;
}
void FilterGroup::useNextFrameForImageCapture() {
    if (terminalFilter_) terminalFilter_->useNextFrameForImageCapture();
}
gfx::ImagePtr FilterGroup::imageFromCurrentFramebuffer(double scale, gfx::Orientation orientation) const {
    return terminalFilter_ ? terminalFilter_->imageFromCurrentFramebuffer(scale, orientation) : nullptr;
}
void FilterGroup::releaseFramebuffer() {
    for (const auto& f : filters_) f->releaseFramebuffer();
}

}  // namespace filters
