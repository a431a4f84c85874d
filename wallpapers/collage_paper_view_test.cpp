// The collage paper: its geometry per type on the default phone and on a landscape paper, the
// seams and their flip, the band's fade and strips, selection taps, the framed photo's handle and
// the blurred background's pan, pinch and snap, the shared background, and thumbnails; pictures
// of each layout are measured in rendered pixels and written under the build folder.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/lab_demo_images.h"
#include "platform/host/harness.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "wallpapers/collage_paper_view.h"
#include "wallpapers/paper_test_support.h"

namespace {

using vl::CollagePaperView;
using vl::testing::expectRect;
using vl::testing::near;
using vl::testing::solidPicture;

const gfx::RGBA8 kRed{230, 20, 20, 255}, kBlue{20, 20, 230, 255}, kGreen{20, 200, 20, 255}, kYellow{230, 230, 20, 255};

std::shared_ptr<CollagePaperView> makePaper(std::int64_t type, gfx::Size size = {390, 844}, bool thumb = false) {
    auto paper = ui::make<CollagePaperView>(gfx::Rect{}, type, thumb);
    paper->setFrame({0, 0, size.width, size.height});
    paper->setupViews();
    return paper;
}

// Gives item i a solid picture of colours[i] and lays the paper out again.
void fill(CollagePaperView& paper, const std::vector<gfx::RGBA8>& colours) {
    for (std::size_t i = 0; i < paper.nodeArray.size() && i < colours.size(); ++i)
        paper.nodeArray[i]->setupWithPhoto(solidPicture(colours[i]), paper.nodeArray[i]->targetRatio);
    paper.setupViews();
}

TEST(CollagePaper, StartingValuesPerType) {
    host::testing::Harness h("phone-390");
    const double r = 390.0 / 844.0, U = r / 0.6;
    struct Case { std::int64_t type; std::size_t items; double target; bool black; std::int64_t bgIdx; bool blur; };
    for (const Case c : {Case{0, 1, r, false, 0, false}, Case{1, 1, r, false, 0, false}, Case{2, 2, r, false, 0, false},
                         Case{3, 3, r, false, 0, false}, Case{4, 4, r, false, 0, false}, Case{6, 1, U, true, -1, false},
                         Case{7, 2, U / 2, true, -1, false}, Case{8, 3, U / 3, true, -1, false},
                         Case{9, 4, U, true, -1, false}, Case{10, 1, 1, true, 0, true}}) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        auto paper = makePaper(c.type);
        ASSERT_EQ(paper->nodeArray.size(), c.items);
        ASSERT_EQ(paper->itemViewArray.size(), c.items);
        ASSERT_EQ(paper->containerViewArray.size(), c.items);
        EXPECT_EQ(paper->shapeLayerArray.size(), c.type >= 2 && c.type <= 4 ? c.items : 0u);
        for (const auto& node : paper->nodeArray) EXPECT_NEAR(node->targetRatio, c.target, 1e-12);
        EXPECT_EQ(paper->editingIndex, -1) << "a fresh paper has no selection";
        EXPECT_EQ(paper->bgIdx, c.bgIdx);
        EXPECT_EQ(paper->showBlurBg, c.blur);
        EXPECT_EQ(paper->canvasDirection, 2);
        ASSERT_EQ(paper->canvasColorArray.size(), 1u);
        EXPECT_EQ(paper->canvasColorArray[0], c.black && c.type != 10 ? gfx::Color::black() : gfx::Color::clear());
        EXPECT_EQ(paper->padding, 25);
        EXPECT_EQ(paper->itemCorner(), 15);
        EXPECT_NEAR(paper->itemPositionY, 0.62, 1e-12);
    }
    auto thumb = makePaper(10, {120, 260}, true);
    EXPECT_EQ(thumb->padding, 10);
    EXPECT_EQ(thumb->itemCorner(), 10);
}

TEST(CollagePaper, InterlockingStripsAndTheirSeams) {
    host::testing::Harness h("phone-390");
    // Three strips on the default phone.
    auto paper = makePaper(3);
    const double H = 844, hh = H / 3, t = hh / 2;
    expectRect(paper->containerViewArray[0]->frame(), {0, 0, 390, hh + t / 2});
    expectRect(paper->containerViewArray[1]->frame(), {0, hh - t / 2, 390, hh + 2 * t});
    expectRect(paper->containerViewArray[2]->frame(), {0, H - (hh + t / 2), 390, hh + t / 2});
    EXPECT_NEAR(paper->containerViewArray[0]->frame().height(), 351.67, 0.01);
    EXPECT_NEAR(paper->containerViewArray[1]->frame().y(), 211, 1e-9);
    EXPECT_NEAR(paper->containerViewArray[1]->frame().height(), 562.67, 0.01);
    EXPECT_NEAR(paper->containerViewArray[2]->frame().y(), 492.33, 0.01);
    for (std::size_t i = 0; i < 3; ++i) {
        expectRect(paper->itemViewArray[i]->frame(), {0, 0, 390, paper->containerViewArray[i]->frame().height()});
        expectRect(paper->shapeLayerArray[i]->frame(), paper->itemViewArray[i]->bounds());
    }

    // Each seam slants up to the right, or down to the right once flipped, on a portrait and a
    // landscape paper, for two to four strips: measured in the rendered picture.
    struct Case { std::int64_t type; gfx::Size size; };
    for (const Case c : {Case{2, {390, 844}}, Case{3, {390, 844}}, Case{4, {390, 844}}, Case{3, {844, 390}}}) {
        for (bool bottom : {false, true}) {
            SCOPED_TRACE("type " + std::to_string(c.type) + (bottom ? " bottom" : " top") + " " +
                         std::to_string(c.size.width));
            auto p = makePaper(c.type, c.size);
            p->interlockBottom = bottom;
            const std::vector<gfx::RGBA8> colours{kRed, kBlue, kGreen, kYellow};
            fill(*p, colours);
            h.runUntilIdle();
            auto picture = p->snapshotImage(1);
            ASSERT_TRUE(picture);
            const double n = double(p->nodeArray.size()), sh = c.size.height / n, W = c.size.width;
            for (int k = 1; k < int(n); ++k) {
                const gfx::RGBA8 upper = colours[std::size_t(k - 1)], lower = colours[std::size_t(k)];
                // Just left of the seam's middle line: at the left edge the seam lies h/4 lower (top
                // slant) or higher (bottom slant) than k·h.
                const int yl = int(k * sh), xl = 3, xr = int(W) - 4;
                const gfx::RGBA8 left = picture->pixelAt(xl, yl), right = picture->pixelAt(xr, yl);
                const gfx::RGBA8 wantLeft = bottom ? lower : upper, wantRight = bottom ? upper : lower;
                EXPECT_TRUE(near(left, wantLeft.r, wantLeft.g, wantLeft.b)) << "seam " << k << " left";
                EXPECT_TRUE(near(right, wantRight.r, wantRight.g, wantRight.b)) << "seam " << k << " right";
                // The seam's ends, a few points either side of k·h ± h/4.
                const double endL = k * sh + (bottom ? -sh / 4 : sh / 4);
                EXPECT_TRUE(near(picture->pixelAt(xl, int(endL - 4)), upper.r, upper.g, upper.b));
                EXPECT_TRUE(near(picture->pixelAt(xl, int(endL + 4)), lower.r, lower.g, lower.b));
            }
            if (c.type == 3 && c.size.width == 390)
                vl::testing::writePicture(picture, bottom ? "collage-3-bottom.png" : "collage-3.png");
        }
    }
}

TEST(CollagePaper, BandColumnsRowsAndFade) {
    host::testing::Harness h("phone-390");
    struct Case { std::int64_t type; gfx::Size size; std::vector<gfx::Rect> frames; };
    const std::vector<Case> cases{
        {6, {390, 844}, {{0, 0, 390, 506.4}}},
        {7, {390, 844}, {{0, 0, 195, 506.4}, {195, 0, 195, 506.4}}},
        {8, {390, 844}, {{0, 0, 130, 506.4}, {130, 0, 130, 506.4}, {260, 0, 130, 506.4}}},
        {9, {390, 844}, {{0, 0, 195, 253.2}, {195, 0, 195, 253.2}, {0, 253.2, 195, 253.2}, {195, 253.2, 195, 253.2}}},
        {8, {844, 390}, {{0, 0, 844.0 / 3, 234}, {844.0 / 3, 0, 844.0 / 3, 234}, {2 * 844.0 / 3, 0, 844.0 / 3, 234}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " on " + std::to_string(c.size.width));
        auto paper = makePaper(c.type, c.size);
        expectRect(paper->bodyView->frame(), {0, 0.4 * c.size.height, c.size.width, 0.6 * c.size.height});
        expectRect(paper->maskGradLayer->frame(), paper->bodyView->bounds());
        EXPECT_EQ(paper->bodyView->layer()->mask(), paper->maskGradLayer);
        ASSERT_EQ(paper->containerViewArray.size(), c.frames.size());
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            expectRect(paper->containerViewArray[i]->frame(), c.frames[i]);
            expectRect(paper->itemViewArray[i]->frame(), paper->containerViewArray[i]->bounds());
        }
        const std::vector<gfx::RGBA8> colours{kRed, kBlue, kGreen, kYellow};
        fill(*paper, colours);
        h.runUntilIdle();
        auto picture = paper->snapshotImage(1);
        ASSERT_TRUE(picture);
        const int H = int(c.size.height);
        // Black above the band and at its faded top; the photos at full strength from a quarter down.
        EXPECT_TRUE(near(picture->pixelAt(10, H / 5), 0, 0, 0, 2));
        EXPECT_TRUE(near(picture->pixelAt(10, int(0.4 * H) + 1), 0, 0, 0, 8));
        const gfx::RGBA8 bottomLeft = c.type == 9 ? kGreen : kRed;
        EXPECT_TRUE(near(picture->pixelAt(10, H - 3), bottomLeft.r, bottomLeft.g, bottomLeft.b));
        const gfx::RGBA8 mid = picture->pixelAt(10, int(0.4 * H + 0.6 * H * 0.125));
        EXPECT_GT(mid.r, 60);
        EXPECT_LT(mid.r, 180) << "half way up the fade";
        if (c.size.width == 390) vl::testing::writePicture(picture, "collage-" + std::to_string(c.type) + ".png");
    }
}

TEST(CollagePaper, BrokenBandHasTwelveStrips) {
    host::testing::Harness h("phone-390");
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken" : "whole");
        auto paper = makePaper(6);
        paper->showBroken = broken;
        fill(*paper, {kRed});
        h.runUntilIdle();
        auto picture = paper->snapshotImage(2);
        ASSERT_TRUE(picture);
        // Count red runs and black gaps along a row near the bottom.
        const int y = 2 * 800, w = 2 * 390;
        int runs = 0, gapPixels = 0;
        bool inRun = false;
        for (int x = 0; x < w; ++x) {
            const bool red = picture->pixelAt(x, y).r > 120;
            if (red && !inRun) ++runs;
            if (!red) ++gapPixels;
            inRun = red;
        }
        if (broken) {
            EXPECT_EQ(runs, 12);
            EXPECT_NEAR(gapPixels, 11 * 0.03 * w, 11 * 1.0) << "11 gaps of 3 % of the width";
            vl::testing::writePicture(picture, "collage-6-broken.png");
        } else {
            EXPECT_EQ(runs, 1);
            EXPECT_EQ(gapPixels, 0);
        }
    }
}

TEST(CollagePaper, SelectionTaps) {
    host::testing::Harness h("phone-390");
    auto paper = makePaper(2);
    h.window()->addSubview(paper);
    std::vector<bool> calls;
    paper->photoBlock = [&](bool selected) { calls.push_back(selected); };
    // The first tap on item 0 of a fresh paper selects it.
    h.tap({195, 100});
    ASSERT_EQ(calls, (std::vector<bool>{true}));
    EXPECT_EQ(paper->editingIndex, 0);
    h.tap({195, 700});
    EXPECT_EQ(paper->editingIndex, 1);
    h.tap({195, 100});
    EXPECT_EQ(paper->editingIndex, 0);
    h.tap({195, 100});
    EXPECT_EQ(paper->editingIndex, -1);
    EXPECT_EQ(calls, (std::vector<bool>{true, true, true, false}));

    // reloadEditingItem gives the selected item its photo and ignores no selection.
    paper->reloadEditingItem(solidPicture(kBlue));
    EXPECT_TRUE(paper->nodeArray[0]->emptyNode());
    EXPECT_TRUE(paper->nodeArray[1]->emptyNode());
    paper->editingIndex = 1;
    paper->reloadEditingItem(solidPicture(kBlue));
    EXPECT_FALSE(paper->nodeArray[1]->emptyNode());
    EXPECT_NEAR(paper->nodeArray[1]->targetRatio, 390.0 / 844.0, 1e-12);
    paper->editingIndex = 7;
    paper->reloadEditingItem(solidPicture(kBlue));   // ignored
}

TEST(CollagePaper, FramedPhotoHandleCornerAndBackground) {
    host::testing::Harness h("phone-390");
    auto paper = makePaper(10);
    h.window()->addSubview(paper);
    auto& container = paper->containerViewArray[0];
    EXPECT_EQ(container->bounds().size, (gfx::Size{340, 255}));
    EXPECT_NEAR(container->center().y, 0.62 * 844, 1e-9);
    EXPECT_EQ(container->center().x, 195);
    EXPECT_EQ(paper->panView->center(), (gfx::Point{315, 25}));
    EXPECT_FALSE(paper->panView->isHidden());
    paper->setItemCorner(30);
    EXPECT_EQ(container->layer()->cornerRadius(), 30);

    // Other ratio and padding.
    paper->padding = 45;
    paper->itemRatio = 1;
    paper->setupViews();
    EXPECT_EQ(container->bounds().size, (gfx::Size{300, 300}));
    EXPECT_EQ(paper->panView->center(), (gfx::Point{275, 25}));

    // Dragging the handle moves the photo vertically and stores its place as a fraction.
    const gfx::Point handle = paper->panView->convertPointTo({15, 15}, nullptr);
    h.drag(handle, {handle.x + 40, handle.y + 100});
    h.runUntilIdle();
    EXPECT_NEAR(container->center().x, 195, 1e-9);
    EXPECT_NEAR(paper->itemPositionY, (0.62 * 844 + 100) / 844, 2.0 / 844);

    // A tap beside the photo on a colour background turns the blurred picture back on.
    paper->bgImage = solidPicture(kGreen, 300, 200);
    paper->showBlurBg = false;
    paper->canvasColorArray = {gfx::Color::p3(255, 0, 0), gfx::Color::p3(0, 0, 255)};
    paper->setupBackground();
    EXPECT_TRUE(paper->bgImageView->isHidden());
    EXPECT_FALSE(paper->bgGradientLayer->isHidden());
    h.tap({195, 60});
    h.runUntilIdle();
    EXPECT_TRUE(paper->showBlurBg);
    EXPECT_FALSE(paper->bgImageView->isHidden());
    EXPECT_TRUE(paper->bgGradientLayer->isHidden());
    ASSERT_TRUE(paper->bgImageView->image()) << "the blurred picture";

    // A tap on the photo does not reach the body's recogniser.
    paper->showBlurBg = false;
    paper->setupBackground();
    h.tap(container->convertPointTo({100, 150}, nullptr));
    EXPECT_FALSE(paper->showBlurBg);
}

TEST(CollagePaper, BackgroundPictureCoversPinchAndSnap) {
    host::testing::Harness h("phone-390");
    auto paper = makePaper(10);
    h.window()->addSubview(paper);
    // An image-only background is sized from its own aspect: 3:2 covers 390 x 844 at 1266 x 844.
    paper->bgImage = solidPicture(kGreen, 300, 200);
    paper->setupBackground();
    h.runUntilIdle();
    EXPECT_NEAR(paper->bgImageView->bounds().width(), 1266, 1e-9);
    EXPECT_NEAR(paper->bgImageView->bounds().height(), 844, 1e-9);
    EXPECT_EQ(paper->bgImageView->center(), (gfx::Point{195, 422}));

    // A pinch that would make it narrower than the paper leaves it paper-covering.
    h.pinch({195, 100}, 0.2);
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_GE(paper->bgImageView->frame().width(), 390 - 1e-6);
    EXPECT_GE(paper->bgImageView->frame().height(), 844 - 1e-6);

    // A pan that uncovers a side snaps back in 0.3 s.
    paper->setupBgView();
    h.drag({100, 100}, {900, 100}, 20);
    h.advance(0.35);
    h.runUntilIdle();
    const gfx::Rect f = paper->bgImageView->frame();
    EXPECT_NEAR(f.x(), 0, 1e-6);
    EXPECT_LE(f.y(), 1e-6);
    EXPECT_GE(f.maxX(), 390 - 1e-6);
}

TEST(CollagePaper, ColourAndGradientBackground) {
    host::testing::Harness h("phone-390");
    // The shared gradient rule reaches the paper: stops and end points per direction.
    struct Case { std::size_t n; long direction; std::vector<double> stops; gfx::Point start, end; };
    for (const Case& c : {Case{2, 0, {0, 1}, {0, 0.5}, {1, 0.5}}, Case{3, 1, {0, 0.5, 1}, {0.5, 0}, {0.5, 1}},
                          Case{4, 2, {0, double(1.0f / 3.0f), double(2.0f / 3.0f), 1}, {0, 0}, {1, 1}},
                          Case{2, 7, {0, 1}, {0, 0}, {1, 1}}}) {
        auto p = makePaper(6);
        p->canvasColorArray.assign(c.n, gfx::Color::p3(10, 20, 30));
        p->canvasDirection = c.direction;
        p->setupBackground();
        EXPECT_EQ(p->bgGradientLayer->locations(), c.stops);
        EXPECT_EQ(p->bgGradientLayer->startPoint(), c.start);
        EXPECT_EQ(p->bgGradientLayer->endPoint(), c.end);
    }
    // Above the band of type 6 the background shows.
    auto paper = makePaper(6);
    paper->canvasColorArray = {gfx::Color::p3(255, 0, 0), gfx::Color::p3(0, 0, 255)};
    paper->canvasDirection = 0;
    paper->setupBackground();
    auto picture = paper->snapshotImage(1);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(near(picture->pixelAt(1, 100), 255, 0, 0, 10)) << "red on the left";
    EXPECT_TRUE(near(picture->pixelAt(388, 100), 0, 0, 255, 10)) << "blue on the right";
    EXPECT_EQ(paper->bgGradientLayer->frame(), paper->bounds());
    // One colour: the paper's own background.
    paper->canvasColorArray = {gfx::Color::p3(0, 255, 0)};
    paper->setupBackground();
    EXPECT_TRUE(paper->bgGradientLayer->isHidden());
    picture = paper->snapshotImage(1);
    EXPECT_TRUE(near(picture->pixelAt(200, 100), 0, 255, 0, 10));
}

TEST(CollagePaper, ThumbnailsShowDemoPhotosAndTakeNoTouches) {
    host::testing::Harness h("phone-390");
    // The screen-shaped demo photos made at build time.
    for (const char* name : {"demo-wallpaper-1", "demo-wallpaper-2"}) {
        auto demo = vl::labDemoImageNamed(name);
        ASSERT_TRUE(demo) << name;
        EXPECT_EQ(demo->pixelSize(), (gfx::Size{720, 1558}));
    }
    for (std::int64_t type : {2, 3, 4, 6, 7, 8, 9, 10}) {
        SCOPED_TRACE("type " + std::to_string(type));
        auto paper = makePaper(type, {120, 260}, true);
        for (const auto& node : paper->nodeArray) EXPECT_FALSE(node->emptyNode()) << "a demo photo";
        for (const auto& item : paper->itemViewArray) EXPECT_FALSE(item->isUserInteractionEnabled());
        if (type == 10) {
            EXPECT_TRUE(paper->panView->isHidden());
            EXPECT_TRUE(paper->bgImage);
            EXPECT_FALSE(paper->bodyTapGesture);
        }
        h.runUntilIdle();
        paper->setupViews();
        h.runUntilIdle();
        vl::testing::writePicture(paper->snapshotImage(2), "collage-thumb-" + std::to_string(type) + ".png");
    }
}

}  // namespace
