// Image views: where each content mode puts the pixels, the picture's scale and orientation, the
// crop made by a clipping parent, and template tinting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/gfx/image_renderer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"

namespace {

const gfx::RGBA8 kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kNone{0, 0, 0, 0};

// w x h pixels, the left half red and the right half blue.
gfx::ImagePtr halves(int w, int h, double scale = 1, gfx::Orientation o = gfx::Orientation::Up) {
    auto bitmap = gfx::Bitmap::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, x < w / 2 ? kRed : kBlue);
    return gfx::Image::make(bitmap, scale, o);
}

bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

std::string str(gfx::RGBA8 p) {
    return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," +
           std::to_string(p.a) + ")";
}

TEST(ImageView, ContentModesPlaceThePixels) {
    struct Sample {
        int x, y;
        gfx::RGBA8 colour;
    };
    struct Case {
        const char* name;
        ui::ContentMode mode;
        std::vector<Sample> samples;
    };
    // A 40 x 20 picture in a 100 x 100 view.
    const Case cases[] = {
        {"scale to fill", ui::ContentMode::ScaleToFill, {{10, 50, kRed}, {90, 50, kBlue}, {30, 1, kRed}, {70, 98, kBlue}}},
        {"redraw stretches too", ui::ContentMode::Redraw, {{10, 2, kRed}, {90, 97, kBlue}}},
        {"aspect fit letterboxes", ui::ContentMode::ScaleAspectFit,
         {{50, 10, kNone}, {50, 90, kNone}, {10, 30, kRed}, {90, 70, kBlue}, {10, 24, kNone}, {10, 25, kRed}, {10, 74, kRed}, {10, 75, kNone}}},
        {"aspect fill covers and crops", ui::ContentMode::ScaleAspectFill,
         {{1, 1, kRed}, {43, 50, kRed}, {57, 50, kBlue}, {98, 98, kBlue}}},
        {"centre, no scaling", ui::ContentMode::Center,
         {{30, 40, kRed}, {69, 59, kBlue}, {29, 50, kNone}, {70, 50, kNone}, {50, 39, kNone}, {50, 60, kNone}}},
        {"top", ui::ContentMode::Top, {{30, 0, kRed}, {69, 19, kBlue}, {50, 20, kNone}, {29, 5, kNone}}},
        {"bottom", ui::ContentMode::Bottom, {{30, 80, kRed}, {69, 99, kBlue}, {50, 79, kNone}}},
        {"left", ui::ContentMode::Left, {{0, 40, kRed}, {39, 59, kBlue}, {40, 50, kNone}}},
        {"right", ui::ContentMode::Right, {{60, 40, kRed}, {99, 59, kBlue}, {59, 50, kNone}}},
        {"top left", ui::ContentMode::TopLeft, {{0, 0, kRed}, {39, 19, kBlue}, {40, 10, kNone}, {10, 20, kNone}}},
        {"top right", ui::ContentMode::TopRight, {{60, 0, kRed}, {99, 0, kBlue}, {59, 5, kNone}}},
        {"bottom left", ui::ContentMode::BottomLeft, {{0, 80, kRed}, {39, 99, kBlue}, {10, 79, kNone}}},
        {"bottom right", ui::ContentMode::BottomRight, {{60, 80, kRed}, {99, 99, kBlue}, {59, 90, kNone}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = ui::make<ui::ImageView>(gfx::Rect{0, 0, 100, 100}, halves(40, 20));
        view->setContentMode(c.mode);
        auto img = view->snapshotImage(1);
        ASSERT_TRUE(img);
        for (const auto& s : c.samples) {
            const gfx::RGBA8 got = img->pixelAt(s.x, s.y);
            EXPECT_TRUE(near(got, s.colour)) << "at " << s.x << "," << s.y << ": " << str(got);
        }
    }
}

TEST(ImageView, HonoursThePicturesScaleAndOrientation) {
    // 40 x 20 pixels at scale 2 is 20 x 10 points, centred without scaling.
    auto view = ui::make<ui::ImageView>(gfx::Rect{0, 0, 100, 100}, halves(40, 20, 2));
    EXPECT_EQ(view->intrinsicContentSize(), (gfx::Size{20, 10}));
    view->setContentMode(ui::ContentMode::Center);
    auto img = view->snapshotImage(2);
    ASSERT_TRUE(img);
    EXPECT_TRUE(near(img->pixelAt(80, 90), kRed));
    EXPECT_TRUE(near(img->pixelAt(119, 109), kBlue));
    EXPECT_TRUE(near(img->pixelAt(79, 100), kNone));
    EXPECT_TRUE(near(img->pixelAt(100, 89), kNone));

    // A picture stored sideways shows upright: every pixel as the picture reads upright.
    for (auto o : {gfx::Orientation::Right, gfx::Orientation::Left, gfx::Orientation::DownMirrored}) {
        SCOPED_TRACE(int(o));
        auto picture = halves(40, 20, 1, o);
        auto sideways = ui::make<ui::ImageView>(gfx::Rect{0, 0, 60, 60}, picture);
        sideways->setContentMode(ui::ContentMode::TopLeft);
        EXPECT_EQ(sideways->sizeThatFits({}), picture->size());
        auto shot = sideways->snapshotImage(1);
        ASSERT_TRUE(shot);
        const gfx::Size ps = picture->pixelSize();
        for (int y = 1; y < int(ps.height); y += 3)
            for (int x = 1; x < int(ps.width); x += 3)
                ASSERT_TRUE(near(shot->pixelAt(x, y), picture->pixelAt(x, y))) << x << "," << y;
    }
}

TEST(ImageView, LargerThanItsClippingParentCropsExactly) {
    // A 100 x 100 picture of 10-pixel cells, each its own colour.
    auto bitmap = gfx::Bitmap::create(100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            bitmap->setPixel(x, y, {std::uint8_t(x / 10 * 25), std::uint8_t(y / 10 * 25), 200, 255});
    auto picture = gfx::Image::make(bitmap);

    auto root = ui::make<ui::View>(gfx::Rect{0, 0, 120, 120});
    root->setBackgroundColor(gfx::Color::whiteColor());
    auto clip = ui::make<ui::View>(gfx::Rect{10, 10, 50, 50});
    clip->setClipsToBounds(true);
    auto view = ui::make<ui::ImageView>(gfx::Rect{-23, -37, 100, 100}, picture);
    view->setContentMode(ui::ContentMode::ScaleAspectFill);
    root->addSubview(clip);
    clip->addSubview(view);

    // At scale 2 the picture is magnified, so pixels next to a cell boundary blend two cells; those
    // are left out (the parent's edges fall inside cells, so every edge pixel is still checked).
    auto blended = [](double v) {
        const double f = v - 10 * std::floor(v / 10);
        return f < 0.75 || f > 9.25;
    };
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto shot = root->snapshotImage(scale);
        ASSERT_TRUE(shot);
        const int n = int(120 * scale);
        int mismatches = 0;
        for (int py = 0; py < n; ++py) {
            for (int px = 0; px < n; ++px) {
                const double x = (px + 0.5) / scale, y = (py + 0.5) / scale;
                gfx::RGBA8 expected{255, 255, 255, 255};
                if (x >= 10 && x < 60 && y >= 10 && y < 60) {
                    const double ix = x - 10 + 23, iy = y - 10 + 37;
                    if (scale > 1 && (blended(ix) || blended(iy))) continue;
                    expected = picture->pixelAt(int(ix), int(iy));
                }
                if (!near(shot->pixelAt(px, py), expected, 1) && ++mismatches < 5)
                    ADD_FAILURE() << "pixel " << px << "," << py << ": " << str(shot->pixelAt(px, py)) << " expected "
                                  << str(expected);
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(ImageView, TemplateRenderingFillsTheShapeWithTheTint) {
    // A red disc on transparent corners.
    auto disc = gfx::renderImage({20, 20}, false, 1, [](gfx::BitmapContext& ctx) {
        ctx.setFillColor(gfx::Color::p3(255, 0, 0));
        ctx.fillEllipse({0, 0, 20, 20});
    });
    auto view = ui::make<ui::ImageView>(gfx::Rect{0, 0, 20, 20}, disc);
    view->setRenderingMode(ui::ImageRenderingMode::AlwaysTemplate);
    view->setTintColor(gfx::Color::p3(0, 255, 0));
    auto shot = view->snapshotImage(1);
    EXPECT_TRUE(near(shot->pixelAt(10, 10), {0, 255, 0, 255}));
    EXPECT_TRUE(near(shot->pixelAt(0, 0), kNone));
    view->setTintColor(gfx::Color::p3(0, 0, 255));   // follows the tint
    EXPECT_TRUE(near(view->snapshotImage(1)->pixelAt(10, 10), kBlue));
    view->setRenderingMode(ui::ImageRenderingMode::Automatic);
    EXPECT_TRUE(near(view->snapshotImage(1)->pixelAt(10, 10), kRed));

    // The highlighted picture replaces the picture while highlighted.
    view->setHighlightedImage(halves(20, 20));
    EXPECT_TRUE(near(view->snapshotImage(1)->pixelAt(15, 10), kRed));
    view->setHighlighted(true);
    EXPECT_TRUE(near(view->snapshotImage(1)->pixelAt(15, 10), kBlue));
}

}  // namespace
