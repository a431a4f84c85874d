// The style option pictures: sizes of both forms, and their marks, frames and corners measured on
// the pixels at the drawing's own points. A sheet of every picture, large and small, is written to
// style_options.png in the build folder.
#include "editor/lab_style_pictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image_renderer.h"
#include "platform/ui/layer.h"

namespace {

namespace ls = vl::lab_style;

// At scale 1 a point is a pixel.
bool white(const gfx::ImagePtr& p, double x, double y) {
    const gfx::RGBA8 c = p->pixelAt(int(x), int(y));
    return c.a > 200 && c.r > 230 && c.g > 230 && c.b > 230;
}
bool clear(const gfx::ImagePtr& p, double x, double y) { return p->pixelAt(int(x), int(y)).a < 30; }
int greyAt(const gfx::ImagePtr& p, double x, double y) { return p->pixelAt(int(x), int(y)).r; }

TEST(StylePictures, SizesOfBothForms) {
    struct Case { const char* name; gfx::ImagePtr large, small; gfx::Size l, s; };
    const Case cases[] = {
        {"half", ls::halfImageWithPosition(0, false, 1), ls::halfImageWithPosition(0, true, 1), {66, 60}, {22, 20}},
        {"palette", ls::colorPaletteImageWithPosition(2, false, 1), ls::colorPaletteImageWithPosition(2, true, 1), {66, 60}, {22, 20}},
        {"phone pair", ls::phoneTwoImageWithStyle(0, false, 1), ls::phoneTwoImageWithStyle(0, true, 1), {72, 60}, {24, 20}},
        {"phone three", ls::phoneThreeImageWithStyle(0, false, 1), ls::phoneThreeImageWithStyle(0, true, 1), {90, 60}, {30, 20}},
        {"three collage at 2", ls::threeCollageImage(0, false), ls::threeCollageImage(0, true), {132, 120}, {44, 40}},
        {"hero", ls::heroImageWithStyle(0, false, 1), ls::heroImageWithStyle(0, true, 1), {60, 60}, {20, 20}},
        {"widget five", ls::widgetFiveImageWithStyle(0, false, 1), ls::widgetFiveImageWithStyle(0, true, 1), {72, 60}, {24, 20}},
        {"widget 3", ls::widgetImageWithLayout(3, false, 1), ls::widgetImageWithLayout(3, true, 1), {60, 60}, {20, 20}},
        {"widget 9", ls::widgetImageWithLayout(9, false, 1), ls::widgetImageWithLayout(9, true, 1), {126, 60}, {24, 20}},
        {"lineup", ls::lineupImage(0, false, 1), ls::lineupImage(0, true, 1), {60, 60}, {20, 20}},
        {"life four", ls::lifeFourImageWithStyle(0, false, 1), ls::lifeFourImageWithStyle(0, true, 1), {60, 60}, {20, 20}},
        {"four gun", ls::fourgunImageWithStyle(0, false, 1), ls::fourgunImageWithStyle(0, true, 1), {72, 60}, {24, 20}},
        {"part blur", ls::partBlurImageWithType(1, 1), ls::partBlurImageWithType(1, 1), {66, 60}, {66, 60}},
        {"layout", ls::layoutImageWithType(0, 1), ls::layoutImageWithType(1, 1), {20, 20}, {20, 20}},
        {"bricks", ls::arrangedImage(0, 1), ls::arrangedImage(1, 1), {22, 20}, {22, 20}},
        {"theme", ls::themeImageWithDark(false, 1), ls::themeImageWithDark(true, 1), {22, 20}, {22, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.large && c.small);
        EXPECT_EQ(c.large->pixelSize(), c.l);
        EXPECT_EQ(c.small->pixelSize(), c.s);
    }
    EXPECT_EQ(ls::halfImageWithPosition(0, false, 3)->pixelSize(), gfx::Size(198, 180));
}

TEST(StylePictures, FramesCornersAndMarks) {
    // Half: the bottom half filled (0), the right half (1); the 3-pt border; a 15-pt corner.
    auto half0 = ls::halfImageWithPosition(0, false, 1);
    EXPECT_TRUE(white(half0, 33, 50));
    EXPECT_TRUE(clear(half0, 33, 15));
    EXPECT_TRUE(white(half0, 1, 30));
    EXPECT_TRUE(clear(half0, 0, 0));
    auto half1 = ls::halfImageWithPosition(1, false, 1);
    EXPECT_TRUE(white(half1, 50, 20));
    EXPECT_TRUE(clear(half1, 15, 20));

    // Hero 1: horizontals at a third and two thirds; 2 slants from (T + D, 0) to (T - D, H).
    auto hero1 = ls::heroImageWithStyle(1, false, 1);
    EXPECT_TRUE(white(hero1, 30, 20));
    EXPECT_TRUE(white(hero1, 30, 40));
    EXPECT_TRUE(clear(hero1, 30, 30));
    auto hero2 = ls::heroImageWithStyle(2, false, 1);
    EXPECT_TRUE(white(hero2, 24, 2));     // T + D = 24 at the top
    EXPECT_TRUE(white(hero2, 16, 57));    // T - D = 16 at the bottom
    EXPECT_TRUE(clear(hero2, 16, 5));

    // Three collage 0 at scale 2: the vertical at W/2, the horizontal across the right half only.
    auto three = ls::threeCollageImage(0, false);
    EXPECT_TRUE(white(three, 66, 30));
    EXPECT_TRUE(white(three, 100, 60));
    EXPECT_TRUE(clear(three, 30, 60));

    // Palette: variant 0 is white with the three grey squares in a row at 3H/4.
    auto pal0 = ls::colorPaletteImageWithPosition(0, false, 1);
    EXPECT_TRUE(white(pal0, 10, 10));
    EXPECT_NEAR(greyAt(pal0, 66 / 2.0 - 15, 45), 153, 3);
    EXPECT_NEAR(greyAt(pal0, 33, 45), 102, 3);
    EXPECT_NEAR(greyAt(pal0, 33 + 15, 45), 64, 3);
    // Variant 2: the white left half, the ground on the right, the centre rectangle's dark border.
    auto pal2 = ls::colorPaletteImageWithPosition(2, false, 1);
    EXPECT_TRUE(white(pal2, 5, 5));
    EXPECT_NEAR(pal2->pixelAt(60, 5).r, 168, 3);
    EXPECT_NEAR(greyAt(pal2, 17, 30), 64, 3);   // the 5-pt border at x = W/4
    EXPECT_TRUE(white(pal2, 33, 30));

    // Phone pair 0: the left phone higher than the right.
    auto pair = ls::phoneTwoImageWithStyle(0, false, 1);
    EXPECT_TRUE(white(pair, 22, 12));
    EXPECT_TRUE(clear(pair, 22, 45));
    EXPECT_TRUE(white(pair, 50, 45));
    EXPECT_TRUE(clear(pair, 50, 12));
    EXPECT_TRUE(clear(pair, 36, 30));   // the gap either side of the centre line

    // Lineup 0: short, long, short bars standing on y = 54.
    auto lineup = ls::lineupImage(0, false, 1);
    EXPECT_TRUE(white(lineup, 13, 50));
    EXPECT_TRUE(clear(lineup, 13, 22));
    EXPECT_TRUE(white(lineup, 30, 18));
    // Lineup 7: lying bars ending at x = 54.
    auto lying = ls::lineupImage(7, false, 1);
    EXPECT_TRUE(white(lying, 50, 13));
    EXPECT_TRUE(clear(lying, 20, 13));

    // Widget layout 12: a horizontal and three verticals on the wide form.
    auto w12 = ls::widgetImageWithLayout(12, false, 1);
    for (double x : {31.5, 63.0, 94.5}) EXPECT_TRUE(white(w12, x, 10)) << x;
    EXPECT_TRUE(white(w12, 45, 30));

    // Four gun 0: the divider at W/2, the right half split at mid height, its lower part at 0.75 W.
    auto gun = ls::fourgunImageWithStyle(0, false, 1);
    EXPECT_TRUE(white(gun, 36, 10));
    EXPECT_TRUE(white(gun, 60, 30));
    EXPECT_TRUE(white(gun, 54, 50));
    EXPECT_TRUE(clear(gun, 54, 10));

    // Theme: the dark ground with white marks, the light one the other way round.
    auto dark = ls::themeImageWithDark(true, 1), light = ls::themeImageWithDark(false, 1);
    EXPECT_TRUE(white(dark, 11, 6));
    EXPECT_NEAR(greyAt(dark, 2, 12), 64, 3);
    EXPECT_NEAR(greyAt(light, 11, 6), 64, 3);
    EXPECT_TRUE(white(light, 2, 12));

    // Side by side / stacked: one line through the middle.
    EXPECT_TRUE(white(ls::layoutImageWithType(0, 1), 9.5, 5));
    EXPECT_TRUE(clear(ls::layoutImageWithType(0, 1), 5, 10));
    EXPECT_TRUE(white(ls::layoutImageWithType(1, 1), 5, 9.5));

    // Part blur 3: the corner windows show the square's corners only.
    auto corners = ls::partBlurImageWithType(3, 1);
    EXPECT_TRUE(white(corners, 16.5, 18));   // the square's left edge at x = 15
    EXPECT_TRUE(clear(corners, 33, 13));     // between the windows
}

TEST(StylePictures, ASheetOfEveryPicture) {
    std::vector<std::vector<gfx::ImagePtr>> rows;
    auto row = [&](std::function<gfx::ImagePtr(long, bool)> make, long first, long last) {
        std::vector<gfx::ImagePtr> large, small;
        for (long i = first; i <= last; ++i) {
            large.push_back(make(i, false));
            small.push_back(make(i, true));
        }
        rows.push_back(large);
        rows.push_back(small);
    };
    row([](long i, bool t) { return ls::halfImageWithPosition(i, t, 2); }, 0, 3);
    row([](long i, bool t) { return ls::colorPaletteImageWithPosition(i, t, 2); }, 0, 7);
    row([](long i, bool t) { return ls::phoneTwoImageWithStyle(i, t, 2); }, 0, 2);
    row([](long i, bool t) { return ls::phoneThreeImageWithStyle(i, t, 2); }, 0, 4);
    row([](long i, bool t) { return ls::threeCollageImage(i, t); }, 0, 3);
    row([](long i, bool t) { return ls::heroImageWithStyle(i, t, 2); }, 0, 5);
    row([](long i, bool t) { return ls::widgetFiveImageWithStyle(i, t, 2); }, 0, 2);
    row([](long i, bool t) { return ls::widgetImageWithLayout(i, t, 2); }, 1, 7);
    row([](long i, bool t) { return ls::widgetImageWithLayout(i, t, 2); }, 8, 12);
    row([](long i, bool t) { return ls::lineupImage(i, t, 2); }, 0, 11);
    row([](long i, bool t) { return ls::lifeFourImageWithStyle(i, t, 2); }, 0, 2);
    row([](long i, bool t) { return ls::fourgunImageWithStyle(i, t, 2); }, 0, 3);
    rows.push_back({ls::partBlurImageWithType(0, 2), ls::partBlurImageWithType(1, 2), ls::partBlurImageWithType(2, 2),
                    ls::partBlurImageWithType(3, 2), ls::partBlurImageWithType(4, 2)});
    rows.push_back({ls::layoutImageWithType(0, 2), ls::layoutImageWithType(1, 2), ls::arrangedImage(0, 2),
                    ls::arrangedImage(1, 2), ls::themeImageWithDark(false, 2), ls::themeImageWithDark(true, 2)});

    const double width = 12 * 140 + 20;
    double height = 10;
    for (const auto& r : rows) {
        double h = 0;
        for (const auto& p : r) h = std::max(h, p ? p->size().height : 0);
        height += h + 10;
    }
    auto root = ui::Layer::make();
    root->setBounds({0, 0, width, height});
    root->setBackgroundColor(gfx::Color::p3(26, 30, 42));
    double y = 10;
    for (const auto& r : rows) {
        double x = 10, h = 0;
        for (const auto& p : r) {
            ASSERT_TRUE(p);
            auto l = ui::Layer::make();
            l->setFrame({x, y, p->size().width, p->size().height});
            l->setContents(p);
            root->addSublayer(l);
            x += p->size().width + 10;
            h = std::max(h, p->size().height);
        }
        y += h + 10;
    }
    auto renderer = gfx::ImageRenderer::begin({width, height}, true, 2);
    ASSERT_TRUE(renderer);
    root->renderInContext(renderer->context());
    auto sheet = renderer->image();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(base::files::writeFileAtomically(std::string(VL_TEST_OUTPUT_DIR) + "/style_options.png",
                                                 gfx::encodePNG(*sheet))
                    .ok());
}

}  // namespace
