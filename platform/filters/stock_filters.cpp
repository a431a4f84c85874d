/*
 * Builds image filters whose pixel work is done a row at a time on the CPU, on float RGBA values
 * or directly on packed bytes. Simple filters hand a row kernel to their base in create(). Filters
 * that need the whole picture or its settings first override render() and either run a kernel
 * built there or pass the framebuffer to a gfx routine. Composite filters wire several of these
 * into a group, where the order of inputs decides which picture plays which part. Kernels in
 * groups read the group's settings through a plain pointer, so changes apply at the next render.
 */
#include "platform/filters/stock_filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/gfx/pixel_ops.h"

namespace filters {

namespace {

// The weights add up to 1, so white has luminance 1 and a grey keeps its own value.
constexpr float kLumR = 0.2125f, kLumG = 0.7154f, kLumB = 0.0721f;

// Gives 0 up to e0, 1 from e1 on, and a curve between them that is flat at both ends. The two
// edges must differ, since their distance is the divisor.
float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Luminance of three rows of input 0 (above, at and below the row), for the 3 x 3 edge kernels.
struct Neighbourhood {
    // Index 0 is the row above, 1 the row itself and 2 the row below, with one luminance per
    // output pixel.
    std::vector<float> rows[3];
    // Must run before magnitude(), once for each output row. It samples all three rows afresh and
    // reuses nothing from the row before.
    void fill(const KernelRow& r) {
        const Sampler& s = r.inputs[0];
        // The step is one output row, so when the output differs in size from the input, the
        // neighbours are output pixels and not input pixels.
        const float dv = 1.0f / float(r.height);
        std::vector<float> tmp(std::size_t(r.width) * 4);
        for (int k = 0; k < 3; ++k) {
            s.sampleRow(r.v + float(k - 1) * dv, r.width, tmp.data());
            rows[k].resize(std::size_t(r.width));
            for (int x = 0; x < r.width; ++x) {
                const float* p = tmp.data() + std::size_t(x) * 4;
                rows[k][std::size_t(x)] = p[0] * kLumR + p[1] * kLumG + p[2] * kLumB;
            }
        }
    }
    // Sobel magnitude at x, edges clamped.
    float magnitude(int x, int width) const {
        // At the left and right borders the border column stands in for the missing one, so every
        // index stays inside the rows even when the width is 1.
        const std::size_t l = std::size_t(std::max(x - 1, 0)), c = std::size_t(x),
                          rr = std::size_t(std::min(x + 1, width - 1));
        const float tl = rows[0][l], t = rows[0][c], tr = rows[0][rr];
        const float ml = rows[1][l], mr = rows[1][rr];
        const float bl = rows[2][l], b = rows[2][c], br = rows[2][rr];
        // h weighs right against left and v top against bottom. An upright edge from 0 to 1 gives
        // h = 1 + 2 + 1 = 4 and v = 0, so magnitudes can go well above 1.
        const float h = -tl - 2 * ml - bl + tr + 2 * mr + br;
        const float v = -bl - 2 * b - br + tl + 2 * t + tr;
        return std::sqrt(h * h + v * v);
    }
};

}  // namespace

// --- Sepia -----------------------------------------------------------------------------------------

std::shared_ptr<SepiaFilter> SepiaFilter::create() {
    auto f = std::shared_ptr<SepiaFilter>(new SepiaFilter);
    f->initWithFragmentShaderFromString(kernel([](KernelRow& r) {
        // Each row of m makes one output channel from red, green and blue. The first row adds up
        // to 1.351, so bright input leaves this kernel above 1; nothing is clamped here.
        static constexpr float m[3][3] = {{0.393f, 0.769f, 0.189f}, {0.349f, 0.686f, 0.168f}, {0.272f, 0.534f, 0.131f}};
        const float* in = r.at(0);
        for (int x = 0; x < r.width; ++x) {
            const float* p = in + std::size_t(x) * 4;
            float* o = r.out.data() + std::size_t(x) * 4;
            for (int c = 0; c < 3; ++c) o[c] = m[c][0] * p[0] + m[c][1] * p[1] + m[c][2] * p[2];
            o[3] = p[3];
        }
    }));
    return f;
}

// --- Look-up ---------------------------------------------------------------------------------------

namespace {

// A Hald picture read in place: a cube of n steps a side, red fastest, row after row.
struct Hald {
    // Steps per side of the cube; it stays 0 until load() succeeds.
    int n = 0;
    // Not owned: the sampler given to load() must keep its framebuffer alive for as long as this
    // is used.
    const Framebuffer* frame = nullptr;
    // Where green step g lies: its row offset (added to blue's) and its column offset.
    std::vector<int> greenRow, greenColumn;
    // Accepts only a square picture whose width is a perfect cube, and returns false for anything
    // else or for no picture. A width of 512 gives level 8 and n = 64, and 64 * 64 * 64 entries
    // fill 512 * 512 pixels exactly.
    bool load(const Sampler& s) {
        const FramebufferPtr& f = s.frame();
        if (!f) return false;
        const int w = f->width();
        if (f->height() != w) return false;
        int level = 1;
        while (level * level * level < w) ++level;
        // The loop stops at the first cube not below the width, so a width of 500 ends at level 8
        // and is refused here because 512 differs from 500.
        if (level * level * level != w) return false;
        n = level * level;
        frame = f.get();
        // Entry r + n g + n^2 b of a picture n * level wide: row g / level + b * level, column
        // r + n (g mod level).
        greenRow.resize(std::size_t(n));
        greenColumn.resize(std::size_t(n));
        // With level 8, green step 13 lies 13 / 8 = 1 row down and starts at column 64 * (13 % 8)
        // = 320.
        for (int g = 0; g < n; ++g) {
            greenRow[std::size_t(g)] = g / level;
            greenColumn[std::size_t(g)] = n * (g % level);
        }
        blueRow = level;
        return true;
    }
    // Rows from one blue step to the next. A blue slice has n * n entries in rows of n * level,
    // which makes level rows.
    int blueRow = 0;
    // Steps must lie in 0 to n - 1; nothing is checked here.
    std::uint32_t texel(int r, int g, int b) const {
        return frame->row(greenRow[std::size_t(g)] + b * blueRow)[greenColumn[std::size_t(g)] + r];
    }
    // Interpolates linearly between the eight cube entries around the colour, first along red,
    // then green, then blue. Input outside 0 to 1 is clamped, and alpha is left to the caller.
    void apply(const float in[3], float out[3]) const {
        const float top = float(n - 1);
        float f[3];
        int i0[3], i1[3];
        for (int c = 0; c < 3; ++c) {
            const float v = std::clamp(in[c], 0.0f, 1.0f) * top;
            // With n = 64, a value of 0.5 becomes 31.5: steps 31 and 32 with fraction 0.5. A value
            // of 1 lands on the last step, where both steps are 63 and the fraction is 0, so no
            // read goes past the cube.
            i0[c] = std::min(static_cast<int>(v), n - 1);
            i1[c] = std::min(i0[c] + 1, n - 1);
            f[c] = v - float(i0[c]);
        }
        // In the index of t, bit 0 picks the upper red step, bit 1 the upper green step and bit 2
        // the upper blue step. The interpolations below depend on this order.
        const std::uint32_t t[8] = {texel(i0[0], i0[1], i0[2]), texel(i1[0], i0[1], i0[2]), texel(i0[0], i1[1], i0[2]),
                                    texel(i1[0], i1[1], i0[2]), texel(i0[0], i0[1], i1[2]), texel(i1[0], i0[1], i1[2]),
                                    texel(i0[0], i1[1], i1[2]), texel(i1[0], i1[1], i1[2])};
        for (int c = 0; c < 3; ++c) {
            // Texels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so channels
            // 0, 1 and 2 shift by 16, 8 and 0.
            const int shift = 16 - 8 * c;
            auto ch = [&](int k) { return float((t[k] >> shift) & 255u); };
            const float a0 = ch(0) + (ch(1) - ch(0)) * f[0], a1 = ch(2) + (ch(3) - ch(2)) * f[0];
            const float b0 = ch(4) + (ch(5) - ch(4)) * f[0], b1 = ch(6) + (ch(7) - ch(6)) * f[0];
            const float p = a0 + (a1 - a0) * f[1], q = b0 + (b1 - b0) * f[1];
            out[c] = (p + (q - p) * f[2]) * (1.0f / 255);
        }
    }
};

// Rounds to the nearest byte, so 0.5 becomes 128. The negated test also sends NaN to 0, which a
// plain v <= 0 would let through to the cast.
inline std::uint8_t unitToByte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

// Hald::apply for opaque stored pixels, from their bytes. Everything that depends on one channel's
// byte alone is worked out once per picture: the two steps around it and the fraction between
// them, and where those steps lie in the picture (red steps are columns, green steps a row and a
// column, blue steps rows). What is left per pixel is the eight texel reads and the same seven
// interpolations per channel, in the same order and in single precision, so every pixel comes out
// as Hald::apply and the pipeline's rounding would give it.
struct HaldBytes {
    // Offsets of the texels in the picture's pixels (rows are width pixels apart).
    std::array<std::int32_t, 256> red0{}, red1{}, green0{}, green1{}, blue0{}, blue1{};
    // How far each byte value lies from its lower step towards the upper one. All three channels
    // share it because the cube has the same n on every side.
    std::array<float, 256> fraction{};
    // Points into the look-up picture's own pixels, so that picture must outlive this table.
    const std::uint32_t* texels = nullptr;
    // The same by step for the eight-at-a-time form, which works the steps out itself: where green
    // step s lies, and the distance between blue steps.
    std::vector<std::int32_t> greenStep;
    std::int32_t blueStride = 0;
    int n = 0;
    float top = 0;

    // Needs a Hald whose load() returned true, because it reads the frame and the green offsets
    // straight away.
    explicit HaldBytes(const Hald& hald) : n(hald.n), top(float(hald.n - 1)) {
        const auto width = std::int32_t(hald.frame->width());
        texels = hald.frame->row(0);
        blueStride = hald.blueRow * width;
        greenStep.resize(std::size_t(n));
        // Row and column are folded into one offset: in a picture 512 wide, green step 13 at row
        // 1, column 320 becomes 1 * 512 + 320 = 832.
        for (int g = 0; g < n; ++g)
            greenStep[std::size_t(g)] = hald.greenRow[std::size_t(g)] * width + hald.greenColumn[std::size_t(g)];
        for (int k = 0; k < 256; ++k) {
            // Exactly Hald::apply's steps for the value k / 255.
            const float v = std::clamp(float(k) * (1.0f / 255), 0.0f, 1.0f) * top;
            // With n = 64, byte 128 gives v of about 31.62, hence steps 31 and 32 and a fraction
            // of about 0.62.
            const int i0 = std::min(static_cast<int>(v), n - 1), i1 = std::min(i0 + 1, n - 1);
            const auto u = std::size_t(k);
            fraction[u] = v - float(i0);
            red0[u] = i0;
            red1[u] = i1;
            green0[u] = hald.greenRow[std::size_t(i0)] * width + hald.greenColumn[std::size_t(i0)];
            green1[u] = hald.greenRow[std::size_t(i1)] * width + hald.greenColumn[std::size_t(i1)];
            // Blue moves by whole rows only: with level 8 and width 512, step 31 starts 31 * 8 *
            // 512 = 126976 texels in.
            blue0[u] = i0 * hald.blueRow * width;
            blue1[u] = i1 * hald.blueRow * width;
        }
    }

    // Looks up one packed pixel. The offsets of the three channels simply add up to a texel's
    // place. The source alpha is ignored and the result is opaque, so callers must pass opaque
    // pixels only.
    std::uint32_t pixel(std::uint32_t p) const {
        const std::size_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        const float f0 = fraction[r], f1 = fraction[g], f2 = fraction[b];
        const std::uint32_t t[8] = {texels[red0[r] + green0[g] + blue0[b]], texels[red1[r] + green0[g] + blue0[b]],
                                    texels[red0[r] + green1[g] + blue0[b]], texels[red1[r] + green1[g] + blue0[b]],
                                    texels[red0[r] + green0[g] + blue1[b]], texels[red1[r] + green0[g] + blue1[b]],
                                    texels[red0[r] + green1[g] + blue1[b]], texels[red1[r] + green1[g] + blue1[b]]};
        std::uint32_t out = 0xff000000u;
        for (int shift = 16; shift >= 0; shift -= 8) {
            auto ch = [&](int k) { return float((t[k] >> shift) & 255u); };
            const float a0 = ch(0) + (ch(1) - ch(0)) * f0, a1 = ch(2) + (ch(3) - ch(2)) * f0;
            const float b0 = ch(4) + (ch(5) - ch(4)) * f0, b1 = ch(6) + (ch(7) - ch(6)) * f0;
            const float pp = a0 + (a1 - a0) * f1, q = b0 + (b1 - b0) * f1;
            out |= std::uint32_t{unitToByte((pp + (q - pp) * f2) * (1.0f / 255))} << shift;
        }
        return out;
    }

#if defined(__x86_64__) || defined(__i386__)
    // The target attribute compiles this function for AVX2 whatever the build flags are, so it and
    // the other AVX2 functions may run only after the processor check in row().
    __attribute__((target("avx2"))) static inline __m256 lerpAVX2(__m256 a, __m256 b, __m256 f) {
        return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), f));
    }

    // One channel of eight pixels from their eight texels, as a byte in place.
    template <int shift>
    __attribute__((target("avx2"))) static inline __m256i channelAVX2(const __m256i t[8], __m256 f0, __m256 f1,
                                                                       __m256 f2) {
        const __m256i low = _mm256_set1_epi32(255);
        __m256 c[8];
        for (int k = 0; k < 8; ++k) c[k] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(t[k], shift), low));
        const __m256 a0 = lerpAVX2(c[0], c[1], f0), a1 = lerpAVX2(c[2], c[3], f0);
        const __m256 e0 = lerpAVX2(c[4], c[5], f0), e1 = lerpAVX2(c[6], c[7], f0);
        const __m256 v = _mm256_mul_ps(lerpAVX2(lerpAVX2(a0, a1, f1), lerpAVX2(e0, e1, f1), f2), _mm256_set1_ps(1.0f / 255));
        // unitToByte: v * 255 + 0.5 truncated, clamped to 0 and 255.
        const __m256i byte = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
        return _mm256_slli_epi32(_mm256_min_epi32(_mm256_max_epi32(byte, _mm256_setzero_si256()), low), shift);
    }

    // Eight pixels at a time; how many it did (a multiple of eight). Only mul and add, never fused,
    // so each lane is the scalar arithmetic above.
    // The two steps around a channel's bytes and the fraction between them, as the constructor
    // works them out.
    __attribute__((target("avx2"))) static inline __m256i stepsAVX2(__m256i bytes, __m256 top, __m256i last,
                                                                     __m256& fraction, __m256i& next) {
        const __m256 v = _mm256_mul_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(bytes), _mm256_set1_ps(1.0f / 255)), top);
        // Byte 255 reaches the last step, and next is then held there as well, just as in the
        // constructor. rowAVX2 relies on this when it treats the last step as an edge.
        const __m256i step = _mm256_min_epi32(_mm256_cvttps_epi32(v), last);
        next = _mm256_min_epi32(_mm256_add_epi32(step, _mm256_set1_epi32(1)), last);
        fraction = _mm256_sub_ps(v, _mm256_cvtepi32_ps(step));
        return step;
    }

    // The texels at `index` and the one after it for eight pixels, in pixel order: two 64-bit
    // gathers of four, then the first and second dwords of each pair taken apart. Where `edge` is
    // set the pair was read one texel early, and both are its second texel.
    __attribute__((target("avx2"))) static inline void texelPairAVX2(const int* tex, __m256i index, __m256i edge,
                                                                      __m256i& t0, __m256i& t1) {
        // The shuffles below work within each 128-bit half. Gathering pixels 0, 1, 4, 5 first and
        // 2, 3, 6, 7 second makes those shuffles yield pixels 0 to 7 in order.
        const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
        const __m256i split = _mm256_permutevar8x32_epi32(index, order);
        const auto* base = reinterpret_cast<const long long*>(tex);
        // The scale is 4 although each read takes 8 bytes, because the indices count texels. A
        // read can thus start at any texel, and its low dword is the texel at the index.
        const __m256 a = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_castsi256_si128(split), 4));
        const __m256 b = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_extracti128_si256(split, 1), 4));
        const __m256 lo = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 hi = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        t0 = _mm256_castps_si256(_mm256_blendv_ps(lo, hi, _mm256_castsi256_ps(edge)));
        t1 = _mm256_castps_si256(hi);
    }

    // Converts as many whole groups of eight as fit and returns that number, so a count of 21
    // gives 16. The caller finishes the rest.
    __attribute__((target("avx2"))) int rowAVX2(const std::uint32_t* src, std::uint32_t* dst, int count) const {
        // With a single step every red step is the last one, and the edge handling would start
        // reading one texel before the picture.
        if (n < 2) return 0;
        const __m256i low = _mm256_set1_epi32(255), opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
        const __m256 topSteps = _mm256_set1_ps(top);
        const __m256i last = _mm256_set1_epi32(n - 1), blue = _mm256_set1_epi32(blueStride);
        const int* tex = reinterpret_cast<const int*>(texels);
        int x = 0;
        for (; x + 8 <= count; x += 8) {
            const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
            __m256 f0, f1, f2;
            __m256i r1, gs1, bs1;
            const __m256i r0 = stepsAVX2(_mm256_and_si256(_mm256_srli_epi32(px, 16), low), topSteps, last, f0, r1);
            const __m256i gs0 = stepsAVX2(_mm256_and_si256(_mm256_srli_epi32(px, 8), low), topSteps, last, f1, gs1);
            const __m256i bs0 = stepsAVX2(_mm256_and_si256(px, low), topSteps, last, f2, bs1);
            // Green offsets are irregular, since they wrap to a new row every level steps, so they
            // are gathered from a table. Blue offsets are evenly spaced and need only a
            // multiplication.
            const __m256i g0 = _mm256_i32gather_epi32(greenStep.data(), gs0, 4);
            const __m256i g1 = _mm256_i32gather_epi32(greenStep.data(), gs1, 4);
            const __m256i b0 = _mm256_mullo_epi32(bs0, blue), b1 = _mm256_mullo_epi32(bs1, blue);
            const __m256i gb00 = _mm256_add_epi32(g0, b0), gb10 = _mm256_add_epi32(g1, b0);
            const __m256i gb01 = _mm256_add_epi32(g0, b1), gb11 = _mm256_add_epi32(g1, b1);
            // Red steps r0 and r1 are neighbours in a row, so each pair comes from one 8-byte read
            // at r0; at the last step (r1 = r0) the read starts one texel earlier.
            const __m256i edge = _mm256_cmpeq_epi32(r0, last);
            // The comparison gives -1 in lanes where it holds, so adding it moves just those lanes
            // back by one. With n = 64 and r0 = 63 the read covers texels 62 and 63, and 63 is
            // used for both.
            const __m256i first = _mm256_add_epi32(r0, edge);
            __m256i t[8];
            // The four calls fill t in the same corner order as pixel(): red changes within a
            // pair, green between pairs, blue between the two halves.
            texelPairAVX2(tex, _mm256_add_epi32(first, gb00), edge, t[0], t[1]);
            texelPairAVX2(tex, _mm256_add_epi32(first, gb10), edge, t[2], t[3]);
            texelPairAVX2(tex, _mm256_add_epi32(first, gb01), edge, t[4], t[5]);
            texelPairAVX2(tex, _mm256_add_epi32(first, gb11), edge, t[6], t[7]);
            __m256i out = opaque;
            out = _mm256_or_si256(out, channelAVX2<16>(t, f0, f1, f2));
            out = _mm256_or_si256(out, channelAVX2<8>(t, f0, f1, f2));
            out = _mm256_or_si256(out, channelAVX2<0>(t, f0, f1, f2));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), out);
        }
        return x;
    }
#endif

    // Converts count opaque pixels. Both routes use the same arithmetic, so where the vector part
    // ends does not show in the result.
    void row(const std::uint32_t* src, std::uint32_t* dst, int count) const {
        int x = 0;
#if defined(__x86_64__) || defined(__i386__)
        // The processor is asked once, on the first call, and the answer is kept for later rows.
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2) x = rowAVX2(src, dst, count);
#endif
        // Handles the up to seven pixels left over, or the whole row when the vector form did
        // nothing.
        for (; x < count; ++x) dst[x] = pixel(src[x]);
    }
};

}  // namespace

std::shared_ptr<LookupFilter> LookupFilter::create() {
    auto f = std::shared_ptr<LookupFilter>(new LookupFilter);
    // No kernel is given here because render() builds its own around the current look-up picture.
    f->initWithFragmentShaderFromString(nullptr);
    return f;
}

// Input 0 is the photo and input 1 the look-up picture. Without a photo there is no result; with a
// look-up picture that load() refuses, the photo's colours pass through unchanged.
FramebufferPtr LookupFilter::render() {
    const FramebufferPtr& photo = inputs_[0].framebuffer;
    if (!photo) return nullptr;
    const std::vector<Sampler> in = samplers();
    Hald hald;
    const bool usable = hald.load(in[1]);
    // Built once per render, and only for a usable cube, since the constructor reads the loaded
    // picture. The kernel holds it and hald by reference, so the kernel must not outlive this
    // call.
    std::optional<HaldBytes> table;
    if (usable) table.emplace(hald);
    const gfx::Size size = outputFrameSize();
    auto k = kernel([&](KernelRow& r) {
        // Opaque stored pixels at their own texels are looked up from their bytes.
        if (const std::uint32_t* src = usable ? r.bytes(0) : nullptr) {
            bool opaque = true;
            // One pixel that is not opaque sends the whole row to the float path, because the byte
            // table drops alpha.
            for (int x = 0; x < r.width && opaque; ++x) opaque = (src[x] >> 24) == 255;
            if (opaque) {
                table->row(src, r.dst, r.width);
                // The finished pixels went to r.dst and r.out was not filled; this flag tells the
                // two cases apart.
                r.packed = true;
                return;
            }
        }
        const float* p = r.at(0);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, p += 4, o += 4) {
            if (usable) {
                hald.apply(p, o);
                o[3] = p[3];
            } else {
                std::copy(p, p + 4, o);
            }
        }
    });
    // Alpha and colour space follow the photo, never the look-up picture.
    return runKernel(*k, int(std::lround(size.width)), int(std::lround(size.height)), in, photo->hasAlpha(),
                     photo->colorSpace());
}

// --- Alpha blend -----------------------------------------------------------------------------------

std::shared_ptr<AlphaBlendFilter> AlphaBlendFilter::create(float mix) {
    auto f = std::shared_ptr<AlphaBlendFilter>(new AlphaBlendFilter);
    // The mix is captured by value, so it is fixed for the life of the filter.
    f->initWithFragmentShaderFromString(kernel([mix](KernelRow& r) {
        const float* a = r.at(0);
        const float* b = r.at(1);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, a += 4, b += 4, o += 4) {
            // The overlay's own alpha scales the mix, so its transparent parts leave the base
            // alone. With an opaque overlay and a mix of 0.14, base 0.2 and overlay 0.7 give 0.2 +
            // 0.5 * 0.14 = 0.27. The base's alpha is kept.
            const float k = b[3] * mix;
            for (int c = 0; c < 3; ++c) o[c] = a[c] + (b[c] - a[c]) * k;
            o[3] = a[3];
        }
    }));
    return f;
}

// --- Gaussian blur ---------------------------------------------------------------------------------

std::shared_ptr<GaussianBlurFilter> GaussianBlurFilter::create() {
    auto f = std::shared_ptr<GaussianBlurFilter>(new GaussianBlurFilter);
    f->initWithFragmentShaderFromString(nullptr);
    return f;
}

// gaussianBlur gets only a framebuffer, a radius and an edge mode, so any turn or forced size has
// to be applied beforehand. Without either, the input is blurred directly and the extra copy is
// saved.
FramebufferPtr GaussianBlurFilter::render() {
    const FramebufferPtr& photo = inputs_[0].framebuffer;
    if (!photo) return nullptr;
    if (inputs_[0].rotation != Rotation::None || forcedSize_.width > 0) {
        // Turn or resize first through the plain copy, then blur.
        FramebufferPtr turned = Filter::render();
        return turned ? gfx::gaussianBlur(*turned, radius_, gfx::BlurEdges::Extend) : nullptr;
    }
    return gfx::gaussianBlur(*photo, radius_, gfx::BlurEdges::Extend);
}

// --- Soft elegance ---------------------------------------------------------------------------------

std::shared_ptr<SoftEleganceFilter> SoftEleganceFilter::create(const gfx::ImagePtr& lookup1,
                                                               const gfx::ImagePtr& lookup2) {
    // Both look-up pictures are required; with either missing no group is built and the caller
    // gets null.
    if (!lookup1 || !lookup2) return nullptr;
    auto g = std::shared_ptr<SoftEleganceFilter>(new SoftEleganceFilter);
    auto first = LookupFilter::create();
    auto blur = GaussianBlurFilter::create();
    blur->setBlurRadiusInPixels(10);
    auto blend = AlphaBlendFilter::create(0.14f);
    auto second = LookupFilter::create();
    for (const std::shared_ptr<Output>& f : std::initializer_list<std::shared_ptr<Output>>{first, blur, blend, second})
        g->addFilter(f);
    g->picture1_ = Picture::create(lookup1);
    g->picture2_ = Picture::create(lookup2);
    // The target is attached before processImage() so that the picture has somewhere to go. It
    // takes input 1, leaving input 0 for the photo.
    g->picture1_->addTarget(first, 1);
    g->picture1_->processImage();
    // The first look-up's result is used twice: sharp as the blend's input 0, and blurred as its
    // input 1. Where it is opaque the blend is 86% sharp and 14% blurred, a soft glow, which the
    // second look-up then colours.
    first->addTarget(blur);
    first->addTarget(blend, 0);
    blur->addTarget(blend, 1);
    blend->addTarget(second, 0);
    g->picture2_->addTarget(second, 1);
    g->picture2_->processImage();
    // Only the first look-up receives the photo from outside; every other filter is fed from
    // within the group.
    g->setInitialFilters({first});
    g->setTerminalFilter(second);
    return g;
}

// --- Tilt shift ------------------------------------------------------------------------------------

std::shared_ptr<TiltShiftFilter> TiltShiftFilter::create() {
    auto g = std::shared_ptr<TiltShiftFilter>(new TiltShiftFilter);
    g->blur_ = GaussianBlurFilter::create();
    g->blur_->setBlurRadiusInPixels(30);
    // A plain pointer, because a shared one held by a kernel inside the group's own filter would
    // keep the group alive for ever. The kernel reads the focus settings through it on each row.
    TiltShiftFilter* self = g.get();
    auto mix = TwoInputFilter::create(kernel([self](KernelRow& r) {
        const float top = self->topFocusLevel, bottom = self->bottomFocusLevel, fall = self->focusFallOffRate;
        // k is the share of the blurred picture: 0 between the focus levels and 1 well outside
        // them. With top 0.4, bottom 0.6 and fall-off 0.2, a row at 0.5 stays sharp, rows at 0.3
        // and 0.7 are half blurred, and a row at 0.1 is fully blurred. The fall-off must not be 0,
        // as it is smoothstep's divisor.
        const float k = 1 - smoothstep(top - fall, top, r.v) + smoothstep(bottom, bottom + fall, r.v);
        const float* a = r.at(0);
        const float* b = r.at(1);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, a += 4, b += 4, o += 4)
            for (int c = 0; c < 4; ++c) o[c] = a[c] + (b[c] - a[c]) * k;
    }));
    g->addFilter(g->blur_);
    g->addFilter(mix);
    // The blurred picture is tied to input 1, which leaves input 0 of the mix for the sharp photo.
    // Swapping them would blur the band in focus.
    g->blur_->addTarget(mix, 1);
    g->setInitialFilters({g->blur_, mix});
    g->setTerminalFilter(mix);
    return g;
}

// The group stores no radius of its own; the inner blur holds the only copy.
void TiltShiftFilter::setBlurRadiusInPixels(double radius) { blur_->setBlurRadiusInPixels(radius); }
double TiltShiftFilter::blurRadiusInPixels() const { return blur_->blurRadiusInPixels(); }

// --- Grayscale -------------------------------------------------------------------------------------

std::shared_ptr<GrayscaleFilter> GrayscaleFilter::create() {
    auto f = std::shared_ptr<GrayscaleFilter>(new GrayscaleFilter);
    // With no kernel of its own, the base render acts as the plain copy that render() uses for
    // turning and resizing.
    f->initWithFragmentShaderFromString(nullptr);
    return f;
}

// Takes the same two routes as the blur's render(): straight from the input when it is upright and
// no size is forced, otherwise through the base's copy first.
FramebufferPtr GrayscaleFilter::render() {
    const FramebufferPtr& photo = inputs_[0].framebuffer;
    if (!photo) return nullptr;
    if (inputs_[0].rotation != Rotation::None || forcedSize_.width > 0) {
        FramebufferPtr turned = Filter::render();
        return turned ? gfx::grayscale(*turned) : nullptr;
    }
    return gfx::grayscale(*photo);
}

// --- Toon and sketch -------------------------------------------------------------------------------

std::shared_ptr<SmoothToonFilter> SmoothToonFilter::create() {
    auto g = std::shared_ptr<SmoothToonFilter>(new SmoothToonFilter);
    auto blur = GaussianBlurFilter::create();
    blur->setBlurRadiusInPixels(2);
    SmoothToonFilter* self = g.get();
    auto toon = Filter::create(kernel([self](KernelRow& r) {
        Neighbourhood n;
        n.fill(r);
        const float levels = self->quantizationLevels, threshold = self->threshold;
        const float* p = r.at(0);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, p += 4, o += 4) {
            // Edges stronger than the threshold turn black by multiplying the colour by 0, which
            // draws the outlines.
            const float keep = n.magnitude(x, r.width) > threshold ? 0.0f : 1.0f;
            // Rounds each channel to the nearest of evenly spaced levels: with 10 levels, 0.43
            // becomes floor(4.8) / 10 = 0.4. The number of levels must not be 0.
            for (int c = 0; c < 3; ++c) o[c] = std::floor(p[c] * levels + 0.5f) / levels * keep;
            o[3] = p[3];
        }
    }));
    g->addFilter(blur);
    g->addFilter(toon);
    // The toon step sees only the blurred picture, so both the outlines and the flat colours are
    // worked out after small detail has been smoothed away.
    blur->addTarget(toon);
    g->setInitialFilters({blur});
    g->setTerminalFilter(toon);
    return g;
}

std::shared_ptr<SketchFilter> SketchFilter::create() {
    auto f = std::shared_ptr<SketchFilter>(new SketchFilter);
    SketchFilter* self = f.get();
    f->initWithFragmentShaderFromString(kernel([self](KernelRow& r) {
        Neighbourhood n;
        n.fill(r);
        const float* p = r.at(0);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, p += 4, o += 4) {
            // Flat areas come out white and edges darker. A strong edge can go below 0, for
            // instance 1 - 4 * 1 = -3, and is not clamped here.
            const float v = 1 - n.magnitude(x, r.width) * self->edgeStrength;
            o[0] = o[1] = o[2] = v;
            o[3] = p[3];
        }
    }));
    return f;
}

// --- Mosaic ----------------------------------------------------------------------------------------

std::shared_ptr<MosaicFilter> MosaicFilter::create() {
    auto f = std::shared_ptr<MosaicFilter>(new MosaicFilter);
    MosaicFilter* self = f.get();
    f->initWithFragmentShaderFromString(kernel([self](KernelRow& r) {
        // Tile sizes are fractions of the picture, not pixels. They are divisors below, so none
        // may be 0.
        const float dw = float(self->displayTileSize.width), dh = float(self->displayTileSize.height);
        const float iw = float(self->inputTileSize.width), ih = float(self->inputTileSize.height);
        // ty is the top of the tile holding this row and fy how far down the tile the row lies:
        // with dh = 0.025, v = 0.06 gives ty = 0.05 and fy = 0.4.
        const float ty = std::floor(r.v / dh) * dh;
        const float fy = (r.v - ty) / dh;
        for (int x = 0; x < r.width; ++x) {
            const float u = r.u(x);
            const float tx = std::floor(u / dw) * dw;
            float base[4], tile[4];
            // Input 0 is read at the tile's centre for every pixel of the tile, so the whole tile
            // shares one base colour and one tile picture.
            r.inputs[0].sample(tx + dw / 2, ty + dh / 2, base);
            const float lum = base[0] * kLumR + base[1] * kLumG + base[2] * kLumB;
            // Brighter tiles pick later pictures from the sheet in input 1: with 64 tiles,
            // luminance 0.5 gives index floor(31.5) = 31.
            const float index = std::floor(lum * (self->numTiles - 1));
            // An input tile 0.125 wide makes 8 per row, so index 31 is column 7 of row 3. The
            // lower bound of 1 keeps the divisor above 0 when a tile is wider than the sheet.
            const float perRow = std::max(1.0f, std::floor(1 / iw));
            const float col = std::fmod(index, perRow), row = std::floor(index / perRow);
            // The pixel's position within its display tile is carried over to the same position
            // within the chosen sheet tile.
            r.inputs[1].sample((col + (u - tx) / dw) * iw, (row + fy) * ih, tile);
            float* o = r.out.data() + std::size_t(x) * 4;
            for (int c = 0; c < 3; ++c) o[c] = tile[c] * base[c];
            o[3] = base[3];
        }
    }));
    return f;
}

// --- Bulge -----------------------------------------------------------------------------------------

std::shared_ptr<BulgeDistortionFilter> BulgeDistortionFilter::create() {
    auto f = std::shared_ptr<BulgeDistortionFilter>(new BulgeDistortionFilter);
    f->initWithFragmentShaderFromString(nullptr);
    return f;
}

FramebufferPtr BulgeDistortionFilter::render() {
    const FramebufferPtr& photo = inputs_[0].framebuffer;
    if (!photo) return nullptr;
    const gfx::Size size = outputFrameSize();
    const int w = int(std::lround(size.width)), h = int(std::lround(size.height));
    // An empty output has no result, and stopping here also keeps the width from being a zero
    // divisor.
    if (w <= 0 || h <= 0) return nullptr;
    const float aspect = float(h) / float(w);
    const float radius = radius_, scale = scale_, cx = float(center_.x), cy = float(center_.y);
    // The settings are copied into the kernel, so every row of one render uses the same values.
    auto k = kernel([=](KernelRow& r) {
        for (int x = 0; x < r.width; ++x) {
            float u = r.u(x), v = r.v;
            // Distances in width units: the height is scaled by the aspect ratio about the middle.
            const float dy = v * aspect + 0.5f - 0.5f * aspect - cy, dx = u - cx;
            const float dist = std::sqrt(dx * dx + dy * dy);
            if (dist < radius) {
                // percent falls from 1 at the rim to 1 - scale at the centre and is then squared.
                // With radius 0.25, scale 0.5 and distance 0.125 it is 0.75 squared, 0.5625, so
                // the sample is taken nearer the centre and the picture looks magnified. Being 1
                // at the rim, it joins the untouched surroundings without a seam.
                float percent = 1 - ((radius - dist) / radius) * scale;
                percent *= percent;
                u = (u - cx) * percent + cx;
                v = (v - cy) * percent + cy;
            }
            r.inputs[0].sample(u, v, r.out.data() + std::size_t(x) * 4);
        }
    });
    return runKernel(*k, w, h, samplers(), photo->hasAlpha(), photo->colorSpace());
}

// --- Average luminance threshold -------------------------------------------------------------------

std::shared_ptr<AverageLuminanceThresholdFilter> AverageLuminanceThresholdFilter::create() {
    auto f = std::shared_ptr<AverageLuminanceThresholdFilter>(new AverageLuminanceThresholdFilter);
    f->initWithFragmentShaderFromString(nullptr);
    return f;
}

// Goes over the picture twice: first to find the average luminance at output size, then to turn
// each pixel black or white against it. The second pass cannot start until the first has seen
// every row.
FramebufferPtr AverageLuminanceThresholdFilter::render() {
    const FramebufferPtr& photo = inputs_[0].framebuffer;
    if (!photo) return nullptr;
    const gfx::Size size = outputFrameSize();
    const int w = int(std::lround(size.width)), h = int(std::lround(size.height));
    const std::vector<Sampler> in = samplers();
    // Summed in double, because a float total over millions of pixels would grow too large to
    // register the small values added to it.
    double sum = 0;
    {
        std::vector<float> row(std::size_t(w) * 4);
        for (int y = 0; y < h; ++y) {
            in[0].sampleRow((float(y) + 0.5f) / float(h), w, row.data());
            for (int x = 0; x < w; ++x) {
                const float* p = row.data() + std::size_t(x) * 4;
                sum += p[0] * kLumR + p[1] * kLumG + p[2] * kLumB;
            }
        }
    }
    // The pixel count is multiplied as a double, so a large picture cannot overflow int.
    const float threshold = float(sum / (double(w) * h)) * thresholdMultiplier;
    auto k = kernel([threshold](KernelRow& r) {
        const float* p = r.at(0);
        float* o = r.out.data();
        for (int x = 0; x < r.width; ++x, p += 4, o += 4) {
            const float lum = p[0] * kLumR + p[1] * kLumG + p[2] * kLumB;
            // The test is strict, so in an all-black picture, where both luminance and threshold
            // are 0, every pixel stays black.
            o[0] = o[1] = o[2] = lum > threshold ? 1.0f : 0.0f;
            o[3] = p[3];
        }
    });
    return runKernel(*k, w, h, in, photo->hasAlpha(), photo->colorSpace());
}

}  // namespace filters
