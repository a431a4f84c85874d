#include "platform/gfx/context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace {

using gfx::AlphaInfo;
using gfx::BitmapContext;
using gfx::BlendMode;
using gfx::Color;
using gfx::ColorSpace;
using gfx::Path;
using gfx::Rect;
using gfx::RGBA8;
using Origin = gfx::BitmapContext::Origin;

std::unique_ptr<BitmapContext> makeContext(int w, int h, AlphaInfo a = AlphaInfo::PremultipliedFirst,
                                           Origin o = Origin::BottomLeft) {
    auto ctx = BitmapContext::create(w, h, a, ColorSpace::displayP3(), o);
    EXPECT_TRUE(ctx);
    return ctx;
}

RGBA8 px(const BitmapContext& c, int x, int y) { return c.bitmap().pixelAt(x, y); }
int alphaAt(const BitmapContext& c, int x, int y) { return px(c, x, y).a; }

::testing::AssertionResult near(RGBA8 got, RGBA8 want, int tol) {
    const int d[4] = {got.r - want.r, got.g - want.g, got.b - want.b, got.a - want.a};
    for (int v : d)
        if (std::abs(v) > tol)
            return ::testing::AssertionFailure() << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b)
                                                 << "," << int(got.a) << ") want (" << int(want.r) << ","
                                                 << int(want.g) << "," << int(want.b) << "," << int(want.a) << ")";
    return ::testing::AssertionSuccess();
}

// A picture whose stored pixels are all different: colour (40x, 40y, 200, 255).
gfx::BitmapPtr numberedBitmap(int w, int h, gfx::ColorSpacePtr space = ColorSpace::displayP3(),
                              AlphaInfo a = AlphaInfo::NoneSkipFirst) {
    auto b = gfx::Bitmap::create(w, h, a, std::move(space));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, {std::uint8_t(40 * x), std::uint8_t(40 * y), 200, 255});
    return b;
}

TEST(BitmapContext, RefusesEmptyAndOversizedBitmaps) {
    EXPECT_FALSE(BitmapContext::create(0, 10, AlphaInfo::PremultipliedFirst));
    EXPECT_FALSE(BitmapContext::create(10, -1, AlphaInfo::PremultipliedFirst));
    EXPECT_FALSE(BitmapContext::create(10, 10, AlphaInfo::PremultipliedFirst, ColorSpace::displayP3(),
                                       Origin::BottomLeft, 0));
    const auto cap = gfx::pixelCap();
    gfx::setPixelCap(1000);
    EXPECT_FALSE(BitmapContext::create(40, 40, AlphaInfo::PremultipliedFirst));
    EXPECT_TRUE(BitmapContext::create(20, 20, AlphaInfo::PremultipliedFirst));
    gfx::setPixelCap(cap);
    EXPECT_FALSE(BitmapContext::wrap(nullptr));
}

TEST(BitmapContext, LayoutsStartClearOrBlackAndKeepTheirFlag) {
    struct Case {
        AlphaInfo info;
        bool alpha;
        RGBA8 start;
    };
    for (const Case& c : {Case{AlphaInfo::PremultipliedFirst, true, {0, 0, 0, 0}},
                          Case{AlphaInfo::PremultipliedLast, true, {0, 0, 0, 0}},
                          Case{AlphaInfo::Last, true, {0, 0, 0, 0}},
                          Case{AlphaInfo::NoneSkipFirst, false, {0, 0, 0, 255}},
                          Case{AlphaInfo::NoneSkipLast, false, {0, 0, 0, 255}},
                          Case{AlphaInfo::None, false, {0, 0, 0, 255}}}) {
        auto ctx = makeContext(4, 4, c.info);
        EXPECT_EQ(ctx->hasAlpha(), c.alpha);
        EXPECT_EQ(px(*ctx, 1, 1), c.start);
        auto img = ctx->makeImage();
        EXPECT_EQ(img->bitmap()->alphaInfo(), c.info);
        EXPECT_EQ(img->hasAlpha(), c.alpha);
        EXPECT_EQ(img->scale(), 1.0);
    }
}

TEST(BitmapContext, P3ColourLandsAsItsExactBytes) {
    for (AlphaInfo a : {AlphaInfo::PremultipliedFirst, AlphaInfo::NoneSkipFirst}) {
        auto ctx = makeContext(8, 8, a);
        ctx->setFillColor(Color::p3(4, 178, 106));
        ctx->fillRect(Rect(0, 0, 8, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(px(*ctx, x, y), (RGBA8{4, 178, 106, 255}));
        auto img = ctx->makeImage();
        EXPECT_TRUE(img->bitmap()->colorSpace()->isSame(*ColorSpace::displayP3()));
    }
}

TEST(BitmapContext, SRGBColoursAndPhotosKeepTheirAppearanceInP3) {
    // sRGB primaries expressed in Display P3 (reference values of the two standards).
    struct Case {
        RGBA8 srgb, p3;
    };
    const Case cases[] = {{{255, 0, 0, 255}, {234, 51, 35, 255}},
                          {{0, 255, 0, 255}, {117, 251, 76, 255}},
                          {{0, 0, 255, 255}, {0, 0, 245, 255}},
                          {{128, 128, 128, 255}, {128, 128, 128, 255}}};
    auto photo = gfx::Bitmap::create(4, 1, AlphaInfo::NoneSkipFirst, ColorSpace::sRGB());
    for (int i = 0; i < 4; ++i) photo->setPixel(i, 0, cases[i].srgb);

    auto ctx = makeContext(4, 2);
    for (int i = 0; i < 4; ++i) {
        ctx->setFillColor(Color::srgb255(cases[i].srgb.r, cases[i].srgb.g, cases[i].srgb.b));
        ctx->fillRect(Rect(i, 1, 1, 1));   // the top row of the stored bitmap
    }
    ctx->drawImage(Rect(0, 0, 4, 1), gfx::Image::make(photo));   // the bottom row
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(near(px(*ctx, i, 0), cases[i].p3, 1)) << "colour " << i;
        EXPECT_TRUE(near(px(*ctx, i, 1), cases[i].p3, 1)) << "photo " << i;
    }
}

TEST(BitmapContext, BottomLeftOriginPutsRectanglesWhereTheClassicContextDoes) {
    auto ctx = makeContext(20, 20);
    ctx->setFillColor(Color::p3(255, 0, 0));
    ctx->fillRect(Rect(0, 0, 10, 10));
    // Stored rows run top-down, so the rectangle is in the bottom-left corner.
    EXPECT_EQ(alphaAt(*ctx, 0, 19), 255);
    EXPECT_EQ(alphaAt(*ctx, 9, 10), 255);
    EXPECT_EQ(alphaAt(*ctx, 9, 9), 0);
    EXPECT_EQ(alphaAt(*ctx, 10, 19), 0);

    // The copied formula y = H - (top + height) puts a top-down rectangle back at the top.
    const double H = 20, top = 2, height = 3;
    ctx->fillRect(Rect(12, H - (top + height), 4, height));
    EXPECT_EQ(alphaAt(*ctx, 12, 2), 255);
    EXPECT_EQ(alphaAt(*ctx, 15, 4), 255);
    EXPECT_EQ(alphaAt(*ctx, 12, 1), 0);
    EXPECT_EQ(alphaAt(*ctx, 12, 5), 0);
}

TEST(BitmapContext, CropDrawnAtTheOriginLandsInTheLowerLeft) {
    // A crop partly outside its source gives a piece smaller than the canvas: drawn at its own size
    // at (0, 0) it occupies the lower-left corner and the rest stays transparent.
    auto source = gfx::Image::make(numberedBitmap(5, 5));
    auto piece = source->cropped(Rect(3, 2, 4, 4));   // 2 x 3 inside the source
    ASSERT_TRUE(piece);
    ASSERT_EQ(piece->bitmapWidth(), 2);
    ASSERT_EQ(piece->bitmapHeight(), 3);
    auto ctx = makeContext(4, 4);
    ctx->drawImage(Rect(0, 0, 2, 3), piece);
    EXPECT_EQ(px(*ctx, 0, 1), (RGBA8{120, 80, 200, 255}));   // the piece's first row, source (3, 2)
    EXPECT_EQ(px(*ctx, 1, 3), (RGBA8{160, 160, 200, 255}));  // its last row, source (4, 4)
    EXPECT_EQ(alphaAt(*ctx, 0, 0), 0);
    EXPECT_EQ(alphaAt(*ctx, 2, 3), 0);
}

TEST(BitmapContext, TransformsApplyTheNewOperationFirst) {
    auto ctx = makeContext(20, 20);
    EXPECT_EQ(ctx->getCTM(), gfx::AffineTransform::identity());
    ctx->setFillColor(Color::p3(0, 0, 255));
    // Translate then rotate: the rotation acts in the translated space.
    ctx->save();
    ctx->translate(10, 0);
    ctx->rotate(M_PI / 2);              // y-up: +x turns to +y
    ctx->fillRect(Rect(0, 0, 5, 2));    // device x 8..10, y 0..5
    ctx->restore();
    EXPECT_EQ(alphaAt(*ctx, 9, 19), 255);
    EXPECT_EQ(alphaAt(*ctx, 8, 15), 255);
    EXPECT_EQ(alphaAt(*ctx, 10, 19), 0);
    EXPECT_EQ(alphaAt(*ctx, 9, 14), 0);
    EXPECT_EQ(ctx->getCTM(), gfx::AffineTransform::identity());

    // concatCTM with a scale then fill in scaled units.
    ctx->concatCTM(gfx::AffineTransform::scale(2, 2));
    ctx->fillRect(Rect(8, 8, 1, 1));    // device 16..18
    EXPECT_EQ(alphaAt(*ctx, 16, 2), 255);
    EXPECT_EQ(alphaAt(*ctx, 17, 3), 255);
    EXPECT_EQ(alphaAt(*ctx, 15, 3), 0);
}

TEST(BitmapContext, SaveRestoreCoversColourClipAndAlpha) {
    auto ctx = makeContext(10, 10);
    ctx->setFillColor(Color::p3(255, 0, 0));
    ctx->save();
    ctx->setFillColor(Color::p3(0, 255, 0));
    ctx->setAlpha(0.5);
    ctx->clipToRect(Rect(0, 0, 1, 1));
    ctx->restore();
    ctx->restore();   // unbalanced: ignored
    ctx->fillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(px(*ctx, 5, 5), (RGBA8{255, 0, 0, 255}));
}

TEST(BitmapContext, PartialAlphaFillOverABackground) {
    auto ctx = makeContext(4, 4, AlphaInfo::NoneSkipFirst);
    ctx->setFillColor(Color::p3(255, 255, 255));
    ctx->fillRect(Rect(0, 0, 4, 4));
    ctx->setFillColor(Color::p3(0, 0, 0, 0.8));
    ctx->fillRect(Rect(0, 0, 4, 4));
    EXPECT_TRUE(near(px(*ctx, 1, 1), {51, 51, 51, 255}, 1));
    ctx->setAlpha(0.5);
    ctx->setFillColor(Color::p3(255, 255, 255));
    ctx->fillRect(Rect(0, 0, 4, 4));
    EXPECT_TRUE(near(px(*ctx, 1, 1), {153, 153, 153, 255}, 1));
}

TEST(BitmapContext, RoundedClipGivesExpectedAlpha) {
    auto ctx = makeContext(100, 100);
    ctx->clip(Path::roundedRect(Rect(0, 0, 100, 100), 30));
    ctx->setFillColor(Color::p3(0, 0, 0));
    ctx->fillRect(Rect(0, 0, 100, 100));
    EXPECT_EQ(alphaAt(*ctx, 50, 50), 255);
    EXPECT_EQ(alphaAt(*ctx, 50, 0), 255);    // edges between the corners are whole
    EXPECT_EQ(alphaAt(*ctx, 0, 50), 255);
    for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}, {5, 5}}) EXPECT_EQ(alphaAt(*ctx, x, y), 0) << x << "," << y;
    EXPECT_EQ(alphaAt(*ctx, 12, 12), 255);   // inside the arc (distance to centre 25.5 < 30)
    // A pixel that the arc cuts gets partial coverage (antialiased clip).
    const int edge = alphaAt(*ctx, 8, 8);    // centre (8.5, 8.5): distance 30.4 from (30, 30)
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
    EXPECT_EQ(ctx->clipBoundingBox(), Rect(0, 0, 100, 100));
}

TEST(BitmapContext, ClipsIntersectAndKeepRectFastPathExact) {
    auto ctx = makeContext(20, 20);
    ctx->clipToRect(Rect(0, 0, 10, 20));
    ctx->clip(Path::ellipse(Rect(0, 0, 20, 20)), gfx::FillRule::Winding);
    ctx->setFillColor(Color::p3(0, 0, 0));
    ctx->fillRect(Rect(0, 0, 20, 20));
    EXPECT_EQ(alphaAt(*ctx, 5, 10), 255);
    EXPECT_EQ(alphaAt(*ctx, 15, 10), 0);     // outside the rectangle
    EXPECT_EQ(alphaAt(*ctx, 0, 0), 0);       // outside the ellipse
    EXPECT_EQ(ctx->clipBoundingBox(), Rect(0, 0, 10, 20));

    auto empty = makeContext(10, 10);
    empty->clip(Path());
    empty->fillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(alphaAt(*empty, 5, 5), 0);
    EXPECT_TRUE(empty->clipBoundingBox().isNull());
}

// The largest difference of any byte between two contexts' pixels.
int largestDifference(const BitmapContext& a, const BitmapContext& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const RGBA8 p = px(a, x, y), q = px(b, x, y);
            most = std::max({most, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
        }
    return most;
}

// Rectangles along the axes, rounded rectangles and opaque fills take shorter ways than the painter's
// (coverage worked out, masks kept, pixels filled directly): they land as the painter's own clips
// and fills do. The reference adds a far-away second rectangle, which sends the same shape through
// the painter.
TEST(BitmapContext, ShortWaysForRectanglesLandAsThePaintersOwn) {
    const Rect far(-5000, -5000, 1, 1);
    struct Case {
        const char* name;
        Path clip;
        Rect fill;
        int tolerance;
    };
    const Case cases[] = {
        {"fractional rectangle", Path::rect(Rect(10.5, 3.25, 20.25, 30.6)), Rect(0, 0, 64, 48), 1},
        {"rectangle off whole pixels by rounding", Path::rect(Rect(10 + 1e-9, 4 - 1e-9, 20, 30)), Rect(0, 0, 64, 48), 0},
        {"rounded rectangle", Path::roundedRect(Rect(6.5, 5, 50, 36), 9), Rect(0, 0, 64, 48), 1},
        {"whole-pixel fill inside an ellipse", Path::ellipse(Rect(4, 4, 50, 38)), Rect(8, 2, 40, 30), 0},
    };
    for (const Case& c : cases) {
        for (Origin origin : {Origin::BottomLeft, Origin::TopLeft}) {
            auto fast = makeContext(64, 48, AlphaInfo::NoneSkipFirst, origin);
            auto painted = makeContext(64, 48, AlphaInfo::NoneSkipFirst, origin);
            for (auto* ctx : {fast.get(), painted.get()}) {
                ctx->setFillColor(Color::p3(20, 90, 200));
                ctx->fillRect(Rect(0, 0, 64, 48));
            }
            for (int round = 0; round < 2; ++round) {   // the second time from the kept mask
                fast->save();
                fast->clip(c.clip);
                fast->setFillColor(Color::p3(250, 200, 30));
                fast->fillRect(c.fill);
                fast->restore();
            }
            Path twice = c.clip;
            twice.addRect(far);
            Path fillTwice = Path::rect(c.fill);
            fillTwice.addRect(far);
            for (int round = 0; round < 2; ++round) {
                painted->save();
                painted->clip(twice);
                painted->setFillColor(Color::p3(250, 200, 30));
                painted->fillPath(fillTwice);
                painted->restore();
            }
            EXPECT_LE(largestDifference(*fast, *painted), c.tolerance) << c.name;
        }
    }

    // A rectangle within rounding noise of whole pixels clips without partial coverage.
    auto ctx = makeContext(20, 20);
    ctx->clipToRect(Rect(2 + 1e-10, 3 - 1e-10, 10, 10));
    ctx->setFillColor(Color::p3(0, 0, 0));
    ctx->fillRect(Rect(0, 0, 20, 20));
    EXPECT_EQ(alphaAt(*ctx, 2, 19 - 3), 255);
    EXPECT_EQ(alphaAt(*ctx, 1, 19 - 3), 0);
    EXPECT_EQ(alphaAt(*ctx, 11, 19 - 12), 255);
    EXPECT_EQ(alphaAt(*ctx, 12, 19 - 12), 0);
    // Half a pixel covered is half covered.
    auto half = makeContext(20, 20);
    half->clipToRect(Rect(2.5, 0, 10, 20));
    half->setFillColor(Color::p3(0, 0, 0));
    half->fillRect(Rect(0, 0, 20, 20));
    EXPECT_NEAR(alphaAt(*half, 2, 5), 128, 1);
    EXPECT_EQ(alphaAt(*half, 3, 5), 255);
    EXPECT_NEAR(alphaAt(*half, 12, 5), 128, 1);
}

// A picture drawn through a clip mask is mixed in by the clip's coverage in every row: where a row
// is covered fully between two edges the drawing stands as it is, and wherever it is not (a ring's
// hole, the gap of a U, the corners of a turned rounded rectangle) what was there before comes back
// or is mixed with it. The reference draws the same turned picture without the clip and mixes it
// with the background by the coverage that filling the clip's shape gives.
TEST(BitmapContext, DrawingThroughAClipMaskMixesByItsCoverageInEveryRow) {
    constexpr int W = 96, H = 80;
    auto stored = gfx::Bitmap::create(48, 40, AlphaInfo::NoneSkipFirst, ColorSpace::displayP3());
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) stored->setPixel(x, y, {std::uint8_t(5 * x), std::uint8_t(6 * y), std::uint8_t(250 - 5 * x), 255});
    const gfx::ImagePtr picture = gfx::Image::make(stored);
    const gfx::AffineTransform turn = gfx::AffineTransform::translation(-W / 2.0, -H / 2.0)
                                          .concat(gfx::AffineTransform::rotation(0.5))
                                          .concat(gfx::AffineTransform::translation(W / 2.0, H / 2.0));
    Path ring = Path::ellipse(Rect(8, 6, 80, 68));
    ring.addEllipse(Rect(30, 24, 36, 32));
    Path u = Path::rect(Rect(10, 10, 20, 60));
    u.addRect(Rect(66, 10, 20, 60));
    u.addRect(Rect(10, 56.5, 76, 14));
    struct Case {
        const char* name;
        Path clip;
        gfx::FillRule rule;
    };
    const Case cases[] = {{"ring", ring, gfx::FillRule::EvenOdd},
                          {"U", u, gfx::FillRule::Winding},
                          {"turned rounded rectangle", Path::roundedRect(Rect(16, 12, 64, 56), 14).transformed(turn),
                           gfx::FillRule::Winding}};
    const RGBA8 background{20, 90, 200, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clipped = makeContext(W, H, AlphaInfo::NoneSkipFirst, Origin::TopLeft);
        auto drawn = makeContext(W, H, AlphaInfo::NoneSkipFirst, Origin::TopLeft);
        auto cover = makeContext(W, H, AlphaInfo::PremultipliedFirst, Origin::TopLeft);
        for (auto* ctx : {clipped.get(), drawn.get()}) {
            ctx->setFillColor(Color::p3(background.r, background.g, background.b));
            ctx->fillRect(Rect(0, 0, W, H));
        }
        const auto draw = [&](BitmapContext& ctx) {
            ctx.save();
            ctx.concatCTM(turn);
            ctx.drawImage(Rect(6, 4, 84, 72), picture);
            ctx.restore();
        };
        clipped->save();
        clipped->clip(c.clip, c.rule);
        draw(*clipped);
        clipped->restore();
        draw(*drawn);
        cover->setFillColor(Color::p3(0, 0, 0));
        cover->fillPath(c.clip, c.rule);
        int most = 0;
        long kept = 0, mixed = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int a = alphaAt(*cover, x, y);
                const RGBA8 p = px(*clipped, x, y), d = px(*drawn, x, y);
                const auto mix = [&](int b, int v) { return (b * (255 - a) + v * a + 127) / 255; };
                most = std::max({most, std::abs(p.r - mix(background.r, d.r)), std::abs(p.g - mix(background.g, d.g)),
                                 std::abs(p.b - mix(background.b, d.b))});
                if (a == 0 && p == background) ++kept;
                if (a == 255 && p == d) ++mixed;
            }
        EXPECT_LE(most, 2);
        EXPECT_GT(kept, W * H / 8);    // the parts outside the clip, the hole or gap among them
        EXPECT_GT(mixed, W * H / 4);
    }
}

TEST(BitmapContext, MaskClipUsesAlphaOrLuminanceAndSitsLowerLeft) {
    // A 2 x 1 greyscale mask (white | black) and a 2 x 1 alpha mask (opaque | 25 %).
    auto grey = gfx::Bitmap::create(2, 1, AlphaInfo::None, ColorSpace::grey());
    grey->setPixel(0, 0, {255, 255, 255, 255});
    grey->setPixel(1, 0, {0, 0, 0, 255});
    auto withAlpha = gfx::Bitmap::create(2, 1, AlphaInfo::PremultipliedFirst);
    withAlpha->setPixel(0, 0, {0, 0, 0, 255});
    withAlpha->setPixel(1, 0, {255, 255, 255, 64});

    for (auto [mask, rightAlpha] : {std::pair{grey, 0}, std::pair{withAlpha, 64}}) {
        auto ctx = makeContext(40, 40);
        ctx->setInterpolationQuality(gfx::InterpolationQuality::None);
        ctx->clipToMask(Rect(0, 0, 20, 10), gfx::Image::make(mask));
        ctx->setFillColor(Color::p3(255, 0, 0));
        ctx->fillRect(Rect(0, 0, 40, 40));
        EXPECT_EQ(alphaAt(*ctx, 2, 35), 255);            // left half of the mask, lower-left of the bitmap
        EXPECT_NEAR(alphaAt(*ctx, 17, 35), rightAlpha, 2);
        EXPECT_EQ(alphaAt(*ctx, 2, 25), 0);              // above the mask rectangle: clipped out
        EXPECT_EQ(alphaAt(*ctx, 25, 35), 0);
    }
}

TEST(BitmapContext, ShadowFollowsAlphaAndItsOffsetGoesUpInABottomLeftContext) {
    auto ctx = makeContext(60, 60);
    ctx->setShadow({10, 10}, 0, Color::p3(0, 0, 0, 0.5));
    ctx->setFillColor(Color::p3(255, 0, 0));
    ctx->fillEllipse(Rect(10, 10, 20, 20));   // stored y 30..50
    // The shadow is the ellipse moved right and up (stored rows smaller).
    EXPECT_EQ(px(*ctx, 20, 40), (RGBA8{255, 0, 0, 255}));
    EXPECT_NEAR(alphaAt(*ctx, 35, 25), 128, 1);   // shadow centre (30, 30) stored
    EXPECT_EQ(alphaAt(*ctx, 38, 48), 0);          // below-right: no shadow there
    EXPECT_EQ(alphaAt(*ctx, 25, 25), 128);        // inside the moved circle, outside the ellipse
    EXPECT_EQ(alphaAt(*ctx, 21, 21), 0);          // a corner of the moved square, outside the circle

    // With blur, alpha falls off smoothly across the shadow's edge.
    auto blurred = makeContext(80, 40);
    blurred->setShadow({0, 0}, 8, Color::p3(0, 0, 0, 1));
    blurred->setFillColor(Color::p3(255, 255, 255));
    blurred->fillRect(Rect(20, 10, 40, 20));
    EXPECT_NEAR(alphaAt(*blurred, 19, 20), 128, 25);   // just outside the edge: about half
    EXPECT_GT(alphaAt(*blurred, 16, 20), 10);
    EXPECT_LT(alphaAt(*blurred, 16, 20), alphaAt(*blurred, 19, 20));
    EXPECT_EQ(alphaAt(*blurred, 5, 20), 0);
    EXPECT_EQ(px(*blurred, 40, 20), (RGBA8{255, 255, 255, 255}));

    // A wide blur (sigma 30, blurred at a reduced size) still follows the Gaussian: at a distance d
    // outside the left edge the alpha is the share of a normal distribution between the left and
    // right edges, tail(d) - tail(d + 200), times the share between the top and bottom edges.
    auto wide = makeContext(400, 200);
    wide->setShadow({0, 0}, 60, Color::p3(0, 0, 0, 1));
    wide->setFillColor(Color::p3(255, 255, 255));
    wide->fillRect(Rect(100, 20, 200, 160));
    const double sigma = 30;
    auto tail = [&](double d) { return 0.5 * std::erfc(d / (sigma * std::sqrt(2.0))); };
    for (int x : {99, 85, 70, 40}) {
        const double d = 100 - (x + 0.5);
        const double want = 255 * (tail(d) - tail(d + 200)) * (1 - 2 * tail(80));
        EXPECT_NEAR(alphaAt(*wide, x, 100), want, 4) << "x " << x;
    }
    EXPECT_EQ(px(*wide, 200, 100), (RGBA8{255, 255, 255, 255}));
}

TEST(BitmapContext, ShadowOfAnItemOutsideTheClipFallsInside) {
    auto ctx = makeContext(40, 40);
    ctx->clipToRect(Rect(20, 0, 20, 40));
    ctx->setShadow({15, 0}, 0, Color::p3(0, 0, 0, 1));
    ctx->setFillColor(Color::p3(255, 0, 0));
    ctx->fillRect(Rect(0, 0, 10, 40));
    EXPECT_EQ(alphaAt(*ctx, 5, 20), 0);
    EXPECT_EQ(px(*ctx, 22, 20), (RGBA8{0, 0, 0, 255}));
    EXPECT_EQ(alphaAt(*ctx, 26, 20), 0);
}

TEST(BitmapContext, DestinationInTintKeepsTheIconsAlpha) {
    // An icon with three alpha levels, tinted: fill with the colour, then draw the icon with
    // destination-in.
    auto icon = gfx::Bitmap::create(3, 1, AlphaInfo::PremultipliedFirst);
    icon->setPixel(0, 0, {10, 20, 30, 255});
    icon->setPixel(1, 0, {10, 20, 30, 100});
    icon->setPixel(2, 0, {0, 0, 0, 0});
    auto ctx = makeContext(3, 1);
    ctx->setFillColor(Color::p3(16, 16, 16));
    ctx->fillRect(Rect(0, 0, 3, 1));
    ctx->setBlendMode(BlendMode::DestinationIn);
    ctx->drawImage(Rect(0, 0, 3, 1), gfx::Image::make(icon));
    EXPECT_EQ(px(*ctx, 0, 0), (RGBA8{16, 16, 16, 255}));
    EXPECT_TRUE(near(px(*ctx, 1, 0), {16, 16, 16, 100}, 2));
    EXPECT_EQ(alphaAt(*ctx, 2, 0), 0);
}

TEST(BitmapContext, BlendModesComposeAsTheirFormulas) {
    const RGBA8 dst{200, 100, 50, 255}, src{100, 150, 200, 255};
    auto mul = [](int a, int b) { return (a * b + 127) / 255; };
    auto screen = [&](int a, int b) { return a + b - mul(a, b); };
    struct Case {
        BlendMode mode;
        RGBA8 want;
    };
    const Case cases[] = {
        {BlendMode::Normal, src},
        {BlendMode::Multiply, {std::uint8_t(mul(200, 100)), std::uint8_t(mul(100, 150)), std::uint8_t(mul(50, 200)), 255}},
        {BlendMode::Screen, {std::uint8_t(screen(200, 100)), std::uint8_t(screen(100, 150)), std::uint8_t(screen(50, 200)), 255}},
        {BlendMode::Darken, {100, 100, 50, 255}},
        {BlendMode::Lighten, {200, 150, 200, 255}},
        {BlendMode::Difference, {100, 50, 150, 255}},
        {BlendMode::Overlay, {std::uint8_t(255 - 2 * (255 - 200) * (255 - 100) / 255), std::uint8_t(2 * 100 * 150 / 255),
                              std::uint8_t(2 * 50 * 200 / 255), 255}},
        {BlendMode::PlusLighter, {255, 250, 250, 255}},
        {BlendMode::PlusDarker, {45, 0, 0, 255}},
        {BlendMode::Copy, src},
        {BlendMode::Clear, {0, 0, 0, 0}},
        {BlendMode::DestinationOver, dst},
        {BlendMode::SourceAtop, src},
        {BlendMode::DestinationOut, {0, 0, 0, 0}},
        // Checked by their properties below.
        {BlendMode::Luminosity, {0, 0, 0, 0}},
        {BlendMode::Saturation, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto ctx = makeContext(2, 2);
        ctx->setFillColor(Color::p3(dst.r, dst.g, dst.b));
        ctx->fillRect(Rect(0, 0, 2, 2));
        ctx->setBlendMode(c.mode);
        ctx->setFillColor(Color::p3(src.r, src.g, src.b));
        ctx->fillRect(Rect(0, 0, 1, 2));   // left column only
        if (c.mode == BlendMode::Saturation) {
            // The destination's hue and luminosity with the source's saturation (100 instead of 150).
            const RGBA8 got = px(*ctx, 0, 0);
            EXPECT_NEAR(0.3 * got.r + 0.59 * got.g + 0.11 * got.b, 0.3 * 200 + 0.59 * 100 + 0.11 * 50, 2.0);
            EXPECT_NEAR((got.r - got.g) / double(got.r - got.b), (200 - 100) / 150.0, 0.02);
            EXPECT_NEAR(got.r - got.b, 100, 2);   // the source's max - min
        } else if (c.mode == BlendMode::Luminosity) {
            const RGBA8 got = px(*ctx, 0, 0);
            const double lum = 0.3 * got.r + 0.59 * got.g + 0.11 * got.b;
            EXPECT_NEAR(lum, 0.3 * 100 + 0.59 * 150 + 0.11 * 200, 2.0);
            EXPECT_GT(got.r, got.g);   // the destination's order of channels survives
            EXPECT_GT(got.g, got.b);
        } else {
            EXPECT_TRUE(near(px(*ctx, 0, 0), c.want, 2)) << int(c.mode);
        }
        EXPECT_EQ(px(*ctx, 1, 0), dst) << "outside the drawing, mode " << int(c.mode);
    }
}

TEST(BitmapContext, ClearAndCopyKeepOpaqueBitmapsOpaque) {
    auto ctx = makeContext(4, 4, AlphaInfo::NoneSkipFirst);
    ctx->setFillColor(Color::p3(255, 255, 255));
    ctx->fillRect(Rect(0, 0, 4, 4));
    ctx->clearRect(Rect(0, 0, 2, 4));
    EXPECT_EQ(px(*ctx, 0, 0), (RGBA8{0, 0, 0, 255}));
    EXPECT_EQ(px(*ctx, 3, 0), (RGBA8{255, 255, 255, 255}));
    ctx->setBlendMode(BlendMode::Copy);
    ctx->setFillColor(Color::clear());
    ctx->fillRect(Rect(2, 0, 2, 4));
    EXPECT_EQ(px(*ctx, 3, 0), (RGBA8{0, 0, 0, 255}));

    auto alpha = makeContext(4, 4);
    alpha->setFillColor(Color::p3(255, 255, 255));
    alpha->fillRect(Rect(0, 0, 4, 4));
    alpha->setAlpha(0.2);
    alpha->setShadow({1, 1}, 2);
    alpha->clearRect(Rect(0, 0, 2, 4));   // ignores alpha and shadow
    EXPECT_EQ(alphaAt(*alpha, 0, 0), 0);
    EXPECT_EQ(alphaAt(*alpha, 2, 0), 255);
}

TEST(BitmapContext, FillRulesAndReversedHoles) {
    Path ring = Path::rect(Rect(0, 0, 20, 20));
    ring.addPath(Path::roundedRect(Rect(5, 5, 10, 10), 2).reversed());
    Path sameDirection = Path::rect(Rect(0, 0, 20, 20));
    sameDirection.addRect(Rect(5, 5, 10, 10));
    struct Case {
        Path path;
        gfx::FillRule rule;
        int centre;
    };
    for (const Case& c : {Case{ring, gfx::FillRule::Winding, 0}, Case{sameDirection, gfx::FillRule::Winding, 255},
                          Case{sameDirection, gfx::FillRule::EvenOdd, 0}}) {
        auto ctx = makeContext(20, 20);
        ctx->fillPath(c.path, c.rule);
        EXPECT_EQ(alphaAt(*ctx, 10, 10), c.centre);
        EXPECT_EQ(alphaAt(*ctx, 2, 2), 255);
    }
}

TEST(BitmapContext, StrokesHonourWidthCapsJoinsAndDashes) {
    auto ctx = makeContext(60, 20);
    ctx->setStrokeColor(Color::p3(0, 0, 0));
    ctx->setLineWidth(4);
    ctx->setLineDash(0, {10, 10});
    ctx->strokeLine({0, 10}, {60, 10});
    for (int x : {2, 8, 22, 28, 42}) EXPECT_EQ(alphaAt(*ctx, x, 9), 255) << x;
    for (int x : {12, 18, 32, 38, 52}) EXPECT_EQ(alphaAt(*ctx, x, 9), 0) << x;
    EXPECT_EQ(alphaAt(*ctx, 5, 12), 0);   // 4 wide: y 8..12 device, stored rows 8..11
    EXPECT_EQ(alphaAt(*ctx, 5, 8), 255);

    // Square caps extend by half the width; butt caps do not.
    for (auto [cap, want] : {std::pair{gfx::LineCap::Butt, 0}, std::pair{gfx::LineCap::Square, 255}}) {
        auto c = makeContext(30, 10);
        c->setLineWidth(6);
        c->setLineCap(cap);
        c->strokeLine({10, 5}, {20, 5});
        EXPECT_EQ(alphaAt(*c, 8, 5), want);
        EXPECT_EQ(alphaAt(*c, 15, 5), 255);
    }

    // A right-angle corner: miter limit 1.5 (> sqrt 2) keeps the miter, 1.3 bevels it.
    for (auto [limit, want] : {std::pair{1.5, 255}, std::pair{1.3, 0}}) {
        auto c = makeContext(40, 40);
        c->setLineWidth(10);
        c->setMiterLimit(limit);
        Path p;
        p.moveTo({10, 30});
        p.lineTo({30, 30});
        p.lineTo({30, 10});
        c->strokePath(p);
        EXPECT_EQ(alphaAt(*c, 34, 6), want) << limit;   // near the outer corner (35, 35)
    }
}

TEST(BitmapContext, LinearAndRadialGradients) {
    const gfx::Gradient grey({Color::p3(0, 0, 0), Color::p3(255, 255, 255)});
    auto ctx = makeContext(100, 4);
    ctx->drawLinearGradient(grey, {20, 0}, {80, 0});
    EXPECT_EQ(alphaAt(*ctx, 10, 0), 0);        // before the start: not drawn
    EXPECT_EQ(alphaAt(*ctx, 90, 0), 0);
    EXPECT_NEAR(px(*ctx, 50, 0).r, 130, 2);   // pixel centre 50.5: t = 0.508
    EXPECT_NEAR(px(*ctx, 35, 0).r, 66, 3);
    ctx->drawLinearGradient(grey, {20, 0}, {80, 0},
                            gfx::GradientDrawsBeforeStartLocation | gfx::GradientDrawsAfterEndLocation);
    EXPECT_EQ(px(*ctx, 5, 0), (RGBA8{0, 0, 0, 255}));
    EXPECT_EQ(px(*ctx, 95, 0), (RGBA8{255, 255, 255, 255}));

    // Three stops with locations.
    const gfx::Gradient three({Color::p3(255, 0, 0), Color::p3(0, 255, 0), Color::p3(0, 0, 255)}, {0, 0.25, 1});
    auto c3 = makeContext(101, 1);
    c3->drawLinearGradient(three, {0.5, 0}, {100.5, 0});
    EXPECT_TRUE(near(px(*c3, 25, 0), {0, 255, 0, 255}, 3));
    EXPECT_TRUE(near(px(*c3, 100, 0), {0, 0, 255, 255}, 3));

    // Radial: t = distance / 20 from the centre; nothing outside the end circle without the option.
    auto r = makeContext(60, 60);
    r->drawRadialGradient(grey, {30, 30}, 0, {30, 30}, 20);
    EXPECT_NEAR(px(*r, 30, 29).r, 9, 3);     // pixel centre (30.5, 30.5): distance 0.7
    EXPECT_NEAR(px(*r, 40, 29).r, 134, 4);   // pixel centre (40.5, 30.5): distance 10.5
    EXPECT_EQ(alphaAt(*r, 55, 29), 0);
    r->drawRadialGradient(grey, {30, 30}, 0, {30, 30}, 20, gfx::GradientDrawsAfterEndLocation);
    EXPECT_EQ(px(*r, 55, 29), (RGBA8{255, 255, 255, 255}));

    // Stops in sRGB are converted into the context space.
    auto s = makeContext(10, 1);
    s->drawLinearGradient(gfx::Gradient({Color::srgb255(255, 0, 0), Color::srgb255(255, 0, 0)}), {0, 0}, {10, 0});
    EXPECT_TRUE(near(px(*s, 5, 0), {234, 51, 35, 255}, 1));
}

// A gradient across the rows takes one value a row and is painted in bands of rows; along the
// columns it is worked out pixel by pixel. Turned a quarter, both give the same pixels, band
// boundaries included.
TEST(BitmapContext, GradientAcrossRowsMatchesTheSameGradientAlongColumns) {
    const gfx::Gradient fade({Color::p3(255, 0, 0), Color::displayP3(0, 0, 1, 0.25), Color::p3(0, 255, 0)}, {0, 0.6, 1});
    constexpr int kLong = 300, kShort = 3;
    auto down = makeContext(kShort, kLong, AlphaInfo::PremultipliedFirst, Origin::TopLeft);
    down->drawLinearGradient(fade, {0, 10}, {0, 290});
    auto across = makeContext(kLong, kShort, AlphaInfo::PremultipliedFirst, Origin::TopLeft);
    across->drawLinearGradient(fade, {10, 0}, {290, 0});
    int differing = 0;
    for (int i = 0; i < kLong; ++i)
        for (int j = 0; j < kShort; ++j)
            if (px(*down, j, i) != px(*across, i, j)) ++differing;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(alphaAt(*down, 1, 5), 0);   // before the start: not drawn
    EXPECT_TRUE(near(px(*down, 1, 10), {255, 0, 0, 255}, 2));
    EXPECT_TRUE(near(px(*down, 2, 289), {0, 255, 0, 255}, 2));
}

TEST(BitmapContext, DrawImageHonoursEveryOrientation) {
    auto bitmap = numberedBitmap(3, 2);
    for (int o = 0; o < 8; ++o) {
        auto image = gfx::Image::make(bitmap, 1, static_cast<gfx::Orientation>(o));
        const int w = int(image->pixelSize().width), h = int(image->pixelSize().height);
        for (Origin origin : {Origin::BottomLeft, Origin::TopLeft}) {
            auto ctx = makeContext(w, h, AlphaInfo::PremultipliedFirst, origin);
            ctx->drawImage(Rect(0, 0, w, h), image);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(px(*ctx, x, y), image->pixelAt(x, y)) << "orientation " << o << " at " << x << "," << y;
        }
    }
    // Spot check by hand: Right turns the stored picture a quarter clockwise, so the upright top row
    // is the stored left column read bottom to top.
    auto right = gfx::Image::make(bitmap, 1, gfx::Orientation::Right);
    auto ctx = makeContext(2, 3);
    ctx->drawImage(Rect(0, 0, 2, 3), right);
    EXPECT_EQ(px(*ctx, 0, 0), bitmap->pixelAt(0, 1));
    EXPECT_EQ(px(*ctx, 1, 0), bitmap->pixelAt(0, 0));
    EXPECT_EQ(px(*ctx, 0, 2), bitmap->pixelAt(2, 1));
}

TEST(BitmapContext, DrawBitmapIsTheClassicRawDraw) {
    // The classic formula for an upright redraw of a sideways photo: translate (0, h), rotate -pi/2 and
    // draw the raw bitmap into (0, 0, h, w).
    auto bitmap = numberedBitmap(3, 2);
    auto right = gfx::Image::make(bitmap, 1, gfx::Orientation::Right);
    const double w = 2, h = 3;
    auto ctx = makeContext(2, 3);
    ctx->concatCTM(gfx::AffineTransform::identity().translated(0, h).rotated(-M_PI / 2));
    ctx->drawBitmap(Rect(0, 0, h, w), *bitmap);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(px(*ctx, x, y), right->pixelAt(x, y)) << x << "," << y;

    // The quarter turn of the landscape operation: a bitmap of height x width, translate by the
    // height, rotate by pi/2, draw: the result's top row is the source's right column.
    auto wide = numberedBitmap(6, 2);
    auto turned = makeContext(2, 6);
    turned->translate(2, 0);
    turned->rotate(M_PI / 2);
    turned->drawBitmap(Rect(0, 0, 6, 2), *wide);
    EXPECT_EQ(px(*turned, 0, 0), wide->pixelAt(5, 0));
    EXPECT_EQ(px(*turned, 1, 0), wide->pixelAt(5, 1));
    EXPECT_EQ(px(*turned, 0, 5), wide->pixelAt(0, 0));

    // In a top-left context the raw draw comes out upside down, as the classic one does.
    auto flipped = makeContext(3, 2, AlphaInfo::PremultipliedFirst, Origin::TopLeft);
    flipped->drawBitmap(Rect(0, 0, 3, 2), *bitmap);
    EXPECT_EQ(px(*flipped, 0, 0), bitmap->pixelAt(0, 1));
    EXPECT_EQ(px(*flipped, 2, 1), bitmap->pixelAt(2, 0));
}

TEST(BitmapContext, ImagesStretchAndMayReachOutside) {
    auto bitmap = numberedBitmap(2, 2);
    auto ctx = makeContext(10, 10);
    ctx->setInterpolationQuality(gfx::InterpolationQuality::None);
    ctx->drawImage(Rect(-5, 0, 20, 10), gfx::Image::make(bitmap));   // 10 x 5 per source pixel, 5 cut off
    EXPECT_EQ(px(*ctx, 0, 0), bitmap->pixelAt(0, 0));
    EXPECT_EQ(px(*ctx, 4, 4), bitmap->pixelAt(0, 0));
    EXPECT_EQ(px(*ctx, 5, 0), bitmap->pixelAt(1, 0));
    EXPECT_EQ(px(*ctx, 9, 9), bitmap->pixelAt(1, 1));
    EXPECT_EQ(px(*ctx, 0, 5), bitmap->pixelAt(0, 1));

    // Upscaling without interpolation keeps hard steps; with it, the middle is blended.
    auto bar = gfx::Bitmap::create(2, 1, AlphaInfo::NoneSkipFirst);
    bar->setPixel(0, 0, {0, 0, 0, 255});
    bar->setPixel(1, 0, {255, 255, 255, 255});
    for (auto [q, blended] : {std::pair{gfx::InterpolationQuality::None, false},
                              std::pair{gfx::InterpolationQuality::High, true}}) {
        auto c = makeContext(20, 1);
        c->setInterpolationQuality(q);
        c->drawImage(Rect(0, 0, 20, 1), gfx::Image::make(bar));
        const int mid = px(*c, 9, 0).r;
        EXPECT_EQ(mid > 10 && mid < 245, blended) << mid;
        EXPECT_EQ(px(*c, 0, 0).r, 0);
        EXPECT_EQ(px(*c, 19, 0).r, 255);
    }
}

TEST(BitmapContext, LargeReductionsAverageInsteadOfAliasing) {
    // A one-pixel checkerboard reduced 50 times must come out mid grey everywhere.
    auto checker = gfx::Bitmap::create(500, 500, AlphaInfo::NoneSkipFirst, ColorSpace::sRGB());
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x) {
            const std::uint8_t v = (x + y) % 2 ? 255 : 0;
            checker->setPixel(x, y, {v, v, v, 255});
        }
    auto ctx = makeContext(10, 10);
    ctx->setInterpolationQuality(gfx::InterpolationQuality::Medium);
    ctx->drawImage(Rect(0, 0, 10, 10), gfx::Image::make(checker));
    for (int y = 0; y < 10; y += 3)
        for (int x = 0; x < 10; x += 3) EXPECT_NEAR(px(*ctx, x, y).r, 128, 6) << x << "," << y;
}

TEST(BitmapContext, PatternColoursTileFromTheUserOrigin) {
    // A 2 x 2 tile: red on its top row, blue on its bottom row (as it appears).
    auto tile = gfx::Bitmap::create(2, 2, AlphaInfo::NoneSkipFirst);
    for (int x = 0; x < 2; ++x) {
        tile->setPixel(x, 0, {255, 0, 0, 255});
        tile->setPixel(x, 1, {0, 0, 255, 255});
    }
    for (Origin origin : {Origin::BottomLeft, Origin::TopLeft}) {
        auto ctx = makeContext(8, 8, AlphaInfo::PremultipliedFirst, origin);
        ctx->setInterpolationQuality(gfx::InterpolationQuality::None);
        ctx->setFillColor(Color::pattern(gfx::Image::make(tile)));
        ctx->fillRect(Rect(0, 0, 8, 8));
        // Stored rows alternate red, blue from the top (8 is a whole number of tiles either way).
        for (int y = 0; y < 8; ++y)
            EXPECT_EQ(px(*ctx, 3, y), (y % 2 ? RGBA8{0, 0, 255, 255} : RGBA8{255, 0, 0, 255})) << y;
    }
    // Pattern tiles are anchored at the origin, not at the filled shape.
    auto ctx = makeContext(8, 8, AlphaInfo::PremultipliedFirst, Origin::TopLeft);
    ctx->setFillColor(Color::pattern(gfx::Image::make(tile)));
    ctx->fillRect(Rect(0, 3, 8, 2));   // rows 3 and 4: tile rows 1 and 0
    EXPECT_EQ(px(*ctx, 0, 3), (RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(px(*ctx, 0, 4), (RGBA8{255, 0, 0, 255}));
}

TEST(BitmapContext, TiledImagesCoverTheClip) {
    auto ctx = makeContext(9, 3);
    ctx->setInterpolationQuality(gfx::InterpolationQuality::None);
    auto b = numberedBitmap(3, 1);
    ctx->drawTiledImage(Rect(0, 0, 3, 1), gfx::Image::make(b));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(px(*ctx, x, y), b->pixelAt(x % 3, 0)) << x << "," << y;
}

TEST(BitmapContext, TransparencyLayersCompositeAsOneGroup) {
    auto draw = [](bool layer) {
        auto ctx = makeContext(30, 10);
        ctx->setAlpha(0.5);
        if (layer) ctx->beginTransparencyLayer();
        ctx->setFillColor(Color::p3(0, 0, 0));
        ctx->fillRect(Rect(0, 0, 20, 10));
        ctx->fillRect(Rect(10, 0, 20, 10));
        if (layer) ctx->endTransparencyLayer();
        return ctx;
    };
    auto separate = draw(false), grouped = draw(true);
    EXPECT_NEAR(alphaAt(*separate, 5, 5), 128, 1);
    EXPECT_NEAR(alphaAt(*separate, 15, 5), 191, 1);   // overlapping halves add up
    EXPECT_NEAR(alphaAt(*grouped, 5, 5), 128, 1);
    EXPECT_NEAR(alphaAt(*grouped, 15, 5), 128, 1);    // the group is composited once
    EXPECT_DOUBLE_EQ(grouped->alpha(), 0.5);

    // A layer casts one shadow for the whole group.
    auto shadowed = makeContext(40, 20);
    shadowed->setShadow({0, -5}, 0, Color::p3(0, 0, 0, 0.5));
    shadowed->beginTransparencyLayer();
    shadowed->setFillColor(Color::p3(255, 0, 0));
    shadowed->fillRect(Rect(0, 10, 20, 10));
    shadowed->fillRect(Rect(10, 10, 20, 10));
    shadowed->endTransparencyLayer();
    EXPECT_EQ(alphaAt(*shadowed, 15, 12), 128);   // the group is stored rows 0..9, its shadow 5..14
    EXPECT_EQ(alphaAt(*shadowed, 35, 12), 0);
    EXPECT_EQ(px(*shadowed, 15, 5), (RGBA8{255, 0, 0, 255}));
    shadowed->endTransparencyLayer();   // unbalanced: ignored
}

TEST(BitmapContext, SnapshotsShareUntilTheNextDrawing) {
    auto ctx = makeContext(4, 4);
    ctx->setFillColor(Color::p3(255, 0, 0));
    ctx->fillRect(Rect(0, 0, 4, 4));
    auto first = ctx->makeImage();
    EXPECT_EQ(first->bitmap().get(), &ctx->bitmap());   // no copy
    ctx->setFillColor(Color::p3(0, 255, 0));
    ctx->fillRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(first->pixelAt(1, 1), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(px(*ctx, 1, 1), (RGBA8{0, 255, 0, 255}));
    // A context can draw its own snapshot.
    auto second = ctx->makeImage();
    ctx->drawImage(Rect(0, 0, 2, 2), first);
    EXPECT_EQ(px(*ctx, 0, 3), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(second->pixelAt(0, 3), (RGBA8{0, 255, 0, 255}));
}

TEST(BitmapContext, WrapDrawsIntoAnExistingBitmap) {
    auto b = numberedBitmap(4, 4);
    auto copy = b->copy();
    auto ctx = BitmapContext::wrap(copy);
    ASSERT_TRUE(ctx);
    ctx->setFillColor(Color::p3(0, 0, 0));
    ctx->fillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(copy->pixelAt(0, 3), (RGBA8{0, 0, 0, 255}));
    EXPECT_EQ(copy->pixelAt(1, 1), b->pixelAt(1, 1));
    EXPECT_EQ(b->pixelAt(0, 3), (RGBA8{0, 120, 200, 255}));
}

TEST(BitmapContext, BadInputIsIgnoredWithoutHarm) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    auto ctx = makeContext(10, 10);
    ctx->setFillColor(Color::p3(255, 0, 0));
    ctx->translate(nan, 0);
    ctx->scale(inf, 1);
    ctx->rotate(nan);
    ctx->concatCTM({nan, 0, 0, 1, 0, 0});
    EXPECT_EQ(ctx->getCTM(), gfx::AffineTransform::identity());
    ctx->fillRect(Rect(nan, 0, 5, 5));
    ctx->fillRect(Rect(0, 0, inf, 5));
    ctx->fillEllipse(Rect(-1e12, -1e12, 2e12, 2e12));   // covers everything
    EXPECT_EQ(alphaAt(*ctx, 5, 5), 255);
    ctx->clearRect(Rect(0, 0, 10, 10));
    ctx->drawImage(Rect(0, 0, 10, 10), gfx::ImagePtr());
    ctx->drawLinearGradient(gfx::Gradient(), {0, 0}, {10, 0});
    ctx->drawLinearGradient(gfx::Gradient({Color::p3(0, 0, 0)}), {3, 3}, {3, 3});   // no direction
    ctx->drawRadialGradient(gfx::Gradient({Color::p3(0, 0, 0)}), {0, 0}, -1, {0, 0}, nan);
    ctx->setLineWidth(nan);
    ctx->setLineDash(nan, {nan, -3});
    ctx->strokeRect(Rect(1, 1, 8, 8));
    ctx->setShadow({nan, inf}, nan, Color::p3(0, 0, 0));
    ctx->fillRect(Rect(2, 2, 2, 2));
    EXPECT_EQ(px(*ctx, 3, 6), (RGBA8{255, 0, 0, 255}));
    ASSERT_EQ(alphaAt(*ctx, 5, 4), 0);
    ctx->clipToRect(Rect(nan, 0, 1, 1));   // clips everything away
    ctx->fillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(alphaAt(*ctx, 5, 4), 0);
    EXPECT_TRUE(ctx->clipBoundingBox().isNull());
}

TEST(BitmapContext, LayerBoundsLimitTheLayer) {
    auto ctx = makeContext(20, 10);
    ctx->beginTransparencyLayer(Rect(0, 0, 10, 10));
    ctx->setFillColor(Color::p3(0, 0, 0));
    ctx->fillRect(Rect(0, 0, 20, 10));
    ctx->endTransparencyLayer();
    EXPECT_EQ(alphaAt(*ctx, 5, 5), 255);
    EXPECT_EQ(alphaAt(*ctx, 15, 5), 0);
}

// One scene with every kind of drawing, to compare renders across threads.
std::vector<std::uint8_t> renderScene(int variant) {
    auto ctx = BitmapContext::create(120, 90, AlphaInfo::PremultipliedFirst);
    ctx->setFillColor(Color::p3(20 + variant, 40, 60));
    ctx->fillRect(Rect(0, 0, 120, 90));
    ctx->save();
    ctx->clip(Path::roundedRect(Rect(10, 10, 100, 70), 12));
    ctx->drawLinearGradient(gfx::Gradient({Color::srgb255(255, 0, 0), Color::p3(0, 0, 255)}), {0, 0}, {120, 90});
    ctx->setShadow({3, -3}, 4, Color::p3(0, 0, 0, 0.6));
    ctx->setFillColor(Color::srgb255(250, 250, 250));
    ctx->fillEllipse(Rect(30, 20, 50, 40));
    ctx->restore();
    ctx->drawImage(Rect(70, 5, 40, 30), gfx::Image::make(numberedBitmap(6, 5, ColorSpace::sRGB())));
    ctx->setStrokeColor(Color::white(1));
    ctx->setLineWidth(3);
    ctx->setLineDash(2, {6, 3});
    ctx->strokeRect(Rect(5, 5, 110, 80));
    const auto& b = ctx->bitmap();
    return std::vector<std::uint8_t>(b.data(), b.data() + b.byteCount());
}

TEST(BitmapContext, DistinctContextsDrawConcurrently) {
    std::vector<std::vector<std::uint8_t>> reference;
    for (int v = 0; v < 4; ++v) reference.push_back(renderScene(v));
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                if (renderScene(t % 4) != reference[std::size_t(t % 4)]) ++mismatches[std::size_t(t)];
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[std::size_t(t)], 0) << t;
}

}  // namespace
