#pragma once
// Internal to platform/gfx: the premultiplied-byte arithmetic, the banded parallel loop and the
// orientation copy that the bitmaps, codecs, drawing context, colour conversion and pixel
// operations share, so that each is written once. Only our own types here (no library headers).
//
// Pixels are 32-bit 0xAARRGGBB values (B, G, R, A bytes in memory), premultiplied by alpha.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gfx/image.h"

namespace gfx::pixel {

// 255 times the sRGB curve at i / 65535, rounded, for every 16-bit linear level i: the encoding
// table of the 8-bit conversions between the named RGB spaces. 65536 entries and 3 bytes of
// padding (0), since the vector path reads 4 bytes at each index.
const std::vector<std::uint8_t>& srgbLevelTable();

// x * a / 255 rounded to nearest, for x, a in 0..255 (exact: a product of bytes never lies halfway).
inline std::uint8_t mul255(unsigned x, unsigned a) {
    const unsigned t = x * a + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}
// Un-premultiplies one channel: c * 255 / a rounded, capped at 255 (a > 0).
inline std::uint8_t unpremul(unsigned c, unsigned a) {
    const unsigned v = (c * 255 + a / 2) / a;
    return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}
// Rec. 709 luminance of stored B, G, R bytes.
inline std::uint8_t luma(unsigned b, unsigned g, unsigned r) {
    return static_cast<std::uint8_t>((54 * r + 183 * g + 19 * b + 128) >> 8);
}
// A component from 0..1 as a byte, rounded; below 0 or not a number gives 0, above 1 gives 255.
inline std::uint8_t unitByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(v * 255.0 + 0.5);
}

// A straight colour as a premultiplied pixel; with `opaque`, alpha is taken as 255.
inline std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a, bool opaque = false) {
    if (opaque) return 0xff000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
    return (std::uint32_t{a} << 24) | (std::uint32_t{mul255(r, a)} << 16) | (std::uint32_t{mul255(g, a)} << 8) |
           mul255(b, a);
}
inline std::uint32_t pack(RGBA8 p, bool opaque = false) { return pack(p.r, p.g, p.b, p.a, opaque); }
// A premultiplied pixel as a straight colour; fully transparent gives (0, 0, 0, 0).
inline RGBA8 unpack(std::uint32_t v) {
    const unsigned a = v >> 24;
    if (a == 0) return {0, 0, 0, 0};
    const unsigned r = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff;
    if (a == 255) return {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255};
    return {unpremul(r, a), unpremul(g, a), unpremul(b, a), std::uint8_t(a)};
}
// Every channel (alpha too) of a premultiplied pixel times k / 255: the pixel at coverage k.
inline std::uint32_t scale(std::uint32_t v, unsigned k) {
    return (std::uint32_t{mul255(v >> 24, k)} << 24) | (std::uint32_t{mul255((v >> 16) & 255, k)} << 16) |
           (std::uint32_t{mul255((v >> 8) & 255, k)} << 8) | mul255(v & 255, k);
}
// (from * (255 - k) + to * k) / 255 on every channel, rounded: `to` over `from` at coverage k.
inline std::uint32_t lerp(std::uint32_t from, std::uint32_t to, unsigned k) {
    std::uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        const unsigned f = (from >> sh) & 255u, t = (to >> sh) & 255u;
        out |= ((f * (255u - k) + t * k + 127u) / 255u) << sh;
    }
    return out;
}

// Premultiplies 4-byte pixels whose fourth byte is alpha, in place.
void premultiplyBGRA(std::uint8_t* pixels, std::size_t count);
// Un-premultiplies 4-byte pixels into `out` (which may be `in`).
void unpremultiplyBGRA(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

// Runs body(y0, y1) over the rows [0, rows) in bands, on the pool's threads when rows x rowPixels
// is large enough to pay for it (and the pixel thread count allows), else on the calling thread.
// Bands never overlap.
void forBands(int rows, std::int64_t rowPixels, const std::function<void(int y0, int y1)>& body);

// The stored bitmap `src` of an image with orientation `o`, redrawn upright: an exact pixel
// permutation keeping alpha layout and colour space (a plain copy for Up). nullptr when the new
// bitmap cannot be allocated.
BitmapPtr uprightCopy(const Bitmap& src, Orientation o);

}  // namespace gfx::pixel
