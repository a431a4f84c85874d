#include "toolkit/public_function.h"

#include <gtest/gtest.h>

#include "platform/gfx/image_renderer.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"

namespace {

using gfx::RGBA8;
namespace pf = vl::PublicFunction;

const RGBA8 kRed{230, 30, 30, 255}, kGreen{30, 200, 60, 255}, kBlue{40, 90, 220, 255};

gfx::ImagePtr solid(int w, int h, RGBA8 c, gfx::AlphaInfo alpha = gfx::AlphaInfo::PremultipliedFirst) {
    auto b = gfx::Bitmap::create(w, h, alpha);
    b->fill(c);
    return gfx::Image::make(b);
}

// Columns coloured by their index (red channel), rows by theirs (green channel).
gfx::ImagePtr gridPicture(int w, int h) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::PremultipliedFirst);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, RGBA8{std::uint8_t(x), std::uint8_t(y), 0, 255});
    return gfx::Image::make(b);
}

TEST(PublicFunction, ScreenshotsOfAViewTreeAtScalesOneTwoAndThree) {
    // A 40 x 30 pt red view with a 10 x 10 pt blue subview at (20, 10) and a green layer at (0, 20).
    auto root = ui::make<ui::View>(gfx::Rect{0, 0, 40, 30});
    root->setBackgroundColor(gfx::Color::p3(kRed.r, kRed.g, kRed.b));
    auto child = ui::make<ui::View>(gfx::Rect{20, 10, 10, 10});
    child->setBackgroundColor(gfx::Color::p3(kBlue.r, kBlue.g, kBlue.b));
    root->addSubview(child);
    auto strip = ui::Layer::make();
    strip->setFrame(gfx::Rect{0, 20, 10, 10});
    strip->setBackgroundColor(gfx::Color::p3(kGreen.r, kGreen.g, kGreen.b));
    root->layer()->addSublayer(strip);

    for (double scale : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        const double saved = gfx::ImageRenderer::defaultScale();
        gfx::ImageRenderer::setDefaultScale(scale);
        auto byView = pf::screenshotWithView(root, 0);
        gfx::ImageRenderer::setDefaultScale(saved);
        auto byLayer = pf::screenshotWithLayer(root->layer(), scale);
        for (const auto& shot : {byView, byLayer}) {
            ASSERT_TRUE(shot);
            EXPECT_EQ(shot->scale(), scale);
            EXPECT_EQ(shot->pixelSize(), gfx::Size(40 * scale, 30 * scale));
            const auto px = [&](double x, double y) { return shot->pixelAt(int(x * scale), int(y * scale)); };
            EXPECT_EQ(px(5, 5), kRed);
            EXPECT_EQ(px(25, 15), kBlue);
            EXPECT_EQ(px(5, 25), kGreen);
            EXPECT_EQ(px(19.6, 15), kRed);   // just left of the subview's edge
        }
    }
}

TEST(PublicFunction, BoxBlurKernelFollowsTheRadiusRule) {
    struct Case { double radius; int kernel; };
    const Case cases[] = {{0, 1}, {0.5, 21}, {1, 41}, {30, 21}, {-1, 21}, {0.26, 11}, {std::nan(""), 21}};
    for (const auto& c : cases) EXPECT_EQ(pf::blurKernelForRadius(c.radius), c.kernel) << c.radius;

    // A one-pixel white dot on black spreads over exactly the kernel's square.
    auto b = gfx::Bitmap::create(61, 61, gfx::AlphaInfo::NoneSkipFirst);
    b->setPixel(30, 30, RGBA8{255, 255, 255, 255});
    for (const auto& c : {Case{0, 1}, Case{0.5, 21}}) {
        auto blurred = pf::gaussianBlurFilterWithImage(gfx::Image::make(b), c.radius);
        ASSERT_TRUE(blurred);
        const int half = c.kernel / 2;
        EXPECT_GT(blurred->pixelAt(30 + half, 30 - half).r, 0);
        EXPECT_EQ(blurred->pixelAt(30 + half + 1, 30).r, 0);
    }
}

TEST(PublicFunction, QuarterTurnClipBorderAndScale) {
    auto land = pf::landscapeImageRef(gridPicture(30, 10));
    ASSERT_TRUE(land);
    ASSERT_EQ(land->pixelSize(), gfx::Size(10, 30));
    for (int x = 0; x < 10; ++x) EXPECT_EQ(land->pixelAt(x, 0), (RGBA8{29, std::uint8_t(x), 0, 255}));

    // A rectangle reaching past the bottom-right corner: the piece sits in the lower-left corner.
    auto clip = pf::clipWithImage(gridPicture(30, 10), gfx::Rect{20, 5, 20, 10});
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->pixelSize(), gfx::Size(20, 10));
    EXPECT_EQ(clip->pixelAt(0, 5), (RGBA8{20, 5, 0, 255}));
    EXPECT_EQ(clip->pixelAt(9, 9), (RGBA8{29, 9, 0, 255}));
    EXPECT_EQ(clip->pixelAt(0, 4).a, 0);
    EXPECT_EQ(clip->pixelAt(10, 9).a, 0);

    auto framed = pf::addBorderToImage(solid(100, 50, kRed), 10, gfx::Color::p3(kBlue.r, kBlue.g, kBlue.b));
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->pixelSize(), gfx::Size(120, 70));
    EXPECT_FALSE(framed->hasAlpha());
    EXPECT_EQ(framed->pixelAt(5, 5), kBlue);
    EXPECT_EQ(framed->pixelAt(60, 35), kRed);
    EXPECT_EQ(pf::addBorderToImage(nullptr, 10, gfx::Color::black()), nullptr);

    auto scaled = pf::scaleImage(gridPicture(100, 100), {200, 100});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->pixelSize(), gfx::Size(200, 100));
    EXPECT_NEAR(scaled->pixelAt(100, 0).g, 25, 2);   // drawn 200 x 200 at y = -50
    EXPECT_EQ(pf::scaleImage(gridPicture(10, 10), {0, 100}), nullptr);

    auto rounded = pf::createRoundedRectImage(solid(40, 40, kGreen), 10);
    ASSERT_TRUE(rounded);
    // Quarter circles of radius 10 round each corner: pixels past an arc are clear, the arcs'
    // centres and the edges' middles stay whole.
    for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {2, 1}, {38, 1}, {1, 38}, {39, 39}, {37, 38}})
        EXPECT_EQ(rounded->pixelAt(x, y).a, 0) << x << "," << y;
    for (auto [x, y] : {std::pair{20, 20}, {10, 10}, {29, 10}, {10, 29}, {29, 29}, {7, 3}, {20, 0}, {0, 20},
                        {39, 20}, {20, 39}})
        EXPECT_EQ(rounded->pixelAt(x, y), kGreen) << x << "," << y;
    EXPECT_EQ(pf::createRoundedRectImage(solid(40, 40, kGreen), 0)->pixelAt(0, 0), kGreen);

    // 90 degrees counter-clockwise into a square: the picture's right column becomes its top row.
    auto turned = pf::rotateImage(gridPicture(20, 20), 90, {20, 20}, true);
    ASSERT_TRUE(turned);
    EXPECT_NEAR(turned->pixelAt(10, 0).r, 19, 1);
    // Drawn at the main screen's scale: 1 here, whatever screen an earlier test set up.
    const double savedScale = gfx::ImageRenderer::defaultScale();
    gfx::ImageRenderer::setDefaultScale(1);
    auto diagonal = pf::rotateImage(solid(30, 40, kRed), 45.0);
    gfx::ImageRenderer::setDefaultScale(savedScale);
    ASSERT_TRUE(diagonal);
    EXPECT_EQ(diagonal->size(), gfx::Size(50, 50));
    EXPECT_EQ(diagonal->pixelAt(0, 0).a, 0);
    EXPECT_EQ(diagonal->pixelAt(25, 25), kRed);
    EXPECT_DOUBLE_EQ(pf::lengthBetweenPoint({0, 0}, {3, 4}), 5.0);
}

}  // namespace
