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

}  // namespace gfx::pixel::area
