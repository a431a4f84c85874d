#include "platform/gfx/image_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using gfx::Color;
using gfx::ImageRenderer;
using gfx::Rect;
using gfx::RGBA8;
using gfx::Size;

TEST(ImageRenderer, PixelSizeRoundsUpAndRefusesEmptySizes) {
    struct Case {
        Size points;
        double scale;
        bool ok;
        int w, h;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{887.2, 1920}, 2, true, 1775, 3840},   // fractional: nothing cut off
        {{100, 50}, 3, true, 300, 150},
        {{0.1 * 3, 10}, 10, true, 3, 100},       // 0.30000000000000004 x 10 is still 3 px
        {{10.5, 10}, 1, true, 11, 10},
        {{0, 10}, 2, false, 0, 0},
        {{10, -1}, 2, false, 0, 0},
        {{nan, 10}, 2, false, 0, 0},
        {{10, 10}, -1, false, 0, 0},
        {{10, 10}, nan, false, 0, 0},
        {{1e12, 1e12}, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(ImageRenderer::pixelSizeFor(c.points, c.scale, &w, &h), c.ok) << c.points.width;
        auto r = ImageRenderer::begin(c.points, false, c.scale);
        EXPECT_EQ(r != nullptr, c.ok) << c.points.width;
        if (!c.ok) continue;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(r->context().width(), c.w);
        EXPECT_EQ(r->context().height(), c.h);
    }
    EXPECT_FALSE(gfx::renderImage({0, 0}, false, 1, [](gfx::BitmapContext&) { FAIL() << "no context to draw"; }));
}

TEST(ImageRenderer, OpaqueFlagDecidesTheAlphaLayout) {
    auto clear = ImageRenderer::begin({4, 4}, false, 2);
    EXPECT_EQ(clear->context().alphaInfo(), gfx::AlphaInfo::PremultipliedFirst);
    EXPECT_EQ(clear->image()->pixelAt(1, 1), (RGBA8{0, 0, 0, 0}));
    auto opaque = ImageRenderer::begin({4, 4}, true, 2);
    EXPECT_EQ(opaque->context().alphaInfo(), gfx::AlphaInfo::NoneSkipFirst);
    EXPECT_FALSE(opaque->image()->hasAlpha());
    EXPECT_EQ(opaque->image()->pixelAt(1, 1), (RGBA8{0, 0, 0, 255}));
    EXPECT_TRUE(opaque->context().colorSpace()->isSame(*gfx::ColorSpace::displayP3()));
}

TEST(ImageRenderer, DrawsInPointsWithATopLeftOrigin) {
    auto image = gfx::renderImage({10, 5}, false, 2, [](gfx::BitmapContext& c) {
        EXPECT_EQ(c.getCTM(), (gfx::AffineTransform{2, 0, 0, -2, 0, 10}));
        c.setFillColor(Color::p3(255, 0, 0));
        c.fillRect(Rect(0, 0, 3, 1));   // top-left 6 x 2 pixels
    });
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2.0);
    EXPECT_EQ(image->size(), (Size{10, 5}));
    EXPECT_EQ(image->bitmapWidth(), 20);
    EXPECT_EQ(image->pixelAt(0, 0), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(image->pixelAt(5, 1), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(image->pixelAt(6, 0).a, 0);
    EXPECT_EQ(image->pixelAt(0, 2).a, 0);
}

TEST(ImageRenderer, PicturesDrawUprightAndShadowsGoDown) {
    // A 1 x 2 point picture at scale 1: red above blue.
    auto bitmap = gfx::Bitmap::create(1, 2, gfx::AlphaInfo::NoneSkipFirst);
    bitmap->setPixel(0, 0, {255, 0, 0, 255});
    bitmap->setPixel(0, 1, {0, 0, 255, 255});
    auto picture = gfx::Image::make(bitmap);
    auto image = gfx::renderImage({20, 20}, false, 2, [&](gfx::BitmapContext& c) {
        c.setInterpolationQuality(gfx::InterpolationQuality::None);
        c.drawImage(Rect(0, 0, 5, 10), picture);
        c.setShadow({0, 4}, 0, Color::p3(0, 0, 0, 1));   // 4 pt down = 8 px
        c.setFillColor(Color::p3(0, 255, 0));
        c.fillRect(Rect(10, 0, 5, 2));                   // pixels y 0..3, shadow y 8..11
    });
    EXPECT_EQ(image->pixelAt(2, 2), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(image->pixelAt(2, 18), (RGBA8{0, 0, 255, 255}));
    EXPECT_EQ(image->pixelAt(22, 2), (RGBA8{0, 255, 0, 255}));
    EXPECT_EQ(image->pixelAt(22, 6).a, 0);
    EXPECT_EQ(image->pixelAt(22, 9), (RGBA8{0, 0, 0, 255}));
    EXPECT_EQ(image->pixelAt(22, 12).a, 0);
}

TEST(ImageRenderer, TintByDestinationInAtTheRendererScale) {
    // Tint: fill with the colour, then draw the icon with destination-in; a transparent icon stays
    // transparent.
    auto icon = gfx::Bitmap::create(2, 2, gfx::AlphaInfo::PremultipliedFirst);
    icon->setPixel(0, 0, {0, 0, 0, 255});
    auto tint = [](const gfx::ImagePtr& img) {
        return gfx::renderImage(img->size(), false, 3, [&](gfx::BitmapContext& c) {
            c.setFillColor(Color::p3(51, 51, 51));
            c.fillRect(Rect(0, 0, img->size().width, img->size().height));
            c.setBlendMode(gfx::BlendMode::DestinationIn);
            c.drawImage(Rect(0, 0, img->size().width, img->size().height), img);
        });
    };
    auto out = tint(gfx::Image::make(icon));
    EXPECT_EQ(out->bitmapWidth(), 6);
    EXPECT_EQ(out->pixelAt(0, 0), (RGBA8{51, 51, 51, 255}));
    EXPECT_EQ(out->pixelAt(5, 5).a, 0);
    auto blank = tint(gfx::Image::make(gfx::Bitmap::create(2, 2)));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(blank->pixelAt(x, y).a, 0);
}

TEST(ImageRenderer, ZeroScaleMeansTheDefaultScale) {
    const double saved = ImageRenderer::defaultScale();
    ImageRenderer::setDefaultScale(3);
    auto r = ImageRenderer::begin({2, 2}, true, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->scale(), 3.0);
    EXPECT_EQ(r->context().width(), 6);
    ImageRenderer::setDefaultScale(-1);   // ignored
    EXPECT_EQ(ImageRenderer::defaultScale(), 3.0);
    ImageRenderer::setDefaultScale(saved);
}

}  // namespace
