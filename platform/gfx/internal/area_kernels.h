#pragma once
// Internal to platform/gfx: the fixed-point kernels of the area reduction, shared by the whole-
// bitmap reduction (pixel_area.cpp) and the streamed one of JPEG rows (jpeg_stream.cpp): 15-bit
// weights, values with 7 fractional bits between the pass down and the pass across, weights taken
// two at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VL_AREA_AVX2 1
#endif

namespace gfx::pixel::area {

inline constexpr int kWeightBits = 15;
inline constexpr std::int32_t kOne = 1 << kWeightBits;
inline constexpr int kFractionBits = 7;

// acc[i] (+)= a[i] * wa + b[i] * wb over one row of bytes.
inline void weightRows(std::int32_t* acc, const std::uint8_t* a, const std::uint8_t* b, std::int16_t wa,
                       std::int16_t wb, std::size_t n, bool first) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i w = _mm_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(wa) |
                                                      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(wb)) << 16)));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = _mm_unpacklo_epi8(va, vb), hi = _mm_unpackhi_epi8(va, vb);   // a0 b0 a1 b1 ...
        __m128i m[4] = {_mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w), _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w),
                        _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w), _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w)};
        auto* out = reinterpret_cast<__m128i*>(acc + i);
        for (int k = 0; k < 4; ++k) {
            if (!first) m[k] = _mm_add_epi32(m[k], _mm_loadu_si128(out + k));
            _mm_storeu_si128(out + k, m[k]);
        }
    }
#endif
    for (; i < n; ++i) {
        const std::int32_t v = a[i] * wa + b[i] * wb;
        acc[i] = first ? v : acc[i] + v;
    }
}

// The weighted sum of one result pixel's columns (4 channels), rounded to bytes.
inline void sumColumns(const std::int16_t* p, const std::int16_t* w, int count, std::uint8_t* out) {
    constexpr int kShift = kWeightBits + kFractionBits;
#if defined(__SSE2__)
    __m128i sum = _mm_set1_epi32(1 << (kShift - 1));
    for (int k = 0; k < count; k += 2, p += 8) {
        const __m128i p0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        const __m128i p1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4));
        const int pair = static_cast<int>(static_cast<std::uint16_t>(w[k]) |
                                          (static_cast<std::uint32_t>(static_cast<std::uint16_t>(w[k + 1])) << 16));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(p0, p1), _mm_set1_epi32(pair)));
    }
    sum = _mm_srli_epi32(sum, kShift);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, sum), sum);
    const int v = _mm_cvtsi128_si32(bytes);
    std::memcpy(out, &v, 4);
#else
    std::int32_t sum[4] = {1 << (kShift - 1), 1 << (kShift - 1), 1 << (kShift - 1), 1 << (kShift - 1)};
    for (int k = 0; k < count; ++k, p += 4)
        for (int c = 0; c < 4; ++c) sum[c] += w[k] * p[c];
    for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>(std::clamp(sum[c] >> kShift, 0, 255));
#endif
}

#if defined(VL_AREA_AVX2)
inline bool hasAVX2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// out[i] = (rows[0][i] * w[0] + rows[1][i] * w[1] + ... + rows[count - 1][i] * w[count - 1] + round)
// >> (kWeightBits - kFractionBits) over n bytes, `count` even: the pass down and the rounding to
// the values the pass across takes in one go, the sums kept in registers. The same numbers as
// weightRows over the pairs followed by that rounding.
__attribute__((target("avx2"))) inline void weightRowsToValuesAVX2(std::int16_t* out, const std::uint8_t* const* rows,
                                                                 const std::int16_t* w, int count, std::size_t n) {
    constexpr int kShift = kWeightBits - kFractionBits;
    const __m256i round = _mm256_set1_epi32(1 << (kShift - 1));
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i m0 = round, m1 = round, m2 = round, m3 = round;
        for (int k = 0; k < count; k += 2) {
            const __m256i pair = _mm256_set1_epi32(static_cast<int>(
                static_cast<std::uint16_t>(w[k]) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(w[k + 1])) << 16)));
            const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i));
            const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + i));
            // Within each 128-bit half: a0 b0 a1 b1 ... (bytes 0-7 of the half, then 8-15).
            const __m256i lo = _mm256_unpacklo_epi8(va, vb), hi = _mm256_unpackhi_epi8(va, vb);
            m0 = _mm256_add_epi32(m0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), pair));
            m1 = _mm256_add_epi32(m1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), pair));
            m2 = _mm256_add_epi32(m2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), pair));
            m3 = _mm256_add_epi32(m3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), pair));
        }
        // m0..m3 hold bytes 0-3, 4-7, 8-11, 12-15 of each half: packed, then the halves put in order.
        const __m256i p01 = _mm256_packs_epi32(_mm256_srli_epi32(m0, kShift), _mm256_srli_epi32(m1, kShift));
        const __m256i p23 = _mm256_packs_epi32(_mm256_srli_epi32(m2, kShift), _mm256_srli_epi32(m3, kShift));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute2x128_si256(p01, p23, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16), _mm256_permute2x128_si256(p01, p23, 0x31));
    }
    for (; i < n; ++i) {
        std::int32_t sum = 1 << (kShift - 1);
        for (int k = 0; k < count; ++k) sum += rows[k][i] * w[k];
        out[i] = static_cast<std::int16_t>(sum >> kShift);
    }
}

// The pass across for result pixels of at most four columns each: for pixel x, the 4-channel
// values of its four columns from p + first[x] * 4 weighted by wide[x] (its weights in pairs, as
// _mm256_madd_epi16 takes them: w0 w1 four times, then w2 w3 four times; zero past its columns),
// rounded to bytes into out + x * 4. The same numbers as sumColumns.
__attribute__((target("avx2"))) inline void sumFourColumnsAVX2(const std::int16_t* p, const int* first,
                                                             const std::int16_t* wide, int width, std::uint8_t* out) {
    constexpr int kShift = kWeightBits + kFractionBits;
    // Each half's two columns interleaved channel by channel: c0 of both, c1 of both, ...
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,   //
                                           0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m128i round = _mm_set1_epi32(1 << (kShift - 1));
    for (int x = 0; x < width; ++x) {
        const __m256i v = _mm256_shuffle_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + std::size_t(first[x]) * 4)), order);
        const __m256i s = _mm256_madd_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wide + std::size_t(x) * 16)));
        __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1)), round);
        sum = _mm_srli_epi32(sum, kShift);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, sum), sum);
        const int v4 = _mm_cvtsi128_si32(bytes);
        std::memcpy(out + std::size_t(x) * 4, &v4, 4);
    }
}
#endif

}  // namespace gfx::pixel::area
