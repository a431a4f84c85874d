// The catalogue's tool tiles (widgets 0, Grid 1, wallpaper 3, watermark 4, video frames 5): each is
// made by the registry, sits in its catalogue row, and draws its own static picture, checked by
// the rendered pixels of the tile.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "canvas/lab_registry.h"
#include "canvas/lab_thumb_layout.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/collage_lab_view.h"
#include "templates/collage-b/video_lab_view.h"
#include "templates/collage-b/wallpaper_lab_view.h"
#include "templates/collage-b/watermark_lab_view.h"
#include "templates/collage-b/widgets_lab_view.h"
#include "toolkit/watermark_node.h"
#include "toolkit/watermark_registry.h"

namespace {

using vl::LabType;

// SetUp runs before each test, so the main-thread mark and the registrations are in place before a
// tile is asked for, whatever test runs first.
class FeatureTiles : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageB();
    }
};

// Goes through the shared registry instead of constructing T, so a type registered to another
// class fails the cast and gives null just as an unregistered one does. The frame is set before
// setupViews because the layout depends on it, and the main loop is then run until idle so that
// queued work is done before a test reads the views.
template <class T>
std::shared_ptr<T> tile(gfx::Size size) {
    auto made = std::dynamic_pointer_cast<T>(vl::LabRegistry::shared().makeThumb(T::kLabType));
    EXPECT_TRUE(made) << "lab type " << T::kLabType;
    if (!made) return nullptr;
    made->setFrame({gfx::Point{}, size});
    made->setupViews();
    base::MainLoop::runUntilIdle(1);
    return made;
}

// The tile drawn at scale 2, also written under the test output folder for a look.
gfx::ImagePtr drawn(vl::LabBaseView& view, const std::string& name) {
    // A null snapshot skips the file and goes back to the caller, which asserts on it before
    // reading pixels.
    gfx::ImagePtr shot = view.snapshotImage(2);
    if (shot) gfx::writeImageFile(std::string(VL_TEST_OUTPUT_DIR) + "/tile_" + name + ".png", *shot, gfx::ImageFileType::PNG);
    return shot;
}

// The pixel at a point (scale 2).
gfx::RGBA8 at(const gfx::Image& shot, double x, double y) { return shot.pixelAt(int(x * 2), int(y * 2)); }

// Compares the three colour channels, each within the tolerance, and leaves alpha out; the tests
// that care about clear or opaque pixels read the alpha themselves.
bool near(gfx::RGBA8 p, int r, int g, int b, int tolerance = 6) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

void expectFrame(const gfx::Rect& got, const gfx::Rect& want, const std::string& what) {
    EXPECT_NEAR(got.x(), want.x(), 1e-9) << what;
    EXPECT_NEAR(got.y(), want.y(), 1e-9) << what;
    EXPECT_NEAR(got.width(), want.width(), 1e-9) << what;
    EXPECT_NEAR(got.height(), want.height(), 1e-9) << what;
}

TEST_F(FeatureTiles, EveryToolTileHasItsCatalogueRow) {
    // A phone catalogue 390 wide: W = H = 175, F = 155, G = 165.
    const auto box = vl::LabThumbBox::make({390, 700}, false, false);
    // The factor is the single-precision 1.2 widened to double. With a plain 1.2 the expected
    // width G / k would be off by about 5e-6, far beyond the 1e-9 allowed below.
    const double F = box.F(), G = box.G(), k = double(1.2f);
    // Expected sizes for this box: type 0 is 155 square, the smaller of F and G. For types 1 and 4
    // a width of 155 would need a height of 186, more than 165, so the height is held at 165 and
    // the width becomes about 137.5. Type 5 is 155 x 116.25.
    const struct {
        LabType type;
        gfx::Size size;
    } rows[] = {
        {0, {std::min(F, G), std::min(F, G)}},
        {1, {G / k, G}},   // 1.2 F > G
        {3, {F, F}},
        {4, {G / k, G}},
        {5, {F, 0.75 * F}},
    };
    // The row is dereferenced right after the lookup, so a missing one must end the test here.
    for (const auto& row : rows) {
        const vl::LabThumbRow* r = vl::LabThumbLayout::shared().row(row.type);
        ASSERT_TRUE(r) << row.type;
        const gfx::Size size = vl::LabThumbLayout::regularSize(*r, {}, box);
        EXPECT_NEAR(size.width, row.size.width, 1e-9) << row.type;
        EXPECT_NEAR(size.height, row.size.height, 1e-9) << row.type;
    }
    // A wide, short box: the wallpaper square is never capped; the 1.2 tiles are F wide when they fit.
    vl::LabThumbBox wide = box;
    // F follows W less 20, as 175 gave 155, so W = 100 gives 80. The height 1.2 x 80 = 96 fits
    // easily under 400 and the cap does not act.
    wide.W = 100;
    wide.H = 400;
    EXPECT_NEAR(vl::LabThumbLayout::regularSize(*vl::LabThumbLayout::shared().row(1), {}, wide).height, k * 80, 1e-9);
    // Now the box is less high than the square is wide, and the type 3 tile must still come out 80
    // high.
    wide.H = 50;
    EXPECT_NEAR(vl::LabThumbLayout::regularSize(*vl::LabThumbLayout::shared().row(3), {}, wide).height, 80, 1e-9);
}

TEST_F(FeatureTiles, WidgetsKeepTheirSquaresInTheTopCornersAndStretchTheBar) {
    // The second size doubles only the width: the squares must keep their side while the bar grows
    // from 140 to 300.
    for (gfx::Size size : {gfx::Size{160, 160}, gfx::Size{320, 160}}) {
        auto widgets = tile<vl::WidgetsLabView>(size);
        ASSERT_TRUE(widgets);
        ASSERT_EQ(widgets->viewArray.size(), 3u);
        // The side is what remains of the height after two margins of 10 and a gap of 6, halved:
        // (160 - 26) / 2 = 67. At width 160 the right square starts at 83, which leaves the same
        // gap of 6 between the squares.
        const double a = (size.height - 26) / 2, W = size.width, H = size.height;
        expectFrame(widgets->viewArray[0]->frame(), {10, 10, a, a}, "left square");
        expectFrame(widgets->viewArray[1]->frame(), {W - 10 - a, 10, a, a}, "right square");
        expectFrame(widgets->viewArray[2]->frame(), {10, H - 10 - a, W - 20, a}, "bar");
        auto shot = drawn(*widgets, "widgets_" + std::to_string(int(W)));
        ASSERT_TRUE(shot);
        EXPECT_TRUE(near(at(*shot, 10 + a / 2, 10 + a / 2), 235, 239, 242)) << "left square";
        EXPECT_TRUE(near(at(*shot, W - 10 - a / 2, 10 + a / 2), 235, 239, 242)) << "right square";
        EXPECT_TRUE(near(at(*shot, W / 2, H - 10 - a / 2), 235, 239, 242)) << "bar";
        // Three points below the squares is the middle of the 6-point gap above the bar, y = 80
        // for a height of 160.
        EXPECT_TRUE(near(at(*shot, W / 2 + (W > H ? 0 : 0), 10 + a + 3), 255, 255, 255)) << "gap between";
        // The rounded corner leaves the square's own corner white.
        EXPECT_TRUE(near(at(*shot, 10.5, 10.5), 255, 255, 255));
    }
}

TEST_F(FeatureTiles, GridTileShowsTwoGreyLinesInThirds) {
    auto grid = tile<vl::CollageLabView>({150, 180});
    ASSERT_TRUE(grid);
    // Each line is 2 thick and centred on a third of the height: 180 / 3 = 60 gives a top of 59,
    // and 120 gives 119.
    expectFrame(grid->line1View->frame(), {0, 59, 150, 2}, "line 1");
    expectFrame(grid->line2View->frame(), {0, 119, 150, 2}, "line 2");
    auto shot = drawn(*grid, "grid");
    ASSERT_TRUE(shot);
    EXPECT_TRUE(near(at(*shot, 75, 60), 168, 174, 176));
    EXPECT_TRUE(near(at(*shot, 75, 120), 168, 174, 176));
    EXPECT_TRUE(near(at(*shot, 75, 90), 255, 255, 255));
}

TEST_F(FeatureTiles, WallpaperCardsUseThePortraitRatioOfTheScreen) {
    const struct {
        gfx::Size screen;
        double ratio;
    } ratios[] = {{{390, 844}, 390.0 / 844}, {{844, 390}, 390.0 / 844}, {{0, 844}, 0.75}, {{390, 0}, 0.75}};
    // The ratio is the shorter side over the longer, so turning the screen changes nothing; a zero
    // side falls back to 0.75 instead of giving 0 or a division by zero.
    for (const auto& r : ratios) EXPECT_DOUBLE_EQ(vl::WallpaperLabView::portraitRatio(r.screen), r.ratio);

    auto wallpaper = tile<vl::WallpaperLabView>({155, 155});
    ASSERT_TRUE(wallpaper);
    // The card widths depend on the main screen of the machine running the test, so every
    // expectation below is derived from this ratio and not written as a number.
    const double c = vl::WallpaperLabView::portraitRatio(ui::Screen::main().bounds().size);
    const double pw = c * 155;
    expectFrame(wallpaper->photoView->frame(), {(155 - pw) / 2, 0, pw, 155}, "photo card");
    // The colour card is centred 30 points left of the middle at 0.9 of the photo card's size, the
    // gradient card 30 right at 0.95. Their tops of 0.1 and 0.05 of the height put both bottoms on
    // the tile's lower edge: 15.5 + 139.5 = 155.
    expectFrame(wallpaper->colorView->frame(), {77.5 - 30 - 0.45 * pw, 155 * 0.1, 0.9 * pw, 0.9 * 155}, "colour card");
    expectFrame(wallpaper->gradientView->frame(), {77.5 + 30 - 0.475 * pw, 155 * 0.05, 0.95 * pw, 0.95 * 155}, "gradient card");
    ASSERT_FALSE(wallpaper->nodeArray.empty());
    EXPECT_NEAR(wallpaper->nodeArray.front()->targetRatio, c, 1e-12);
    // Stacked gradient, colour, photo: the photo card on top.
    ASSERT_GE(wallpaper->subviews().size(), 3u);
    // Later subviews draw over earlier ones, so the photo card has to be the last entry.
    const auto& views = wallpaper->subviews();
    EXPECT_EQ(views[views.size() - 1].get(), wallpaper->photoView.get());

    auto shot = drawn(*wallpaper, "wallpaper");
    ASSERT_TRUE(shot);
    // Clear outside the cards; the colour card shows at the left, the gradient card's lower end
    // (the cyan) at the right, beyond the photo card.
    EXPECT_EQ(at(*shot, 2, 2).a, 0);
    // These edges bound the strips where a rear card shows past the photo card. With a ratio of
    // 0.75, pw is 116.25 and the left strip is 30 - 0.05 x 116.25, about 24 points wide; each
    // sample is taken halfway across its strip.
    const double photoLeft = (155 - pw) / 2, photoRight = photoLeft + pw;
    const double colourLeft = 77.5 - 30 - 0.45 * pw, gradientRight = 77.5 + 30 + 0.475 * pw;
    if (colourLeft + 2 < photoLeft) EXPECT_TRUE(near(at(*shot, (colourLeft + photoLeft) / 2, 120), 79, 154, 143, 10));
    if (gradientRight - 2 > photoRight) {
        const gfx::RGBA8 low = at(*shot, (gradientRight + photoRight) / 2, 150);
        EXPECT_GT(low.g, 200);
        EXPECT_GT(low.b, 200);
    }
    // The demo photo fills the photo card (not the clear background).
    EXPECT_EQ(at(*shot, 77.5, 77.5).a, 255);
}

TEST_F(FeatureTiles, WatermarkBadgeSpansTheTileOrIsLimitedToAQuarterOfItsHeight) {
    const struct {
        double ratio;
        gfx::Rect frame;
    } badges[] = {
        {4, {10, 200 - 10 - 35, 140, 35}},    // wide: W - 20 across
        {1, {(160 - 50) / 2.0, 140, 50, 50}},  // square: a quarter of the height
        {0.5, {(160 - 25) / 2.0, 140, 25, 50}},
        {0, {(160 - 50) / 2.0, 140, 50, 50}},  // no ratio: square
    };
    // In a 160 x 200 tile the badge may be 140 wide and 50 high. Ratio 4 gives 140 / 4 = 35 high
    // and fits; ratio 1 would be 140 high, so the height is held at 50 and the width becomes 50
    // times the ratio, centred, with the bottom still 10 above the edge.
    for (const auto& b : badges)
        expectFrame(vl::WatermarkLabView::badgeFrame({160, 200}, b.ratio), b.frame, "ratio " + std::to_string(b.ratio));

    // The watermark styles live above the templates; a stand-in style 8 fills itself with its tint
    // and records the texts it was given.
    std::string device, title = "unset";
    vl::WatermarkStyleRegistry::shared().registerStyle(8, [&](const gfx::Rect& frame) -> std::shared_ptr<vl::WatermarkStyleView> {
        // The pointers stay null until the factory fills them in after construction, hence the
        // checks in setupViews.
        struct Plain : vl::WatermarkStyleView {
            std::string *device = nullptr, *title = nullptr;
            void setupViews() override {
                setBackgroundColor(watermarkTintColor);
                if (device) *device = deviceString;
                if (title) *title = watermarkString;
            }
        };
        auto view = ui::make<Plain>(frame);
        view->device = &device;
        view->title = &title;
        return view;
    });
    auto watermark = tile<vl::WatermarkLabView>({150, 180});
    vl::WatermarkStyleRegistry::shared().registerStyle(8, {});
    EXPECT_EQ(device, vl::WatermarkNode::runningDeviceName());
    EXPECT_FALSE(device.empty());
    // The string began as "unset", so an empty one proves that the style was set up and was given
    // an empty text.
    EXPECT_EQ(title, "");
    ASSERT_TRUE(watermark);
    EXPECT_DOUBLE_EQ(watermark->badgeRatio, 1);   // rendered at 120 x 120
    expectFrame(watermark->badgeView->frame(), vl::WatermarkLabView::badgeFrame({150, 180}, watermark->badgeRatio), "badge");
    auto shot = drawn(*watermark, "watermark");
    ASSERT_TRUE(shot);
    // Dark badge pixels only inside the badge frame, near the bottom.
    const gfx::Rect badge = watermark->badgeView->frame();
    // Rows are turned back into points by halving, and dark pixels more than one point above the
    // badge count as stray. The alpha test keeps clear pixels, whose channels may be zero, out of
    // both counts.
    int dark = 0, darkAbove = 0;
    for (int y = 0; y < int(180 * 2); ++y)
        for (int x = 0; x < int(150 * 2); ++x) {
            const gfx::RGBA8 p = shot->pixelAt(x, y);
            if (p.a == 255 && p.r < 120 && p.g < 120 && p.b < 120) (y / 2.0 < badge.y() - 1 ? darkAbove : dark)++;
        }
    // A square point is four pixels at scale 2. At ratio 1 the badge is 45 x 45, so more than 7290
    // of its 8100 pixels must be dark.
    EXPECT_GT(dark, int(badge.width() * badge.height() * 4 * 0.9));
    EXPECT_EQ(darkAbove, 0);
}

TEST_F(FeatureTiles, VideoTileCentresItsIconInsideAGreyBorder) {
    auto video = tile<vl::VideoLabView>({155, 116});
    ASSERT_TRUE(video);
    expectFrame(video->videoImageView->frame(), {57.5, 38, 40, 40}, "icon");
    auto shot = drawn(*video, "video");
    ASSERT_TRUE(shot);
    int dark = 0;
    // The loops cover exactly the icon's frame in pixels: x from 57.5 x 2 = 115 to 194, y from 76
    // to 155.
    for (int y = 38 * 2; y < 78 * 2; ++y)
        for (int x = 115; x < 195; ++x) {
            const gfx::RGBA8 p = shot->pixelAt(x, y);
            dark += std::abs(p.r - 51) < 20 && std::abs(p.g - 51) < 20 && std::abs(p.b - 51) < 20;
        }
    // The icon is a drawing and not a filled square, so a small part of the 6400 pixels is enough.
    EXPECT_GT(dark, 200) << "the tinted icon";
    // A quarter point down falls in the very first pixel row, on the border; the second sample
    // lies left of the icon, halfway down.
    EXPECT_TRUE(near(at(*shot, 77.5, 0.25), 170, 178, 189, 12)) << "border";
    EXPECT_TRUE(near(at(*shot, 20, 58), 255, 255, 255)) << "white face";
}

}  // namespace
