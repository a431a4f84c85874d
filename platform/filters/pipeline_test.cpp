// The pipeline's sampling, frame cycle and bookkeeping, and the stock filters' arithmetic, on small
// pictures whose every pixel is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

#include "platform/filters/look_pictures.h"
#include "platform/filters/photo_effects.h"
#include "platform/filters/pipeline.h"
#include "platform/filters/stock_filters.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/gfx/test_support.h"

namespace filters {
namespace {

gfx::BitmapPtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst);
    b->fill(c);
    return b;
}

gfx::ImagePtr image(const gfx::BitmapPtr& b, double scale = 1, gfx::Orientation o = gfx::Orientation::Up) {
    return gfx::Image::make(b, scale, o);
}

// A picture whose pixel (x, y) has red x * 255 / (w - 1) and green y * 255 / (h - 1).
gfx::BitmapPtr ramp(int w, int h) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->setPixel(x, y, {std::uint8_t(x * 255 / std::max(w - 1, 1)), std::uint8_t(y * 255 / std::max(h - 1, 1)), 80, 255});
    return b;
}

// The identity Hald picture of level 8, as the look-up filter reads it.
gfx::BitmapPtr identityHald() {
    auto b = gfx::Bitmap::create(512, 512, gfx::AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const int i = y * 512 + x;
            auto byte = [](int v) { return std::uint8_t(std::lround(v * 255.0 / 63)); };
            b->setPixel(x, y, {byte(i % 64), byte((i / 64) % 64), byte(i / 4096), 255});
        }
    return b;
}

TEST(FilterSampler, TexelCentresBilinearAndClampedEdges) {
    // 4 x 1: red 0, 100, 200, 250.
    auto b = gfx::Bitmap::create(4, 1, gfx::AlphaInfo::NoneSkipFirst);
    const int reds[] = {0, 100, 200, 250};
    for (int x = 0; x < 4; ++x) b->setPixel(x, 0, {std::uint8_t(reds[x]), 0, 0, 255});
    Sampler s(b, Rotation::None);
    struct Case {
        float u;
        float red;
    } cases[] = {
        {0.0f, 0}, {0.125f, 0}, {0.375f, 100}, {0.25f, 50}, {0.875f, 250}, {1.0f, 250}, {2.0f, 250}, {-1.0f, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(s.channel(0, c.u, 0.5f) * 255, c.red, 1e-3) << "u " << c.u;

    // Rotated right, a 4 x 1 frame reads as 1 x 4; its top row is the stored left column.
    Sampler r(b, Rotation::RotateRight);
    EXPECT_EQ(r.width(), 1);
    EXPECT_EQ(r.height(), 4);
}

TEST(FilterSampler, PremultipliedPixelsAreReadStraight) {
    auto b = gfx::Bitmap::create(1, 1);
    b->setPixel(0, 0, {200, 100, 50, 128});
    Sampler s(b, Rotation::None);
    float p[4];
    s.sample(0.5f, 0.5f, p);
    EXPECT_NEAR(p[0] * 255, 200, 2);
    EXPECT_NEAR(p[1] * 255, 100, 2);
    EXPECT_NEAR(p[3] * 255, 128, 0.5);
}

// A picture of w x h seeded bytes, opaque or with seeded alpha (premultiplied).
gfx::BitmapPtr noise(int w, int h, unsigned seed, bool alpha = false) {
    auto b = gfx::Bitmap::create(w, h, alpha ? gfx::AlphaInfo::PremultipliedFirst : gfx::AlphaInfo::NoneSkipFirst);
    std::uint32_t state = seed * 2654435761u + 1;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return std::uint8_t(state >> 24);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, {next(), next(), next(), alpha ? next() : std::uint8_t(255)});
    return b;
}

TEST(FilterSampler, ListsAndRowsGiveTheSingleReads) {
    // Odd sizes, so that the work done several values at a time leaves a tail.
    for (bool alpha : {false, true}) {
        auto b = noise(37, 23, 5, alpha);
        Sampler s(b, Rotation::None);
        std::vector<float> u, v;
        for (int i = 0; i < 203; ++i) {
            u.push_back(float(i % 29) / 9.0f - 0.7f);
            v.push_back(float((i * 7) % 31) / 12.0f - 0.4f);
        }
        u[5] = std::nanf("");
        v[6] = -std::numeric_limits<float>::infinity();
        u[7] = std::numeric_limits<float>::infinity();
        for (int c = 0; c < 3; ++c) {
            std::vector<float> out(u.size());
            s.channels(c, u.data(), v.data(), out.data(), int(u.size()));
            for (std::size_t i = 0; i < u.size(); ++i)
                ASSERT_EQ(out[i], s.channel(c, u[i], v[i])) << "alpha " << alpha << " channel " << c << " at " << i;
        }
    }
    // Rows of an opaque picture: read at its own width, each texel (mixed with the next row by the
    // row's fraction); read at another width, the single reads at the texel centres.
    auto b = noise(45, 17, 9);
    Sampler s(b, Rotation::None);
    for (float v : {0.0f, 0.5f, (3 + 0.5f) / 17, 0.61f, 1.0f}) {
        std::vector<float> row(45 * 4);
        s.sampleRow(v, 45, row.data());
        float fy = std::clamp(v * 17 - 0.5f, 0.0f, 16.0f);
        const int y0 = int(fy), y1 = std::min(y0 + 1, 16);
        const float ay = fy - float(y0);
        for (int x = 0; x < 45; ++x)
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                const float a = float((b->row(y0)[x] >> shift) & 255) * (1.0f / 255);
                const float d = float((b->row(y1)[x] >> shift) & 255) * (1.0f / 255);
                ASSERT_EQ(row[std::size_t(x) * 4 + std::size_t(c)], ay != 0 ? a + (d - a) * ay : a) << x << " " << c;
            }
        for (int count : {13, 45 * 2 + 3}) {
            std::vector<float> other(std::size_t(count) * 4);
            s.sampleRow(v, count, other.data());
            for (int x = 0; x < count; ++x) {
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(other[std::size_t(x) * 4 + std::size_t(c)], s.channel(c, (float(x) + 0.5f) / float(count), v));
                ASSERT_EQ(other[std::size_t(x) * 4 + 3], 1.0f);
            }
        }
    }
}

// A three-input filter that records how often it drew and what input 1 held.
std::shared_ptr<ThreeInputFilter> averaging() {
    return ThreeInputFilter::create(kernel([](KernelRow& r) {
        for (int x = 0; x < r.width; ++x)
            for (int c = 0; c < 4; ++c) {
                float sum = 0;
                for (std::size_t j = 0; j < r.inputs.size(); ++j) sum += r.at(j)[x * 4 + c];
                r.out[std::size_t(x) * 4 + c] = sum / float(r.inputs.size());
            }
    }));
}

TEST(FilterCycle, DrawsOnceEveryInputHasItsFrame) {
    auto f = averaging();
    auto p0 = Picture::create(image(solid(2, 2, {30, 30, 30, 255})));
    auto p1 = Picture::create(image(solid(2, 2, {60, 60, 60, 255})));
    auto p2 = Picture::create(image(solid(2, 2, {90, 90, 90, 255})));
    // Attached without locations: 0, 1, 2 in turn.
    p0->addTarget(f);
    p1->addTarget(f);
    p2->addTarget(f);
    EXPECT_EQ(p2->targets()[0].location, 2);
    p1->processImage();
    p2->processImage();
    EXPECT_EQ(f->drawCount(), 0);
    p0->processImage();
    EXPECT_EQ(f->drawCount(), 1);
    EXPECT_EQ(f->imageFromCurrentFramebuffer()->pixelAt(0, 0).r, 60);
    // The marks are cleared: the photo alone does not draw again.
    p0->processImage();
    EXPECT_EQ(f->drawCount(), 1);
}

TEST(FilterCycle, DisabledChecksAndTheStillImageRule) {
    auto f = averaging();
    f->disableSecondFrameCheck();
    f->disableThirdFrameCheck();
    f->setInputFramebuffer(solid(2, 2, {30, 30, 30, 255}), 0);
    f->setInputFramebuffer(solid(2, 2, {60, 60, 60, 255}), 1);
    f->setInputFramebuffer(solid(2, 2, {90, 90, 90, 255}), 9);   // from N - 1 up: the last input
    f->newFrameReadyAtTime(FrameTime::indefinite(), 0);
    EXPECT_EQ(f->drawCount(), 1);
    EXPECT_EQ(f->imageFromCurrentFramebuffer()->pixelAt(0, 0).r, 60);

    // A movie frame (a real time) at input 0 while input 1 holds a still picture draws at once.
    auto g = averaging();
    g->setInputFramebuffer(solid(2, 2, {30, 30, 30, 255}), 0);
    g->setInputFramebuffer(solid(2, 2, {60, 60, 60, 255}), 1);
    g->setInputFramebuffer(solid(2, 2, {90, 90, 90, 255}), 2);
    g->newFrameReadyAtTime(FrameTime::indefinite(), 1);
    EXPECT_EQ(g->drawCount(), 0);
    g->newFrameReadyAtTime(FrameTime::at(5), 0);
    EXPECT_EQ(g->drawCount(), 1);
}

TEST(FilterCycle, RotationBookkeeping) {
    auto f = averaging();
    const gfx::Size portrait{1080, 1920};
    struct Case {
        Rotation rotation;
        gfx::Size expected;
    } cases[] = {
        {Rotation::None, {1080, 1920}},          {Rotation::RotateRight, {1920, 1080}},
        {Rotation::RotateLeft, {1920, 1080}},    {Rotation::RotateRightFlipVertical, {1920, 1080}},
        {Rotation::RotateRightFlipHorizontal, {1920, 1080}}, {Rotation::Rotate180, {1080, 1920}},
        {Rotation::FlipVertical, {1080, 1920}},  {Rotation::FlipHorizontal, {1080, 1920}},
    };
    for (const Case& c : cases) {
        f->setInputRotation(c.rotation, 1);
        const gfx::Size s = f->rotatedSize(portrait, 1);
        EXPECT_EQ(s.width, c.expected.width) << int(c.rotation);
        EXPECT_EQ(s.height, c.expected.height) << int(c.rotation);
    }
    // The output follows input 0 through its rotation.
    auto one = Filter::create(nullptr);
    one->setInputRotation(Rotation::RotateLeft, 0);
    auto out = imageByFilteringImage(one, image(ramp(4, 2)));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->bitmapWidth(), 2);
    EXPECT_EQ(out->bitmapHeight(), 4);
}

TEST(FilterImage, KeepsScaleAndOrientationAndGroupsWithoutTerminalGiveNothing) {
    auto f = SepiaFilter::create();
    auto out = imageByFilteringImage(f, image(ramp(6, 4), 3, gfx::Orientation::Right));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->scale(), 3);
    EXPECT_EQ(out->orientation(), gfx::Orientation::Right);
    EXPECT_EQ(out->bitmapWidth(), 6);
    EXPECT_FALSE(imageByFilteringImage(FilterGroup::create(), image(ramp(6, 4))));
    EXPECT_FALSE(imageByFilteringImage(MosaicFilter::create(), image(ramp(6, 4))));
}

TEST(StockFilters, ColourArithmetic) {
    const gfx::RGBA8 in{200, 120, 40, 255};
    auto src = image(solid(3, 3, in));
    auto px = [&](const gfx::ImagePtr& out) { return out ? out->pixelAt(1, 1) : gfx::RGBA8{}; };

    const gfx::RGBA8 sepia = px(imageByFilteringImage(SepiaFilter::create(), src));
    auto dot = [&](float a, float b, float c) {
        return std::min(255.0f, std::round((a * 200 + b * 120 + c * 40)));
    };
    EXPECT_NEAR(sepia.r, dot(0.393f, 0.769f, 0.189f), 1);
    EXPECT_NEAR(sepia.g, dot(0.349f, 0.686f, 0.168f), 1);
    EXPECT_NEAR(sepia.b, dot(0.272f, 0.534f, 0.131f), 1);

    const gfx::RGBA8 grey = px(imageByFilteringImage(GrayscaleFilter::create(), src));
    EXPECT_EQ(grey.r, grey.b);
    EXPECT_NEAR(grey.r, (54 * 200 + 183 * 120 + 19 * 40 + 128) >> 8, 0);

    // The identity Hald picture changes no colour by more than a level.
    auto lookup = LookupFilter::create();
    auto hald = Picture::create(image(identityHald()));
    hald->addTarget(lookup, 1);
    hald->processImage();
    auto lr = imageByFilteringImage(lookup, image(ramp(64, 64)));
    ASSERT_TRUE(lr);
    auto r = ramp(64, 64);
    int worst = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const auto a = lr->pixelAt(x, y), b = r->pixelAt(x, y);
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    EXPECT_LE(worst, 1);
}

TEST(StockFilters, OpaqueLookUpsAgreeWithTheGeneralPath) {
    // Opaque rows are looked up from their bytes, rows with alpha through the general arithmetic: a
    // photo and its copy with one clear pixel at the start of every row agree everywhere else.
    auto photo = noise(53, 11, 3);
    auto mixed = gfx::Bitmap::create(53, 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 53; ++x) mixed->row(y)[x] = x == 0 ? 0u : photo->row(y)[x];
    auto lookup = LookupFilter::create();
    auto hald = Picture::create(image(noise(512, 512, 11)));
    hald->addTarget(lookup, 1);
    hald->processImage();
    auto fast = imageByFilteringImage(lookup, image(photo));
    lookup = LookupFilter::create();
    hald->removeAllTargets();
    hald->addTarget(lookup, 1);
    hald->processImage();
    auto general = imageByFilteringImage(lookup, image(mixed));
    ASSERT_TRUE(fast && general);
    int differing = 0;
    for (int y = 0; y < 11; ++y)
        for (int x = 1; x < 53; ++x)
            differing += (fast->bitmap()->row(y)[x] & 0xffffffu) != (general->bitmap()->row(y)[x] & 0xffffffu);
    EXPECT_EQ(differing, 0);
    EXPECT_NE(fast->bitmap()->row(0)[1], photo->row(0)[1]);
}

TEST(StockFilters, BlursEdgesAndThresholds) {
    // A picture black on the left half, white on the right.
    auto half = gfx::Bitmap::create(40, 40, gfx::AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) half->setPixel(x, y, x < 20 ? gfx::RGBA8{0, 0, 0, 255} : gfx::RGBA8{255, 255, 255, 255});
    auto src = image(half);

    auto blur = GaussianBlurFilter::create();
    blur->setBlurRadiusInPixels(4);
    auto blurred = imageByFilteringImage(blur, src);
    auto reference = gfx::gaussianBlur(*half, 4, gfx::BlurEdges::Extend);
    ASSERT_TRUE(blurred);
    for (int x = 0; x < 40; x += 3) EXPECT_EQ(blurred->pixelAt(x, 20).r, reference->pixelAt(x, 20).r);
    EXPECT_GT(blurred->pixelAt(19, 20).r, 60);

    // Tilt shift: the middle band stays sharp, the top row is blurred.
    auto tilt = TiltShiftFilter::create();
    tilt->setBlurRadiusInPixels(4);
    auto t = imageByFilteringImage(tilt, src);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->pixelAt(19, 20).r, 0);
    EXPECT_GT(t->pixelAt(19, 0).r, 60);

    // Sketch draws the edge dark and flat areas white; toon draws it black.
    auto s = imageByFilteringImage(SketchFilter::create(), src);
    EXPECT_EQ(s->pixelAt(5, 5).r, 255);
    EXPECT_LT(s->pixelAt(20, 20).r, 10);
    auto toon = imageByFilteringImage(SmoothToonFilter::create(), src);
    EXPECT_EQ(toon->pixelAt(20, 20).r, 0);
    EXPECT_EQ(toon->pixelAt(35, 5).r, 255);

    // Above the mean luminance (one half) white, below black.
    auto th = imageByFilteringImage(AverageLuminanceThresholdFilter::create(), image(ramp(10, 1)));
    EXPECT_EQ(th->pixelAt(1, 0).r, 0);
    EXPECT_EQ(th->pixelAt(8, 0).r, 255);
}

TEST(StockFilters, BulgeMagnifiesAboutTheCentre) {
    auto b = BulgeDistortionFilter::create();
    b->setRadius(10);   // beyond the picture: everything is pulled towards the centre
    auto out = imageByFilteringImage(b, image(ramp(101, 101)));
    ASSERT_TRUE(out);
    const auto src = ramp(101, 101);
    EXPECT_NEAR(out->pixelAt(50, 50).r, src->pixelAt(50, 50).r, 1);
    // The left edge now shows what lay a little inside it.
    EXPECT_GT(out->pixelAt(0, 50).r, src->pixelAt(10, 50).r);
    EXPECT_LT(out->pixelAt(0, 50).r, src->pixelAt(50, 50).r);
}

TEST(PhotoEffects, NamesPicturesAndResultShape) {
    gfx::test::TempDir dir;
    auto hald = gfx::encodePNG(*image(identityHald()));
    {
        std::ofstream f(dir.file("effect-fade.png"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(hald.data()), std::streamsize(hald.size()));
    }
    setLookPicturesFolder(dir.path);
    const int decodes = lookPictureDecodeCount();
    auto sideways = image(ramp(8, 4), 3, gfx::Orientation::Right);
    auto out = applyPhotoEffect(sideways, "CIPhotoEffectFade");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->scale(), 1);
    EXPECT_EQ(out->orientation(), gfx::Orientation::Up);
    EXPECT_EQ(out->bitmapWidth(), 4);
    EXPECT_EQ(out->bitmapHeight(), 8);
    ASSERT_TRUE(applyPhotoEffect(sideways, "CIPhotoEffectFade"));
    EXPECT_EQ(lookPictureDecodeCount(), decodes + 1);   // decoded once, shared

    EXPECT_FALSE(applyPhotoEffect(sideways, "CIPhotoEffectNoir"));
    EXPECT_FALSE(applyPhotoEffect(nullptr, "CIPhotoEffectFade"));
    auto mask = applyPhotoEffect(image(solid(2, 2, {255, 255, 255, 255}), 2), "CIMaskToAlpha");
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->pixelAt(0, 0).a, 255);
    setLookPicturesFolder({});
}

}  // namespace
}  // namespace filters
