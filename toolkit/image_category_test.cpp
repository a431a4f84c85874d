#include "toolkit/image_category.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gfx/codec.h"
#include "platform/photos/request_test_support.h"

namespace {

using gfx::RGBA8;
namespace ic = vl::ImageCategory;

const RGBA8 kRed{230, 30, 30, 255}, kGreen{30, 200, 60, 255}, kBlue{40, 90, 220, 255}, kWhite{250, 250, 250, 255};

bool near(RGBA8 a, RGBA8 b, int tol = 24) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
           std::abs(a.a - b.a) <= tol;
}

// A stored w x h picture: top-left red, top-right green, bottom-left blue, bottom-right white.
gfx::BitmapPtr quadrants(int w, int h, gfx::AlphaInfo alpha = gfx::AlphaInfo::NoneSkipFirst) {
    auto b = gfx::Bitmap::create(w, h, alpha, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->setPixel(x, y, y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite));
    return b;
}

// Upright quadrant colours for each EXIF orientation of the stored quadrants picture.
struct OrientationCase {
    int exif;
    RGBA8 topLeft, topRight, bottomLeft, bottomRight;
};
const OrientationCase kOrientations[] = {
    {1, kRed, kGreen, kBlue, kWhite},   {2, kGreen, kRed, kWhite, kBlue}, {3, kWhite, kBlue, kGreen, kRed},
    {4, kBlue, kWhite, kRed, kGreen},   {5, kRed, kBlue, kGreen, kWhite}, {6, kBlue, kRed, kWhite, kGreen},
    {7, kWhite, kGreen, kBlue, kRed},   {8, kGreen, kWhite, kRed, kBlue},
};

void expectQuadrants(const gfx::Image& image, const OrientationCase& c) {
    const int w = image.bitmapWidth(), h = image.bitmapHeight();
    EXPECT_TRUE(near(image.bitmap()->pixelAt(w / 4, h / 4), c.topLeft));
    EXPECT_TRUE(near(image.bitmap()->pixelAt(3 * w / 4, h / 4), c.topRight));
    EXPECT_TRUE(near(image.bitmap()->pixelAt(w / 4, 3 * h / 4), c.bottomLeft));
    EXPECT_TRUE(near(image.bitmap()->pixelAt(3 * w / 4, 3 * h / 4), c.bottomRight));
}

TEST(ImageCategory, FixOrientationTurnsJPEGsOfAllEightOrientationsUpright) {
    auto stored = gfx::Image::make(quadrants(64, 32));
    for (const auto& c : kOrientations) {
        SCOPED_TRACE(c.exif);
        auto decoded = gfx::decodeImage(photos::testing::jpegWithOrientation(*stored, c.exif));
        ASSERT_TRUE(decoded);
        auto upright = ic::fixOrientation(decoded->image);
        ASSERT_TRUE(upright);
        EXPECT_EQ(upright->orientation(), gfx::Orientation::Up);
        const bool sideways = c.exif >= 5;
        EXPECT_EQ(upright->bitmapWidth(), sideways ? 32 : 64);
        EXPECT_EQ(upright->bitmapHeight(), sideways ? 64 : 32);
        expectQuadrants(*upright, c);

        // The resize takes the same turn at the new size.
        auto resized = ic::resizedImage(decoded->image, sideways ? gfx::Size{16, 32} : gfx::Size{32, 16},
                                        gfx::InterpolationQuality::High);
        ASSERT_TRUE(resized);
        EXPECT_EQ(resized->bitmapWidth(), sideways ? 16 : 32);
        expectQuadrants(*resized, c);

        // A crop reads the stored bitmap whatever the orientation: its top-right quadrant is green.
        auto crop = ic::croppedImage(decoded->image, {32, 0, 32, 16});
        ASSERT_TRUE(crop);
        EXPECT_EQ(crop->pixelSize(), gfx::Size(32, 16));
        EXPECT_EQ(crop->orientation(), gfx::Orientation::Up);
        EXPECT_TRUE(near(crop->pixelAt(16, 8), kGreen));
    }
}

TEST(ImageCategory, UprightImageIsReturnedItselfAndSidewaysCameraPhotoTurns) {
    auto up = gfx::Image::make(quadrants(8, 4));
    EXPECT_EQ(ic::fixOrientation(up).get(), up.get());

    auto camera = gfx::Image::make(quadrants(400, 300), 1.0, gfx::Orientation::Right);
    auto upright = ic::fixOrientation(camera);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->pixelSize(), gfx::Size(300, 400));
    expectQuadrants(*upright, kOrientations[5]);
}

TEST(ImageCategory, CropKeepsOnlyTheOverlapWithTheBitmap) {
    auto image = gfx::Image::make(quadrants(40, 20), 2.0, gfx::Orientation::Left);
    struct Case { gfx::Rect rect; int w, h; RGBA8 corner; };
    const Case cases[] = {
        {{20, 0, 20, 10}, 20, 10, kGreen},     // inside: the top-right quadrant of the stored bitmap
        {{30, 10, 50, 50}, 10, 10, kWhite},    // reaching past the bottom-right corner
        {{-5, -5, 10, 10}, 5, 5, kRed},        // reaching past the top-left corner
    };
    for (const auto& c : cases) {
        auto crop = ic::croppedImage(image, c.rect);
        ASSERT_TRUE(crop);
        EXPECT_EQ(crop->bitmapWidth(), c.w);
        EXPECT_EQ(crop->bitmapHeight(), c.h);
        EXPECT_EQ(crop->scale(), 1.0);
        EXPECT_EQ(crop->orientation(), gfx::Orientation::Up);
        EXPECT_TRUE(near(crop->pixelAt(0, 0), c.corner));
    }
    EXPECT_EQ(ic::croppedImage(image, {100, 100, 5, 5}), nullptr);
}

TEST(ImageCategory, ContentModeResizeFitsFillsAndRefusesOtherModes) {
    auto image = gfx::Image::make(quadrants(200, 100));
    auto fit = ic::resizedImageWithContentMode(image, ic::ContentModeScaleAspectFit, {50, 50},
                                               gfx::InterpolationQuality::Default);
    auto fill = ic::resizedImageWithContentMode(image, ic::ContentModeScaleAspectFill, {50, 50},
                                                gfx::InterpolationQuality::Default);
    ASSERT_TRUE(fit && fill);
    EXPECT_EQ(fit->pixelSize(), gfx::Size(50, 25));
    EXPECT_EQ(fill->pixelSize(), gfx::Size(100, 50));
    EXPECT_EQ(ic::resizedImageWithContentMode(image, 0, {50, 50}, gfx::InterpolationQuality::Default), nullptr);
    auto thumb = ic::thumbnailImage(image, 40, gfx::InterpolationQuality::High);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->pixelSize(), gfx::Size(40, 40));
    EXPECT_TRUE(near(thumb->pixelAt(5, 5), kRed));    // the centred square: left half red/blue
    EXPECT_TRUE(near(thumb->pixelAt(35, 35), kWhite));
}

// Rows (or columns) whose colour encodes their source index.
gfx::ImagePtr indexed(int w, int h, bool rows) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, RGBA8{std::uint8_t(rows ? y : x), 0, 0, 255});
    return gfx::Image::make(b);
}

TEST(ImageCategory, StretchRepeatsTheMiddlePieceWithThePartialPieceNextToTheRightCap) {
    auto v = ic::stretchVerticalWithTopInset(indexed(100, 100, true), 50, 30, {100, 160});
    ASSERT_TRUE(v);
    ASSERT_EQ(v->pixelSize(), gfx::Size(100, 160));
    for (int y = 0; y < 160; ++y) {
        const int expected = y < 50 ? y : y < 130 ? 50 + (y - 50) % 20 : 70 + (y - 130);
        ASSERT_EQ(v->pixelAt(10, y).r, expected) << "row " << y;
    }
    // 100 wide, caps 30 + 20, middle 50; target 165: 115 = 2 x 50 + 15.
    auto h = ic::stretchHorizontalWithLeftInset(indexed(100, 10, false), 30, 20, {165, 10});
    ASSERT_TRUE(h);
    for (int x = 0; x < 165; ++x) {
        const int expected = x < 30 ? x : x < 130 ? 30 + (x - 30) % 50 : x < 145 ? 30 + (x - 130) : 80 + (x - 145);
        ASSERT_EQ(h->pixelAt(x, 5).r, expected) << "column " << x;
    }
}

TEST(ImageCategory, TintFillsOnlyOpaquePixelsAndRoundingClearsCorners) {
    auto icon = gfx::Bitmap::create(20, 20, gfx::AlphaInfo::PremultipliedFirst);
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x) icon->setPixel(x, y, RGBA8{0, 0, 0, 255});
    auto tinted = ic::changedWithTintColor(gfx::Image::make(icon), gfx::Color::p3(4, 178, 106));
    ASSERT_TRUE(tinted);
    EXPECT_EQ(tinted->pixelAt(10, 10), (RGBA8{4, 178, 106, 255}));
    EXPECT_EQ(tinted->pixelAt(1, 1).a, 0);
    auto clear = ic::changedWithTintColor(gfx::Image::make(gfx::Bitmap::create(8, 8)), gfx::Color::p3(255, 0, 0));
    ASSERT_TRUE(clear);
    for (int y = 0; y < clear->bitmapHeight(); ++y)
        for (int x = 0; x < clear->bitmapWidth(); ++x) ASSERT_EQ(clear->pixelAt(x, y).a, 0);

    auto photo = gfx::Image::make(quadrants(40, 40));
    auto rounded = ic::imageWithCornerRadius(photo, 10, gfx::CornerTopLeft);
    ASSERT_TRUE(rounded);
    EXPECT_EQ(rounded->pixelAt(0, 0).a, 0);          // rounded top-left corner
    EXPECT_EQ(rounded->pixelAt(39, 0).a, 255);       // square top-right corner
    EXPECT_TRUE(near(rounded->pixelAt(39, 0), kGreen));
}

}  // namespace
