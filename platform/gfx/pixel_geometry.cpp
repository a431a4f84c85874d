// Quarter turns, flips, orientation, free rotation and stretching with end caps.

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/internal/pixel_internal.h"
#include "platform/gfx/pixel_ops.h"

namespace gfx {

using pixel::constMat;
using pixel::mat;

namespace {

// Exact pixel permutations of a bitmap. Transpose swaps x and y (the main diagonal stays);
// Transverse mirrors across the other diagonal.
enum class Permutation { MirrorH, MirrorV, Half, QuarterCW, QuarterCCW, Transpose, Transverse };

// The turns read the source by columns. Result pixel (x, y) of rows [y0, y1) is source pixel
// origin + y * rowStep + x * colStep (indices in pixels of the source); walking 64 x 64 tiles keeps
// the source lines a tile reads in cache, in one pass.
void turnRows(const std::uint32_t* src, std::ptrdiff_t origin, std::ptrdiff_t rowStep, std::ptrdiff_t colStep,
              Bitmap& dst, int y0, int y1) {
    constexpr int kTile = 64;
    const int w = dst.width();
    for (int ty = y0; ty < y1; ty += kTile) {
        const int yEnd = std::min(y1, ty + kTile);
        for (int tx = 0; tx < w; tx += kTile) {
            const int xEnd = std::min(w, tx + kTile);
            for (int y = ty; y < yEnd; ++y) {
                std::uint32_t* d = dst.row(y);
                std::ptrdiff_t i = origin + y * rowStep + tx * colStep;
                for (int x = tx; x < xEnd; ++x, i += colStep) d[x] = src[i];
            }
        }
    }
}

BitmapPtr permute(const Bitmap& src, Permutation p) {
    return pixel::guarded("turn", [&]() -> BitmapPtr {
        const bool swap = p == Permutation::QuarterCW || p == Permutation::QuarterCCW || p == Permutation::Transpose ||
                          p == Permutation::Transverse;
        BitmapPtr dst = Bitmap::createUninitialized(swap ? src.height() : src.width(), swap ? src.width() : src.height(),
                                                    src.alphaInfo(), src.colorSpace());
        if (!dst) return nullptr;
        const cv::Mat s = constMat(src);
        cv::Mat d = mat(*dst);
        const std::ptrdiff_t w = src.width(), h = src.height();
        const std::uint32_t* px = src.row(0);
        // Each band of result rows comes from one band of source rows (flips) or columns (turns).
        pixel::forBands(d.rows, d.cols, [&](int y0, int y1) {
            cv::Mat band = d.rowRange(y0, y1);
            switch (p) {
                case Permutation::MirrorH: cv::flip(s.rowRange(y0, y1), band, 1); break;
                case Permutation::MirrorV: cv::flip(s.rowRange(int(h) - y1, int(h) - y0), band, 0); break;
                case Permutation::Half: cv::flip(s.rowRange(int(h) - y1, int(h) - y0), band, -1); break;
                // Result (x, y) is source (y, h - 1 - x), (w - 1 - y, x), (y, x), (w - 1 - y, h - 1 - x).
                case Permutation::QuarterCW: turnRows(px, (h - 1) * w, 1, -w, *dst, y0, y1); break;
                case Permutation::QuarterCCW: turnRows(px, w - 1, -1, w, *dst, y0, y1); break;
                case Permutation::Transpose: turnRows(px, 0, 1, w, *dst, y0, y1); break;
                case Permutation::Transverse: turnRows(px, (h - 1) * w + w - 1, -1, -w, *dst, y0, y1); break;
            }
        });
        return dst;
    });
}

}  // namespace

namespace pixel {

BitmapPtr uprightCopy(const Bitmap& src, Orientation o) {
    switch (o) {
        case Orientation::Up: return src.copy();
        case Orientation::UpMirrored: return permute(src, Permutation::MirrorH);
        case Orientation::Down: return permute(src, Permutation::Half);
        case Orientation::DownMirrored: return permute(src, Permutation::MirrorV);
        case Orientation::LeftMirrored: return permute(src, Permutation::Transpose);
        case Orientation::Right: return permute(src, Permutation::QuarterCW);
        case Orientation::RightMirrored: return permute(src, Permutation::Transverse);
        case Orientation::Left: return permute(src, Permutation::QuarterCCW);
    }
    return src.copy();
}

}  // namespace pixel

BitmapPtr rotateQuarterCCW(const Bitmap& src) { return permute(src, Permutation::QuarterCCW); }
BitmapPtr rotateQuarterCW(const Bitmap& src) { return permute(src, Permutation::QuarterCW); }
BitmapPtr rotateHalf(const Bitmap& src) { return permute(src, Permutation::Half); }
BitmapPtr mirrorHorizontal(const Bitmap& src) { return permute(src, Permutation::MirrorH); }
BitmapPtr mirrorVertical(const Bitmap& src) { return permute(src, Permutation::MirrorV); }

BitmapPtr rotate(const Bitmap& src, double radians, int targetWidth, int targetHeight, bool hasAlpha) {
    return pixel::guarded("rotate", [&]() -> BitmapPtr {
        if (!std::isfinite(radians)) return nullptr;
        const AlphaInfo layout = hasAlpha ? AlphaInfo::PremultipliedFirst : AlphaInfo::NoneSkipFirst;
        // warpAffine writes every pixel (transparent outside the picture).
        BitmapPtr dst = Bitmap::createUninitialized(targetWidth, targetHeight, layout, src.colorSpace());
        if (!dst) return nullptr;
        // Source pixel centres to target pixel centres (pixel (i, j) has its centre at (i, j) here).
        // Counter-clockwise as seen with y pointing down: (x, y) -> (x cos + y sin, -x sin + y cos).
        const double c = std::cos(radians), s = std::sin(radians);
        const double sx = (src.width() - 1) / 2.0, sy = (src.height() - 1) / 2.0;
        const double tx = (targetWidth - 1) / 2.0, ty = (targetHeight - 1) / 2.0;
        cv::Matx23d m(c, s, tx - (c * sx + s * sy), -s, c, ty - (-s * sx + c * sy));
        cv::Mat d = mat(*dst);
        cv::warpAffine(constMat(src), d, m, d.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 0));
        if (!hasAlpha) pixel::fixPremultiplied(d, false);   // drawn over black
        return dst;
    });
}

BitmapPtr rotateOnDiagonalSquare(const Bitmap& src, double radians) {
    const double diagonal = std::hypot(double(src.width()), double(src.height()));
    const int side = static_cast<int>(std::ceil(diagonal - 1e-9));
    return rotate(src, -radians, side, side, true);
}

// --- Stretch with end caps ----------------------------------------------------------------------

namespace {

// Draws the piece (sx, sy, w, h) of `src` at (dx, dy) in `dst`, clipped to both. `over` composites
// (source over) where pieces overlap; otherwise the piece is copied onto transparent pixels.
void blit(const Bitmap& src, int sx, int sy, int w, int h, Bitmap& dst, int dx, int dy, bool over) {
    const int ox = dx - sx, oy = dy - sy;   // target = source + offset
    cv::Rect from(sx, sy, w, h);
    from &= cv::Rect(0, 0, src.width(), src.height());
    from &= cv::Rect(-ox, -oy, dst.width(), dst.height());
    if (from.empty()) return;
    const cv::Rect to(from.x + ox, from.y + oy, from.width, from.height);
    for (int row = 0; row < to.height; ++row) {
        const std::uint8_t* s = reinterpret_cast<const std::uint8_t*>(src.row(from.y + row)) + from.x * 4;
        std::uint8_t* d = reinterpret_cast<std::uint8_t*>(dst.row(to.y + row)) + to.x * 4;
        if (!over) {
            std::memcpy(d, s, static_cast<std::size_t>(to.width) * 4);
            continue;
        }
        for (int x = 0; x < to.width; ++x, s += 4, d += 4) {
            const unsigned inv = 255 - s[3];
            for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>(s[c] + pixel::mul255(d[c], inv));
        }
    }
}

}  // namespace

BitmapPtr stretchVertical(const Bitmap& src, int topCap, int bottomCap, int targetWidth, int targetHeight) {
    const int w = src.width(), h = src.height();
    if (topCap < 0 || bottomCap < 0) return nullptr;
    if (static_cast<long long>(topCap) + bottomCap >= h) return nullptr;   // no middle piece
    const int m = h - topCap - bottomCap;
    BitmapPtr dst = Bitmap::create(targetWidth, targetHeight, AlphaInfo::PremultipliedFirst, src.colorSpace());
    if (!dst) return nullptr;
    const int avail = targetHeight - topCap - bottomCap;
    const int count = avail > 0 ? avail / m : 0;
    const int u = avail > 0 ? avail - count * m : 0;
    blit(src, 0, 0, w, topCap, *dst, 0, 0, false);
    if (u > 0) blit(src, 0, topCap, w, u, *dst, 0, topCap, false);
    for (int i = 0; i < count; ++i) blit(src, 0, topCap, w, m, *dst, 0, topCap + u + i * m, false);
    // A target shorter than the two caps: the bottom cap is drawn over the top one.
    blit(src, 0, h - bottomCap, w, bottomCap, *dst, 0, targetHeight - bottomCap, avail < 0);
    return dst;
}

BitmapPtr stretchHorizontal(const Bitmap& src, int leftCap, int rightCap, int targetWidth, int targetHeight) {
    const int w = src.width(), h = src.height();
    if (leftCap < 0 || rightCap < 0) return nullptr;
    if (static_cast<long long>(leftCap) + rightCap >= w) return nullptr;
    const int m = w - leftCap - rightCap;
    BitmapPtr dst = Bitmap::create(targetWidth, targetHeight, AlphaInfo::PremultipliedFirst, src.colorSpace());
    if (!dst) return nullptr;
    const int avail = targetWidth - leftCap - rightCap;
    const int count = avail > 0 ? avail / m : 0;
    const int u = avail > 0 ? avail - count * m : 0;
    const int y = targetHeight - h;   // against the bottom edge
    blit(src, 0, 0, leftCap, h, *dst, 0, y, false);
    for (int i = 0; i < count; ++i) blit(src, leftCap, 0, m, h, *dst, leftCap + i * m, y, false);
    if (u > 0) blit(src, leftCap, 0, u, h, *dst, leftCap + count * m, y, false);
    blit(src, w - rightCap, 0, rightCap, h, *dst, targetWidth - rightCap, y, avail < 0);
    return dst;
}

}  // namespace gfx
