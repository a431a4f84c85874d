#include "platform/gfx/pixel_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "platform/gfx/context.h"
#include "platform/gfx/image_tint.h"

namespace gfx {
namespace {

// Premultiplied stored bytes of one pixel: B, G, R, A.
std::array<int, 4> raw(const Bitmap& b, int x, int y) {
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(b.row(y)) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

BitmapPtr solid(int w, int h, RGBA8 c, AlphaInfo layout = AlphaInfo::PremultipliedFirst) {
    BitmapPtr b = Bitmap::create(w, h, layout);
    b->fill(c);
    return b;
}

// Random valid premultiplied pixels (colour <= alpha).
BitmapPtr noise(int w, int h, unsigned seed, bool alpha = true) {
    BitmapPtr b = Bitmap::create(w, h, alpha ? AlphaInfo::PremultipliedFirst : AlphaInfo::NoneSkipFirst);
    std::mt19937 rng(seed);
    std::uint8_t* p = b->data();
    for (std::size_t i = 0; i < b->byteCount(); i += 4) {
        const unsigned a = alpha ? rng() % 256 : 255;
        for (int c = 0; c < 3; ++c) p[i + c] = static_cast<std::uint8_t>(a ? rng() % (a + 1) : 0);
        p[i + 3] = static_cast<std::uint8_t>(a);
    }
    return b;
}

bool sameBytes(const ConstBitmapPtr& a, const ConstBitmapPtr& b) {
    return a && b && a->width() == b->width() && a->height() == b->height() &&
           std::memcmp(a->data(), b->data(), a->byteCount()) == 0;
}

bool premultipliedValid(const Bitmap& b) {
    for (std::size_t i = 0; i < b.byteCount(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (b.data()[i + c] > b.data()[i + 3]) return false;
    return true;
}

void expectNear(RGBA8 got, RGBA8 want, int tol, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, tol) << where;
    EXPECT_NEAR(got.g, want.g, tol) << where;
    EXPECT_NEAR(got.b, want.b, tol) << where;
    EXPECT_NEAR(got.a, want.a, tol) << where;
}

constexpr RGBA8 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};

// --- Resize -------------------------------------------------------------------------------------

TEST(PixelResize, ReductionKeepsColoursAndAveragesAtTheBoundary) {
    // 30 x 6: columns 0..15 red, 16..29 blue; a third of the size puts the boundary inside output
    // column 5, which covers source columns 15 (red), 16 and 17 (blue).
    BitmapPtr src = solid(30, 6, kBlue);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 16; ++x) src->setPixel(x, y, kRed);
    BitmapPtr out = resize(*src, 10, 2, ResizeFilter::AreaCubic);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->alphaInfo(), AlphaInfo::PremultipliedFirst);
    EXPECT_TRUE(out->colorSpace()->isSame(*src->colorSpace()));
    for (int x : {0, 4}) EXPECT_EQ(out->pixelAt(x, 1), kRed) << x;
    for (int x : {6, 9}) EXPECT_EQ(out->pixelAt(x, 1), kBlue) << x;
    expectNear(out->pixelAt(5, 0), RGBA8{85, 0, 170, 255}, 1, "boundary");

    // Half transparent, half opaque red: averaging premultiplied bytes gives a lighter edge of the
    // same red, never a dark fringe.
    BitmapPtr cut = solid(30, 6, kClear);
    for (int y = 0; y < 6; ++y)
        for (int x = 15; x < 30; ++x) cut->setPixel(x, y, kRed);
    BitmapPtr edge = resize(*cut, 10, 2);
    const RGBA8 e = edge->pixelAt(5, 0);   // covers columns 15..17: all red
    EXPECT_EQ(e, kRed);
    BitmapPtr half = resize(*cut, 3, 1);   // column 1 covers 10..19: half red
    expectNear(half->pixelAt(1, 0), RGBA8{255, 0, 0, 128}, 1, "half covered");
}

TEST(PixelResize, EnlargementKeepsColoursAndAPremultipliedResult) {
    // Lanczos rings at a hard edge; colours far from it stay exact and no channel exceeds alpha.
    BitmapPtr src = solid(20, 4, kClear);
    for (int y = 0; y < 4; ++y)
        for (int x = 10; x < 20; ++x) src->setPixel(x, y, RGBA8{255, 255, 255, 255});
    for (ResizeFilter f : {ResizeFilter::AreaLanczos, ResizeFilter::Cubic, ResizeFilter::Lanczos}) {
        BitmapPtr big = resize(*src, 80, 16, f);
        ASSERT_TRUE(big);
        EXPECT_TRUE(premultipliedValid(*big)) << int(f);
        EXPECT_EQ(big->pixelAt(6, 8), kClear) << int(f);
        EXPECT_EQ(big->pixelAt(70, 8), (RGBA8{255, 255, 255, 255})) << int(f);
        const RGBA8 mid = big->pixelAt(40, 8);
        EXPECT_GT(mid.a, 40) << int(f);
        EXPECT_LT(mid.a, 215) << int(f);
    }
    // One side shrinks and the other grows.
    BitmapPtr mixed = resize(*src, 10, 12);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->pixelAt(1, 6), kClear);
    EXPECT_EQ(mixed->pixelAt(8, 6), (RGBA8{255, 255, 255, 255}));
}

TEST(PixelResize, RefusesEmptyAndOversizedTargets) {
    BitmapPtr src = solid(8, 8, kRed);
    struct Case { int w, h; } cases[] = {{0, 4}, {4, 0}, {-1, 4}, {4, -5}, {100000, 100000}};
    for (const Case& c : cases) EXPECT_EQ(resize(*src, c.w, c.h), nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(resizeImage(Image::make(src), Size{0, 3}, 1), nullptr);
    EXPECT_EQ(resizeImage(Image::make(src), Size{3, 3}, 0), nullptr);
    EXPECT_EQ(scaleImageToSize(Image::make(src), Size{0, 10}), nullptr);
    EXPECT_EQ(scaleImageToSize(nullptr, Size{10, 10}), nullptr);
}

TEST(PixelResize, QualitiesMapToFilters) {
    EXPECT_EQ(resizeFilterFor(InterpolationQuality::None), ResizeFilter::Nearest);
    EXPECT_EQ(resizeFilterFor(InterpolationQuality::Low), ResizeFilter::Linear);
    EXPECT_EQ(resizeFilterFor(InterpolationQuality::Medium), ResizeFilter::AreaCubic);
    EXPECT_EQ(resizeFilterFor(InterpolationQuality::Default), ResizeFilter::AreaCubic);
    EXPECT_EQ(resizeFilterFor(InterpolationQuality::High), ResizeFilter::AreaLanczos);
}

TEST(PixelResize, ResizedImageIsUprightAtItsScale) {
    // A 6 x 4 stored bitmap with distinct pixels, shown sideways: resizing to its own upright size
    // must reproduce exactly what the image shows.
    BitmapPtr stored = Bitmap::create(6, 4, AlphaInfo::Last);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) stored->setPixel(x, y, RGBA8{std::uint8_t(x * 40), std::uint8_t(y * 60), 9, 255});
    for (Orientation o : {Orientation::Right, Orientation::Left, Orientation::DownMirrored}) {
        ImagePtr img = Image::make(stored, 1, o);
        const Size up = img->pixelSize();
        ImagePtr out = resizeImage(img, Size{up.width / 2, up.height / 2}, 2);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->orientation(), Orientation::Up);
        EXPECT_EQ(out->scale(), 2);
        EXPECT_EQ(out->bitmap()->alphaInfo(), AlphaInfo::PremultipliedFirst);
        ASSERT_EQ(out->bitmapWidth(), up.width);
        ASSERT_EQ(out->bitmapHeight(), up.height);
        for (int y = 0; y < up.height; ++y)
            for (int x = 0; x < up.width; ++x)
                ASSERT_EQ(out->bitmap()->pixelAt(x, y), img->pixelAt(x, y)) << int(o) << " " << x << "," << y;
    }
}

TEST(PixelResize, ScaleImageToSizeFillsOrFitsCentred) {
    // A 100 x 100 px picture at scale 2 in four horizontal bands of 25 rows.
    const RGBA8 bands[4] = {{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}, {200, 200, 0, 255}};
    BitmapPtr src = Bitmap::create(100, 100, AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) src->setPixel(x, y, bands[y / 25]);
    // The same picture stored turned a quarter (orientation Right shows the counter-clockwise turn
    // upright again): the visible part must be found in stored coordinates.
    ImagePtr sideways = Image::make(rotateQuarterCCW(*src), 2, Orientation::Right);
    for (int y = 0; y < 100; y += 9)
        for (int x = 0; x < 100; x += 9) ASSERT_EQ(sideways->pixelAt(x, y), src->pixelAt(x, y)) << x << "," << y;

    for (const ImagePtr& img : {Image::make(src, 2), sideways}) {
        // Aspect fill into 100 x 50 pt: drawn 100 x 100 pt at y = -25 pt, so bands 1 and 2 show.
        ImagePtr fill = scaleImageToSize(img, Size{100, 50});
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->scale(), 2);
        EXPECT_EQ(fill->size(), (Size{100, 50}));
        EXPECT_EQ(fill->orientation(), Orientation::Up);
        EXPECT_TRUE(fill->hasAlpha());
        EXPECT_EQ(fill->bitmap()->pixelAt(100, 10), bands[1]);
        EXPECT_EQ(fill->bitmap()->pixelAt(100, 90), bands[2]);
        EXPECT_EQ(fill->bitmap()->pixelAt(0, 0), bands[1]);
        EXPECT_EQ(fill->bitmap()->pixelAt(199, 99), bands[2]);

        // Aspect fit: drawn 50 x 50 pt at x = 25 pt, transparent bars either side.
        ImagePtr fit = scaleImageToSize(img, Size{100, 50}, ContentMode::AspectFit);
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->bitmap()->pixelAt(20, 50), kClear);
        EXPECT_EQ(fit->bitmap()->pixelAt(180, 50), kClear);
        EXPECT_EQ(fit->bitmap()->pixelAt(100, 5), bands[0]);
        EXPECT_EQ(fit->bitmap()->pixelAt(100, 95), bands[3]);
        EXPECT_EQ(fit->bitmap()->pixelAt(51, 50).a, 255);
        EXPECT_EQ(fit->bitmap()->pixelAt(148, 50).a, 255);
    }
}

// --- Box blur -----------------------------------------------------------------------------------

TEST(PixelBoxBlur, KernelFromRadius) {
    struct Case { double radius; int kernel; } cases[] = {
        {-1, 21}, {0, 1}, {0.01, 1}, {0.3, 13}, {0.5, 21}, {1, 41}, {1.5, 21}, {30, 21}, {std::nan(""), 21},
    };
    for (const Case& c : cases) EXPECT_EQ(boxBlurKernelForRadius(c.radius), c.kernel) << c.radius;
}

TEST(PixelBoxBlur, SinglePixelSpreadsToAFlatSquareWithReplicatedEdges) {
    // One pass of a 3 x 3 box: a white pixel becomes a flat 3 x 3 square of 255 / 9 = 28.3 -> 28.
    BitmapPtr src = solid(9, 9, RGBA8{0, 0, 0, 255});
    src->setPixel(4, 4, RGBA8{255, 255, 255, 255});
    BitmapPtr out = boxBlur(*src, 3);
    ASSERT_TRUE(out);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const int want = (std::abs(x - 4) <= 1 && std::abs(y - 4) <= 1) ? 28 : 0;
            ASSERT_EQ(raw(*out, x, y), (std::array<int, 4>{want, want, want, 255})) << x << "," << y;
        }
    // At the corner the replicated border counts the pixel 4, 2 or 1 times:
    // 4 * 255 / 9 = 113.3 -> 113, 2 * 255 / 9 = 56.7 -> 57 (rounded, not truncated), 28.
    BitmapPtr corner = solid(9, 9, RGBA8{0, 0, 0, 255});
    corner->setPixel(0, 0, RGBA8{255, 255, 255, 255});
    BitmapPtr c = boxBlur(*corner, 3);
    EXPECT_EQ(raw(*c, 0, 0)[0], 113);
    EXPECT_EQ(raw(*c, 1, 0)[0], 57);
    EXPECT_EQ(raw(*c, 0, 1)[0], 57);
    EXPECT_EQ(raw(*c, 1, 1)[0], 28);
    EXPECT_EQ(raw(*c, 2, 0)[0], 0);
    // Kernel 1 (radius 0) is an unblurred copy; an even size is made odd.
    EXPECT_TRUE(sameBytes(boxBlur(*src, 1), src));
    EXPECT_TRUE(sameBytes(boxBlur(*src, 2), out));
}

TEST(PixelBoxBlur, MatchesADirectSumEverywhere) {
    // Each channel is the rounded mean of the k x k window with clamped coordinates, including
    // kernels wider than the picture.
    BitmapPtr src = noise(23, 17, 7);
    for (int k : {3, 7, 41}) {
        BitmapPtr out = boxBlur(*src, k);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->alphaInfo(), src->alphaInfo());
        const int r = k / 2;
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x) {
                std::array<int, 4> sum{};
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        const auto p = raw(*src, std::clamp(x + dx, 0, 22), std::clamp(y + dy, 0, 16));
                        for (int c = 0; c < 4; ++c) sum[c] += p[c];
                    }
                std::array<int, 4> want;
                for (int c = 0; c < 4; ++c) want[c] = static_cast<int>(std::floor(double(sum[c]) / (k * k) + 0.5));
                ASSERT_EQ(raw(*out, x, y), want) << "k " << k << " at " << x << "," << y;
            }
    }
}

// --- Gaussian blur ------------------------------------------------------------------------------

double phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

double totalAlpha(const Bitmap& b) {
    double t = 0;
    for (std::size_t i = 3; i < b.byteCount(); i += 4) t += b.data()[i];
    return t;
}

TEST(PixelGaussianBlur, KeepsTotalAlphaAndHasTheRightWidth) {
    for (double sigma : {4.0, 24.0}) {   // exact, and blurred at a reduced size
        // A blob well inside a transparent picture: blurring moves alpha but keeps its total.
        BitmapPtr blob = solid(400, 400, kClear);
        for (int y = 150; y < 250; ++y)
            for (int x = 150; x < 250; ++x) blob->setPixel(x, y, RGBA8{255, 255, 255, 255});
        BitmapPtr b = gaussianBlur(*blob, sigma, BlurEdges::Transparent);
        ASSERT_TRUE(b);
        EXPECT_NEAR(totalAlpha(*b) / totalAlpha(*blob), 1.0, 0.01) << sigma;
        EXPECT_TRUE(premultipliedValid(*b));

        // A black-to-white step at x = 200: pixel 200 + d has its centre d + 0.5 past the edge, where
        // the level is Phi((d + 0.5) / sigma) of white.
        BitmapPtr step = solid(400, 8, RGBA8{0, 0, 0, 255}, AlphaInfo::NoneSkipFirst);
        for (int y = 0; y < 8; ++y)
            for (int x = 200; x < 400; ++x) step->setPixel(x, y, RGBA8{255, 255, 255, 255});
        BitmapPtr s = gaussianBlur(*step, sigma);
        for (int d : {0, static_cast<int>(sigma), static_cast<int>(2 * sigma)}) {
            const double level = 255 * phi((d + 0.5) / sigma);
            EXPECT_NEAR(s->pixelAt(200 + d, 4).r, level, 3) << sigma << " at +" << d;
            EXPECT_NEAR(s->pixelAt(199 - d, 4).r, 255 - level, 3) << sigma << " at -" << d;
        }
        EXPECT_EQ(s->pixelAt(10, 4).r, 0);
        EXPECT_EQ(s->pixelAt(390, 4).r, 255);
    }
}

TEST(PixelGaussianBlur, SmallPicturesGetTheSameBytesAsLargeOnes) {
    // Small pictures are blurred by their own loop, large ones by OpenCV's. A small picture set in
    // the middle of a large one, surrounded by its own edge pixels repeated (or by clear pixels for
    // clear edges), must come out as the middle of the large one's blur.
    std::mt19937 rng(17);
    struct Case {
        int w, h;
        double sigma;
        BlurEdges edges;
    } cases[] = {
        {1, 1, 10, BlurEdges::Extend},        {3, 7, 5, BlurEdges::Extend},
        {37, 23, 9.987, BlurEdges::Extend},   {150, 150, 10, BlurEdges::Extend},
        {61, 90, 16, BlurEdges::Transparent}, {150, 150, 3, BlurEdges::Transparent},
        {20, 200, 12.5, BlurEdges::Extend},
    };
    for (const Case& c : cases) {
        const bool clear = c.edges == BlurEdges::Transparent;
        BitmapPtr small = Bitmap::create(c.w, c.h, clear ? AlphaInfo::PremultipliedFirst : AlphaInfo::NoneSkipFirst);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const std::uint8_t a = clear ? std::uint8_t(rng()) : 255;
                small->setPixel(x, y, RGBA8{std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()), a});
            }
        const int m = 300;   // the margin: more than a 16 px blur reaches, and over 512 x 512 pixels
        BitmapPtr large = Bitmap::create(c.w + 2 * m, c.h + 2 * m, small->alphaInfo());
        for (int y = 0; y < large->height(); ++y)
            for (int x = 0; x < large->width(); ++x) {
                const int sx = x - m, sy = y - m;
                const bool inside = sx >= 0 && sx < c.w && sy >= 0 && sy < c.h;
                if (clear && !inside) continue;
                large->row(y)[x] = small->row(std::clamp(sy, 0, c.h - 1))[std::clamp(sx, 0, c.w - 1)];
            }
        BitmapPtr a = gaussianBlur(*small, c.sigma, c.edges), b = gaussianBlur(*large, c.sigma, c.edges);
        ASSERT_TRUE(a && b);
        int differing = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) differing += a->row(y)[x] != b->row(y + m)[x + m];
        EXPECT_EQ(differing, 0) << c.w << " x " << c.h << " sigma " << c.sigma;
    }
}

TEST(PixelGaussianBlur, EdgesExtendOrFadeOut) {
    BitmapPtr flat = solid(60, 40, RGBA8{10, 120, 250, 255});
    BitmapPtr extended = gaussianBlur(*flat, 4);
    EXPECT_TRUE(sameBytes(extended, flat));
    BitmapPtr faded = gaussianBlur(*flat, 4, BlurEdges::Transparent);
    // The corner pixel's centre is half a pixel from both edges: Phi(0.5 / 4)^2 of the kernel lies
    // inside; along an edge Phi(0.5 / 4).
    EXPECT_NEAR(faded->pixelAt(0, 0).a, 255 * phi(0.125) * phi(0.125), 2);
    EXPECT_NEAR(faded->pixelAt(30, 0).a, 255 * phi(0.125), 2);
    EXPECT_EQ(faded->pixelAt(30, 20).a, 255);
    expectNear(faded->pixelAt(0, 0), RGBA8{10, 120, 250, faded->pixelAt(0, 0).a}, 3, "colour kept");
    EXPECT_TRUE(sameBytes(gaussianBlur(*flat, 0), flat));
}

// --- Colour conversion --------------------------------------------------------------------------

TEST(PixelConvert, ConvertsUnpremultipliedPixelsAndKeepsAlpha) {
    BitmapPtr src = Bitmap::create(4, 2, AlphaInfo::PremultipliedFirst, ColorSpace::sRGB());
    src->fill(RGBA8{255, 0, 0, 255});
    src->setPixel(1, 0, RGBA8{255, 0, 0, 128});
    src->setPixel(2, 0, kClear);
    BitmapPtr p3 = convertBitmap(*src, ColorSpace::displayP3());
    ASSERT_TRUE(p3);
    EXPECT_TRUE(p3->colorSpace()->isSame(*ColorSpace::displayP3()));
    const RGBA8 want = Color::srgb255(255, 0, 0).toP3Bytes();
    EXPECT_NE(want, kRed);   // sRGB red is inside P3, away from its corner
    expectNear(p3->pixelAt(0, 0), want, 1, "opaque");
    expectNear(p3->pixelAt(1, 0), RGBA8{want.r, want.g, want.b, 128}, 3, "translucent");
    EXPECT_EQ(p3->pixelAt(2, 0), kClear);
    // The same space is a plain copy.
    EXPECT_TRUE(sameBytes(convertBitmap(*src, ColorSpace::sRGB()), src));
    EXPECT_EQ(convertBitmap(*src, nullptr), nullptr);
}

// --- Masks and tint -----------------------------------------------------------------------------

TEST(PixelMask, AlphaOrLuminanceMultipliesThePicture) {
    BitmapPtr src = solid(4, 2, RGBA8{200, 100, 50, 255}, AlphaInfo::NoneSkipFirst);
    BitmapPtr alphaMask = solid(4, 2, kClear);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) alphaMask->setPixel(x, y, RGBA8{0, 0, 0, 255});
    BitmapPtr grey = solid(1, 1, RGBA8{128, 128, 128, 255}, AlphaInfo::NoneSkipFirst);
    struct Case {
        const Bitmap* mask;
        MaskSource source;
        int leftAlpha, rightAlpha;
    } cases[] = {
        {alphaMask.get(), MaskSource::Automatic, 255, 0},
        {alphaMask.get(), MaskSource::Luminance, 0, 0},   // black drawn: dark everywhere
        {grey.get(), MaskSource::Automatic, 128, 128},     // stretched over the whole bitmap
        {grey.get(), MaskSource::Alpha, 255, 255},
    };
    for (const Case& c : cases) {
        BitmapPtr out = applyMask(*src, *c.mask, c.source);
        ASSERT_TRUE(out);
        EXPECT_TRUE(out->hasAlpha());
        EXPECT_EQ(out->pixelAt(0, 1).a, c.leftAlpha) << int(c.source);
        EXPECT_EQ(out->pixelAt(3, 1).a, c.rightAlpha) << int(c.source);
        if (c.leftAlpha > 0)
            expectNear(out->pixelAt(0, 1), RGBA8{200, 100, 50, std::uint8_t(c.leftAlpha)}, 2, "colour");
    }
}

TEST(PixelMask, MaskToAlphaAndGrayscale) {
    BitmapPtr src = Bitmap::create(3, 1, AlphaInfo::NoneSkipFirst);
    src->setPixel(0, 0, RGBA8{255, 255, 255, 255});
    src->setPixel(1, 0, RGBA8{0, 0, 0, 255});
    src->setPixel(2, 0, RGBA8{255, 0, 0, 255});
    BitmapPtr m = maskToAlpha(*src);
    EXPECT_EQ(m->pixelAt(0, 0), (RGBA8{255, 255, 255, 255}));
    EXPECT_EQ(m->pixelAt(1, 0).a, 0);
    EXPECT_EQ(m->pixelAt(2, 0), (RGBA8{255, 255, 255, 54}));
    BitmapPtr g = grayscale(*src);
    EXPECT_EQ(g->alphaInfo(), AlphaInfo::NoneSkipFirst);
    EXPECT_EQ(g->pixelAt(2, 0), (RGBA8{54, 54, 54, 255}));
    EXPECT_EQ(g->pixelAt(0, 0), (RGBA8{255, 255, 255, 255}));
}

TEST(PixelTint, FillsTheColourAndKeepsAlpha) {
    BitmapPtr icon = solid(4, 1, kClear);
    const std::uint8_t alphas[4] = {0, 64, 200, 255};
    for (int x = 0; x < 4; ++x) icon->setPixel(x, 0, RGBA8{30, 30, 30, alphas[x]});
    const Color accent = Color::p3(4, 178, 106);
    BitmapPtr t = tint(*icon, accent);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->pixelAt(0, 0), kClear);
    EXPECT_EQ(t->pixelAt(3, 0), (RGBA8{4, 178, 106, 255}));   // a P3 colour lands as exactly its bytes
    for (int x = 1; x < 3; ++x) {
        EXPECT_EQ(t->pixelAt(x, 0).a, alphas[x]);
        expectNear(t->pixelAt(x, 0), RGBA8{4, 178, 106, alphas[x]}, 3, "x=" + std::to_string(x));
    }
    BitmapPtr halfTint = tint(*icon, accent.withAlpha(0.5));
    EXPECT_EQ(halfTint->pixelAt(3, 0).a, 128);
    // An opaque picture becomes a solid fill.
    BitmapPtr full = tint(*solid(2, 2, kBlue, AlphaInfo::NoneSkipFirst), accent);
    EXPECT_EQ(full->pixelAt(1, 1), (RGBA8{4, 178, 106, 255}));
}

TEST(PixelTint, ImageWithTintColorKeepsPointSizeAndScale) {
    // 3 x 2 pixels at scale 2, turned a quarter (shown 1 x 1.5 pt); the left column opaque.
    BitmapPtr icon = solid(3, 2, kClear);
    for (int y = 0; y < 2; ++y) icon->setPixel(0, y, RGBA8{255, 255, 255, 255});
    ImagePtr image = Image::make(icon, 2, Orientation::Right);
    ImagePtr tinted = imageWithTintColor(image, Color::p3(64, 64, 64));
    ASSERT_TRUE(tinted);
    EXPECT_EQ(tinted->scale(), 2);
    EXPECT_EQ(tinted->size(), image->size());
    EXPECT_EQ(tinted->orientation(), Orientation::Up);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const RGBA8 source = image->pixelAt(x, y);
            EXPECT_EQ(tinted->pixelAt(x, y), source.a ? (RGBA8{64, 64, 64, 255}) : kClear);
        }
    EXPECT_EQ(imageWithTintColor(nullptr, Color::p3(1, 2, 3)), nullptr);
}

// --- Turns and flips ----------------------------------------------------------------------------

// A 3 x 2 bitmap whose pixels are numbered in their red channel:
//   1 2 3
//   4 5 6
BitmapPtr numbered() {
    BitmapPtr b = Bitmap::create(3, 2, AlphaInfo::PremultipliedFirst);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) b->setPixel(x, y, RGBA8{std::uint8_t(1 + x + 3 * y), 0, 0, 255});
    return b;
}

std::vector<std::vector<int>> numbers(const Bitmap& b) {
    std::vector<std::vector<int>> rows(b.height());
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) rows[y].push_back(b.pixelAt(x, y).r);
    return rows;
}

TEST(PixelTurns, QuarterTurnsHalfTurnAndMirrors) {
    BitmapPtr src = numbered();
    struct Case {
        const char* name;
        std::function<BitmapPtr(const Bitmap&)> op;
        std::vector<std::vector<int>> want;
    } cases[] = {
        // Counter-clockwise: the top row is the right column, the top edge becomes the left edge.
        {"ccw", rotateQuarterCCW, {{3, 6}, {2, 5}, {1, 4}}},
        {"cw", rotateQuarterCW, {{4, 1}, {5, 2}, {6, 3}}},
        {"half", rotateHalf, {{6, 5, 4}, {3, 2, 1}}},
        {"mirror h", mirrorHorizontal, {{3, 2, 1}, {6, 5, 4}}},
        {"mirror v", mirrorVertical, {{4, 5, 6}, {1, 2, 3}}},
    };
    for (const Case& c : cases) {
        BitmapPtr out = c.op(*src);
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(numbers(*out), c.want) << c.name;
    }
}

TEST(PixelTurns, FreeRotationDirectionAndCentring) {
    // +90 degrees is counter-clockwise: the same pixels as the quarter turn.
    BitmapPtr src = numbered();
    BitmapPtr r = rotate(*src, M_PI / 2, 2, 3, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(numbers(*r), numbers(*rotateQuarterCCW(*src)));

    // No turn into a larger target: centred; transparent around it, or black without alpha.
    BitmapPtr sq = solid(2, 2, kRed);
    BitmapPtr a = rotate(*sq, 0, 4, 4, true);
    EXPECT_EQ(a->alphaInfo(), AlphaInfo::PremultipliedFirst);
    EXPECT_EQ(a->pixelAt(1, 1), kRed);
    EXPECT_EQ(a->pixelAt(2, 2), kRed);
    EXPECT_EQ(a->pixelAt(0, 0), kClear);
    BitmapPtr o = rotate(*sq, 0, 4, 4, false);
    EXPECT_EQ(o->alphaInfo(), AlphaInfo::NoneSkipFirst);
    EXPECT_EQ(o->pixelAt(0, 3), (RGBA8{0, 0, 0, 255}));
    EXPECT_EQ(rotate(*sq, 0, 0, 4, true), nullptr);

    // On the diagonal square, positive angles turn clockwise: 6 x 8 turned 90 degrees shows the
    // clockwise quarter turn, centred in a 10 x 10 square.
    BitmapPtr tall = noise(6, 8, 3);
    BitmapPtr d = rotateOnDiagonalSquare(*tall, M_PI / 2);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->width(), 10);
    ASSERT_EQ(d->height(), 10);
    BitmapPtr cw = rotateQuarterCW(*tall);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(raw(*d, x + 1, y + 2), raw(*cw, x, y)) << x << "," << y;
    EXPECT_EQ(raw(*d, 0, 0)[3], 0);
}

// --- Stretch ------------------------------------------------------------------------------------

// A picture whose pixel (x, y) has red = x, green = y.
BitmapPtr coordinates(int w, int h) {
    BitmapPtr b = Bitmap::create(w, h, AlphaInfo::PremultipliedFirst);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, RGBA8{std::uint8_t(x), std::uint8_t(y), 0, 255});
    return b;
}

TEST(PixelStretch, VerticalKeepsCapsAndRepeatsTheMiddle) {
    BitmapPtr src = coordinates(100, 100);
    // Caps 50 and 30 leave a 20-row middle. 160 rows: no partial piece, four whole ones; 165 rows:
    // five partial rows right after the top cap, then four whole pieces.
    for (int target : {160, 165}) {
        BitmapPtr out = stretchVertical(*src, 50, 30, 100, target);
        ASSERT_TRUE(out);
        const int u = (target - 80) % 20;
        for (int y = 0; y < target; ++y) {
            int want;
            if (y < 50) want = y;
            else if (y < 50 + u) want = y;
            else if (y < target - 30) want = 50 + (y - 50 - u) % 20;
            else want = 70 + (y - (target - 30));
            ASSERT_EQ(out->pixelAt(7, y).g, want) << target << " row " << y;
            ASSERT_EQ(out->pixelAt(7, y).r, 7);
        }
    }
}

TEST(PixelStretch, HorizontalCutsTheLastCopyBeforeTheRightCap) {
    BitmapPtr src = coordinates(100, 10);
    const int target = 50 + 30 + 4 * 20 + 15;
    BitmapPtr out = stretchHorizontal(*src, 50, 30, target, 12);   // two rows taller than the source
    ASSERT_TRUE(out);
    for (int x = 0; x < target; ++x) {
        int want;
        if (x < 50) want = x;
        else if (x < 130) want = 50 + (x - 50) % 20;
        else if (x < 145) want = 50 + (x - 130);
        else want = 70 + (x - 145);
        ASSERT_EQ(out->pixelAt(x, 11).r, want) << "column " << x;
        ASSERT_EQ(out->pixelAt(x, 2).g, 0);      // the source's top row sits 2 rows down
    }
    EXPECT_EQ(out->pixelAt(60, 0), kClear);   // pieces stand on the bottom edge

    struct Bad { int a, b, w, h; } bad[] = {{-1, 30, 200, 10}, {50, 50, 200, 10}, {70, 40, 200, 10}, {10, 10, 0, 10}};
    for (const Bad& c : bad) EXPECT_EQ(stretchHorizontal(*src, c.a, c.b, c.w, c.h), nullptr) << c.a << "," << c.b;
    EXPECT_EQ(stretchVertical(*src, 5, 5, 10, 20), nullptr);
}

// --- Dominant colours ---------------------------------------------------------------------------

TEST(PixelDominantColors, BrightRegionsLeadingFirstAndNoneWhenDark) {
    // 70 % a red, 30 % a blue, with a little noise so the clusters are not single points.
    BitmapPtr pic = Bitmap::create(400, 200, AlphaInfo::NoneSkipFirst);
    std::mt19937 rng(5);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            const int n = static_cast<int>(rng() % 7) - 3;
            pic->setPixel(x, y, x < 280 ? RGBA8{std::uint8_t(220 + n), std::uint8_t(40 + n), 40, 255}
                                        : RGBA8{40, std::uint8_t(70 + n), std::uint8_t(210 + n), 255});
        }
    std::vector<Color> colors = dominantColors(*pic, 5);
    ASSERT_EQ(colors.size(), 2u);
    const RGBA8 first = colors[0].toP3Bytes(), second = colors[1].toP3Bytes();
    expectNear(first, RGBA8{220, 40, 40, 255}, 3, "leading");
    expectNear(second, RGBA8{40, 70, 210, 255}, 3, "second");
    EXPECT_EQ(dominantColors(*pic, 1).size(), 1u);
    // The same answer every time.
    std::vector<Color> again = dominantColors(*pic, 5);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].toP3Bytes(), first);

    BitmapPtr black = solid(300, 300, RGBA8{0, 0, 0, 255}, AlphaInfo::NoneSkipFirst);
    EXPECT_TRUE(dominantColors(*black, 5).empty());
    BitmapPtr dark = solid(50, 50, RGBA8{60, 40, 90, 255}, AlphaInfo::NoneSkipFirst);
    EXPECT_TRUE(dominantColors(*dark, 5).empty());
    EXPECT_TRUE(dominantColors(*solid(20, 20, kClear), 5).empty());
    EXPECT_TRUE(dominantColors(*pic, 0).empty());
}

// --- Threads ------------------------------------------------------------------------------------

class PixelThreads : public ::testing::Test {
protected:
    void TearDown() override { setPixelThreadCount(0); }
};

TEST_F(PixelThreads, BandedResultsEqualTheSingleThreadedOnes) {
    BitmapPtr big = noise(1100, 700, 11);
    BitmapPtr opaque = noise(1100, 700, 12, false);
    BitmapPtr mask = noise(300, 200, 13);
    struct Op {
        const char* name;
        std::function<BitmapPtr()> run;
    } ops[] = {
        {"reduce", [&] { return resize(*big, 413, 270); }},
        {"enlarge", [&] { return resize(*big, 1500, 900, ResizeFilter::AreaLanczos); }},
        {"box", [&] { return boxBlur(*big, 21); }},
        {"gauss", [&] { return gaussianBlur(*big, 5); }},
        {"gauss large", [&] { return gaussianBlur(*opaque, 30, BlurEdges::Transparent); }},
        {"convert", [&] { return convertBitmap(*big, ColorSpace::sRGB()); }},
        {"mask", [&] { return applyMask(*big, *mask); }},
        {"tint", [&] { return tint(*big, Color::p3(10, 20, 30, 0.7)); }},
        {"rotate", [&] { return rotate(*big, 0.3, 1000, 1000, true); }},
    };
    for (const Op& op : ops) {
        setPixelThreadCount(1);
        BitmapPtr one = op.run();
        setPixelThreadCount(0);
        BitmapPtr many = op.run();
        EXPECT_TRUE(sameBytes(one, many)) << op.name;
    }
    // Turning a picture upright, banded by result rows, for each of the eight orientations.
    for (int o = 0; o < 8; ++o) {
        ImagePtr image = Image::make(big, 1, static_cast<Orientation>(o));
        setPixelThreadCount(1);
        ImagePtr one = image->upright();
        setPixelThreadCount(0);
        ImagePtr many = image->upright();
        ASSERT_TRUE(one && many);
        EXPECT_TRUE(sameBytes(one->bitmap(), many->bitmap())) << "orientation " << o;
    }
    EXPECT_EQ(pixelThreadCount(), 0);
}

}  // namespace
}  // namespace gfx
