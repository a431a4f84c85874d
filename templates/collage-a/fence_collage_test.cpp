// The fence collages: the pinwheel (58) and its fences, drags (real touches through the window)
// with their straightening and their bound, the fence thickness, the tutorial on the driven clock,
// and the export.
#include <gtest/gtest.h>

#include "canvas/lab_demo_images.h"
#include "canvas/lab_registry.h"
#include "platform/base/dispatch.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-a/fence_collage.h"
#include "templates/collage-a/four_collage_view.h"
#include "templates/collage-a/three_collage_view.h"
#include "templates/collage-a/widget_five_view.h"

namespace {

using photos::testing::near;

// Checks origin and size one by one, so a failure names the component that is off. The tolerance
// absorbs rounding from single-precision ratios such as 0.55f.
void expectRect(const gfx::Rect& actual, const gfx::Rect& expected, double tolerance = 0.01) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

// One flat colour makes the sampled pixel independent of how the photo is cropped or scaled. The
// bitmap has no alpha channel, so the picture is opaque.
gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    b->fill(colour);
    return gfx::Image::make(b);
}

class FenceCollageTest : public ::testing::Test {
protected:
    // Google Test calls this before each test, so the registration is repeated when several tests
    // run in one process.
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        vl::registerCollageA();
    }
    // An editable pinwheel 400 x 300 in the window at (0, 100).
    std::shared_ptr<vl::FourCollageView> placePinwheel(host::testing::Harness& h) {
        // The lab sits 100 down the window and at its left edge. Drags are given in window
        // coordinates, so the tests below add 100 to each y taken from a fence frame and leave x
        // as it is.
        auto lab = ui::make<vl::FourCollageView>(gfx::Rect{}, false);
        lab->setFrame({0, 100, 400, 300});
        h.window()->addSubview(lab);
        lab->setupViews();
        h.runUntilIdle(1);
        return lab;
    }
};

TEST_F(FenceCollageTest, ThicknessIsTheSpacingBetweenTenAndTwenty) {
    // 10 and 20 are the limits themselves and must come back unchanged; 0 and 4 are raised to 10,
    // and 30 is cut to 20.
    const std::pair<std::int64_t, double> cases[] = {{0, 10}, {4, 10}, {10, 10}, {15, 15}, {20, 20}, {30, 20}};
    for (const auto& [spacing, thickness] : cases) EXPECT_DOUBLE_EQ(vl::FenceCollage::thickness(spacing), thickness) << spacing;
}

TEST_F(FenceCollageTest, PinwheelModesAndDefaults) {
    auto thumb = vl::LabRegistry::shared().makeThumb(58);
    auto live = vl::LabRegistry::shared().makeEditable(58);
    ASSERT_TRUE(thumb && live);
    // An assertion that stops the test, because the loop below indexes four nodes.
    ASSERT_EQ(thumb->nodeArray.size(), 4u);
    for (long i = 0; i < 4; ++i) {
        EXPECT_EQ(thumb->nodeArray[std::size_t(i)]->image(), vl::labDemoImage(i + 1));
        EXPECT_TRUE(live->nodeArray[std::size_t(i)]->emptyNode());
    }
    EXPECT_EQ(thumb->settings().itemSpacing, 5);
    EXPECT_EQ(thumb->settings().paddingTop, 5);
    EXPECT_EQ(live->settings().itemSpacing, 10);
    EXPECT_EQ(live->settings().itemCorner, 5);
    // The expected value divides in single precision and then widens. 4.0 / 3 in double differs
    // from it around the eighth digit, which EXPECT_DOUBLE_EQ would reject.
    EXPECT_DOUBLE_EQ(live->settings().canvasRatio, double(4.0f / 3));
    EXPECT_FALSE(thumb->isUserInteractionEnabled());

    // The horizontal divider is straight at half the height; the vertical one at 0.55 of the width
    // above and 0.45 below. Every photo is cropped to its slot's shape.
    auto lab = std::dynamic_pointer_cast<vl::FourCollageView>(live);
    lab->setFrame({0, 0, 400, 300});
    lab->setupViews();
    // The dividers stand at x = 220 above and x = 180 below. With padding 10 and half a gap of 5,
    // slot 0 runs from 10 to 215 (205 wide) and slot 1 from 225 to 390 (165 wide). The lower row
    // mirrors this: slot 2 is 165 wide and slot 3 is 205 wide.
    const double f0 = double(0.55f) * 400, f3 = double(0.45f) * 400;
    expectRect(lab->frameArray[0], {10, 10, f0 - 5 - 10, 150 - 5 - 10});
    expectRect(lab->frameArray[1], {f0 + 5, 10, 400 - 10 - 20 - (f0 - 15), 135});
    expectRect(lab->frameArray[2], {10, 155, f3 - 15, 135});
    expectRect(lab->frameArray[3], {f3 + 5, 155, 400 - 30 - (f3 - 15), 135});
    // The ratio is width over height, so slot 0 expects 205 / 135, about 1.52.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(lab->nodeArray[i]->targetRatio, lab->frameArray[i].width() / lab->frameArray[i].height(), 1e-9);
    // Each fence is 10 thick and centred on its divider: F0 covers x 215 to 225 in the upper half.
    // The two horizontal fences meet at x = 225, the right edge of F0, and together span the whole
    // width, padding included.
    expectRect(lab->fenceViewArray[0]->frame(), {f0 - 5, 0, 10, 150});
    expectRect(lab->fenceViewArray[1]->frame(), {0, 145, f0 + 5, 10});
    expectRect(lab->fenceViewArray[2]->frame(), {f0 + 5, 145, 400 - f0 - 5, 10});
    expectRect(lab->fenceViewArray[3]->frame(), {f3 - 5, 150, 10, 150});
}

TEST_F(FenceCollageTest, DraggingAFenceStraightensTheOtherDividerAndStopsBeforeASlotVanishes) {
    host::testing::Harness h("phone-390");
    auto lab = placePinwheel(h);
    // F1 (left horizontal) down by 40: the vertical divider becomes straight at F0's place.
    const gfx::Rect f1 = lab->fenceViewArray[1]->frame();
    // F1 spans x 0 to 225, so 60 left of its middle is x = 52.5, still on the fence. Its centre is
    // at y = 150 in the lab, so the touch goes from 250 to 290 in the window.
    h.drag({f1.midX() - 60, 100 + f1.midY()}, {f1.midX() - 60, 100 + f1.midY() + 40}, 8);
    h.runUntilIdle(1);
    auto f = lab->fenceRatios();
    // The centre moves from 150 to 190 of 300, and slot 0 then ends half a gap earlier, at 185. F3
    // gives up its own 0.45 and takes the 0.55 of F0, which lines up the right edges of slots 0
    // and 2.
    EXPECT_NEAR(f[1], 190.0 / 300, 0.01);
    EXPECT_DOUBLE_EQ(f[3], f[0]);
    EXPECT_NEAR(lab->frameArray[0].maxY(), 185, 0.1);
    EXPECT_NEAR(lab->frameArray[2].maxX(), lab->frameArray[0].maxX(), 1e-6);
    EXPECT_TRUE(lab->fenceViewArray[1]->backgroundColor() == gfx::Color::clear() ||
                !lab->fenceViewArray[1]->backgroundColor()) << "the highlight ends with the drag";

    // F0 (upper vertical) left by 50: the horizontal divider becomes straight at F1's place.
    const gfx::Rect f0 = lab->fenceViewArray[0]->frame();
    // This drag starts from the layout the first one left, so the fence is read again. Its centre
    // goes from 220 to 170, a ratio of 0.425, and F2 takes the ratio of F1 so that the upper slots
    // end at the same height.
    h.drag({f0.midX(), 100 + f0.midY()}, {f0.midX() - 50, 100 + f0.midY()}, 8);
    h.runUntilIdle(1);
    f = lab->fenceRatios();
    EXPECT_NEAR(f[0], (220.0 - 50) / 400, 0.01);
    EXPECT_DOUBLE_EQ(f[2], f[1]);
    EXPECT_NEAR(lab->frameArray[1].maxY(), lab->frameArray[0].maxY(), 1e-6);

    // Far past the edge: the fence stops where the slot beside it keeps 20 points.
    const gfx::Rect g0 = lab->fenceViewArray[0]->frame();
    // The target lies beyond the 400-point canvas. Slot 1 ends at 390, so keeping 20 points means
    // starting at 370, and the fence centre stops at 365.
    h.drag({g0.midX(), 100 + g0.midY()}, {g0.midX() + 600, 100 + g0.midY()}, 12);
    h.runUntilIdle(1);
    EXPECT_NEAR(lab->frameArray[1].width(), vl::FenceCollage::kMinSlotSide, 0.01);
    // The limit has to hold for the slots away from the dragged fence too, in both directions.
    for (const auto& r : lab->frameArray) {
        EXPECT_GE(r.width(), vl::FenceCollage::kMinSlotSide - 0.01);
        EXPECT_GE(r.height(), vl::FenceCollage::kMinSlotSide - 0.01);
    }
}

TEST_F(FenceCollageTest, TutorialRunsItsThreeStepsAndEndsWhereItStarted) {
    host::testing::Harness h("phone-390");
    auto lab = placePinwheel(h);
    // Taken before the tutorial starts, since the last checks compare the finished tutorial with
    // these places.
    const gfx::Rect slot0 = lab->itemViewArray[0]->frame(), slot1 = lab->itemViewArray[1]->frame();
    const gfx::Point fence = lab->fenceViewArray[0]->center();
    lab->showTutorial();
    // While the fence is being animated, touches are off and layout is held back, so neither a
    // drag nor a layout pass can move the views under the animation.
    EXPECT_FALSE(lab->isUserInteractionEnabled());
    EXPECT_TRUE(lab->forbidLayoutSubviews);
    h.advance(0.5);   // the end of the first step: 30 to the left
    // The presentation layer gives the position being drawn at this moment. The view's own centre
    // can already hold the end value of an animation, so it would not show the progress.
    EXPECT_NEAR(lab->fenceViewArray[0]->layer()->presentationLayer()->position().x, fence.x - 30, 0.5);
    h.advance(0.5);   // half the second step: back at the start
    EXPECT_NEAR(lab->fenceViewArray[0]->layer()->presentationLayer()->position().x, fence.x, 0.5);
    // The clock has now advanced 2.1 seconds in all, past the end of the third step. Running until
    // idle then lets work queued by the end of the animation finish before the state is checked.
    h.advance(1.1);
    h.runUntilIdle(1);
    EXPECT_TRUE(lab->isUserInteractionEnabled());
    EXPECT_FALSE(lab->forbidLayoutSubviews);
    expectRect(lab->itemViewArray[0]->frame(), slot0);
    expectRect(lab->itemViewArray[1]->frame(), slot1);
    EXPECT_NEAR(lab->fenceViewArray[0]->center().x, fence.x, 1e-6);
}

TEST_F(FenceCollageTest, PinwheelExportHasTheCanvasRatioAndNoMetadata) {
    auto lab = ui::make<vl::FourCollageView>(gfx::Rect{}, false);
    lab->allowLoadImage = false;
    lab->setFrame({0, 0, 400, 300});
    // The photo goes in before the first layout, so it gets -1 in place of a slot ratio;
    // setupViews then sets the crop from the slot's frame.
    lab->nodeArray[0]->setupWithPhoto(solidPicture(500, 400, {220, 40, 40, 255}), -1);
    lab->setupViews();
    // Preparing comes first because the screenshot draws from the prepared export state. The
    // fractional width checks the truncation: 1000.7 gives a height of 1000, and 4/3 of 1000.7 is
    // about 1334.27, which gives a width of 1334.
    const gfx::Size reported = lab->prepareWithMinWidth(1000.7);
    gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(1000.7);
    ASSERT_TRUE(picture);
    EXPECT_EQ(reported, (gfx::Size{std::trunc(double(4.0f / 3) * 1000.7), 1000}));
    EXPECT_EQ(picture->pixelSize(), reported);
    EXPECT_FALSE(lab->exportState()->imageInfo);
    // 300 points of height become 1000 pixels, so a point is about 3.33 pixels. The centre of slot
    // 3, at (287.5, 222.5), is read at pixel (958, 741).
    const double k = 1000.0 / 300;
    auto at = [&](const gfx::Rect& r) { return picture->pixelAt(int(r.midX() * k), int(r.midY() * k)); };
    EXPECT_TRUE(near(at(lab->frameArray[0]), {220, 40, 40, 255}, 20));
    EXPECT_TRUE(near(at(lab->frameArray[3]), {239, 242, 244, 255}, 6)) << "the canvas tint in an empty slot";
    // Pixel 2 is less than one point from the corner, well inside the 10-point padding, so it must
    // show the plain white canvas.
    EXPECT_TRUE(near(picture->pixelAt(2, 2), {255, 255, 255, 255}, 3));
}

// --- The three-photo collage (22) ---------------------------------------------------------------

std::shared_ptr<vl::ThreeCollageView> makeThree(std::int64_t style, gfx::Size size) {
    // The style and the frame are both set before setupViews, because the layout is computed from
    // them.
    auto lab = ui::make<vl::ThreeCollageView>(gfx::Rect{}, false);
    lab->setStyle(style);
    lab->setFrame({gfx::Point{}, size});
    lab->setupViews();
    return lab;
}

TEST_F(FenceCollageTest, ThreeCollageStylesAndTheirAutomaticHeight) {
    // The defaults at W = 360: v = w = 106.67, A = B = 223.33, height 243.33.
    auto lab = ui::make<vl::ThreeCollageView>(gfx::Rect{}, false);
    EXPECT_NEAR(lab->automaticHeight(360), 243.333, 0.001);
    // Across the width, 10 + A + 10 + v + 10 = 360, so A + v = 330. The large slot is as high as
    // two small ones and their gap, A = 2v + 10, which gives 3v = 320. The height is A plus two
    // paddings.
    const double v = 320.0 / 3, A = 2 * v + 10;
    struct Case { std::int64_t style; gfx::Size size; std::vector<gfx::Rect> frames; };
    // For the 200-high canvas, the large side is 200 - 20 = 180 and the small one (180 - 10) / 2 =
    // 85. The group is 180 + 10 + 85 = 275 wide, and half of the remaining 85 points puts it at x
    // = 42.5. On the 400-high canvas the width decides the sizes, and the group starts at (400 -
    // 223.33) / 2, about 88.33.
    const Case cases[] = {
        {0, {360, 10 + A + 10}, {{10, 10, A, A}, {20 + A, 10, v, v}, {20 + A, 20 + v, v, v}}},
        {2, {360, 10 + A + 10}, {{10, 10, v, v}, {10, 20 + v, v, v}, {20 + v, 10, A, A}}},
        // Styles 1 and 3: v = 165, the large slot 340 x 340 above or below the pair.
        {1, {360, 10 + 340 + 10 + 165 + 10}, {{10, 10, 340, 340}, {10, 360, 165, 165}, {185, 360, 165, 165}}},
        {3, {360, 10 + 340 + 10 + 165 + 10}, {{10, 10, 165, 165}, {185, 10, 165, 165}, {10, 185, 340, 340}}},
        // A fixed canvas too short for style 0: the full padded height, centred by the padding share.
        {0, {360, 200}, {{(360 - 180 - 10 - 85) / 2.0, 10, 180, 180}, {(360 - 275) / 2.0 + 190, 10, 85, 85},
                         {(360 - 275) / 2.0 + 190, 105, 85, 85}}},
        // Too long: from the left padding, placed vertically by the share.
        {0, {360, 400}, {{10, (400 - A) / 2, A, A}, {20 + A, (400 - A) / 2, v, v}, {20 + A, (400 - A) / 2 + v + 10, v, v}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style) + " on " + std::to_string(int(c.size.height)));
        auto three = makeThree(c.style, c.size);
        ASSERT_EQ(three->frameArray.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) expectRect(three->frameArray[i], c.frames[i]);
        // The heights 200 and 400 are imposed on style 0 and differ from its automatic 243.33, so
        // they are left out.
        if (c.size.height != 200 && c.size.height != 400) EXPECT_NEAR(three->automaticHeight(360), c.size.height, 1e-6);
    }
    // Paddings 0 and 1 share the leftover alike.
    std::vector<gfx::Rect> shares[2];
    // The two rounds use paddings (0, 1) and (1, 0). A plain share of top over top plus bottom
    // would be 0 in one and 1 in the other, pushing the group to opposite ends; equal y values
    // show that 0 and 1 weigh the same.
    for (int p = 0; p < 2; ++p) {
        auto three = ui::make<vl::ThreeCollageView>(gfx::Rect{}, false);
        three->editSettings([&](vl::LabSettings& s) { s.paddingTop = p; s.paddingBottom = 1 - p; });
        three->setFrame({0, 0, 360, 400});
        three->setupViews();
        shares[p] = three->frameArray;
    }
    EXPECT_DOUBLE_EQ(shares[0][0].y(), shares[1][0].y());

    // The editor's capped canvas narrows to fit the arrangement exactly.
    const gfx::Size capped = lab->canvasSizeForWidth(360, 200);
    EXPECT_DOUBLE_EQ(capped.height, 200);
    EXPECT_NEAR(lab->automaticHeight(capped.width), 200, 1e-6);
}

TEST_F(FenceCollageTest, ThreeCollageFencesMoveTheirEdgesAndResetWithTheLayout) {
    host::testing::Harness h("phone-390");
    auto lab = ui::make<vl::ThreeCollageView>(gfx::Rect{}, false);
    // With exactly the automatic height there is no leftover to share, so the arrangement fills
    // the canvas.
    lab->setFrame({0, 100, 360, lab->automaticHeight(360)});
    h.window()->addSubview(lab);
    lab->setupViews();
    h.runUntilIdle(1);
    // A copy, because each drag rewrites frameArray and the later checks need the starting frames.
    const std::vector<gfx::Rect> start = lab->frameArray;
    // The fences start on the gaps.
    EXPECT_NEAR(lab->firstFenceView->frame().midX(), start[0].maxX() + 5, 1e-6);
    EXPECT_NEAR(lab->secondFenceView->frame().midY(), start[1].maxY() + 5, 1e-6);

    // The first fence 40 to the left: the large slot narrows, the pair widens, both re-cropped.
    const gfx::Rect f1 = lab->firstFenceView->frame();
    // The fence centre goes from about 238.33 to 198.33. The large slot shrinks from 223.33 to
    // about 183.33 and the pair grows from 106.67 to about 146.67, while the pair's right edge
    // stays at 350.
    h.drag({f1.midX(), 100 + f1.midY()}, {f1.midX() - 40, 100 + f1.midY()}, 8);
    h.runUntilIdle(1);
    EXPECT_NEAR(lab->frameArray[0].width(), start[0].width() - 40, 0.5);
    EXPECT_NEAR(lab->frameArray[1].width(), start[1].width() + 40, 0.5);
    EXPECT_NEAR(lab->frameArray[1].maxX(), start[1].maxX(), 1e-6);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(lab->nodeArray[i]->targetRatio, lab->frameArray[i].width() / lab->frameArray[i].height(), 1e-9) << i;
    EXPECT_NEAR(lab->automaticHeight(360), start[0].height() + 20, 1e-6) << "the layout keeps the user's ratio";

    // The second fence far down: it stops with 20 points left for the lower small slot.
    const gfx::Rect f2 = lab->secondFenceView->frame();
    // The target is far below the lab, which is about 243 high. The lower slot ends at 233.33, so
    // with 20 points left it starts at 213.33.
    h.drag({f2.midX(), 100 + f2.midY()}, {f2.midX(), 100 + f2.midY() + 400}, 10);
    h.runUntilIdle(1);
    EXPECT_NEAR(lab->frameArray[2].height(), vl::FenceCollage::kMinSlotSide, 0.01);

    // A new spacing is a new layout: the fences go back to its gaps.
    lab->editSettings([](vl::LabSettings& s) { s.itemSpacing = 6; });
    lab->setupViews();
    const auto fresh = lab->formulaFrames(lab->bounds().size);
    for (std::size_t i = 0; i < 3; ++i) expectRect(lab->frameArray[i], fresh[i]);
    EXPECT_NEAR(lab->firstFenceView->frame().midX(), fresh[0].maxX() + 3, 1e-6);

    // Style 2 places its second fence by the width and keeps the dragged ratio.
    lab->setStyle(2);
    lab->setupViews();
    const gfx::Rect s2 = lab->secondFenceView->frame();
    EXPECT_NEAR(s2.midX(), lab->frameArray[0].maxX() + 3, 1e-6);
    h.drag({s2.midX(), 100 + s2.midY()}, {s2.midX() + 30, 100 + s2.midY()}, 8);
    h.runUntilIdle(1);
    // The ratio is a share of the 360-point width here, so multiplying it back gives the x of the
    // fence centre.
    EXPECT_NEAR(lab->secondFenceRatio() * 360, s2.midX() + 30, 0.5);
    EXPECT_NEAR(lab->secondFenceView->frame().midX(), s2.midX() + 30, 0.5) << "the fence stays where it was dropped";
}

TEST_F(FenceCollageTest, ThreeCollageExportFollowsTheCanvasShape) {
    auto lab = makeThree(1, {360, 540});
    lab->allowLoadImage = false;
    // makeThree has already laid the slots out, so the first node's ratio is known and can be
    // passed with the photo.
    lab->nodeArray[0]->setupWithPhoto(solidPicture(400, 400, {40, 60, 220, 255}), lab->nodeArray[0]->targetRatio);
    lab->setupViews();
    const gfx::Size reported = lab->prepareWithMinWidth(1080);
    gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(1080);
    ASSERT_TRUE(picture);
    EXPECT_EQ(reported, (gfx::Size{std::trunc(lab->settings().canvasRatio * 1080), 1080}));
    EXPECT_EQ(picture->pixelSize(), reported);
    // 540 points of height become 1080 pixels, two per point. Style 1 has its large slot first, so
    // frame 0 is the one that holds the photo.
    const double k = 1080.0 / 540;
    const gfx::Rect big = lab->frameArray[0];
    EXPECT_TRUE(near(picture->pixelAt(int(big.midX() * k), int(big.midY() * k)), {40, 60, 220, 255}, 20));
}

// --- The widget five (59) ----------------------------------------------------------------------

TEST_F(FenceCollageTest, WidgetFiveStylesTintsAndModes) {
    auto thumb = vl::LabRegistry::shared().makeThumb(59);
    ASSERT_TRUE(thumb);
    ASSERT_EQ(thumb->nodeArray.size(), 5u);
    for (long i = 0; i < 5; ++i) EXPECT_EQ(thumb->nodeArray[std::size_t(i)]->image(), vl::labDemoImage(i + 1));
    EXPECT_EQ(thumb->settings().maxNodeCount, 5);
    EXPECT_DOUBLE_EQ(thumb->settings().canvasRatio, double(2.1f));

    // The large slot is white. The small ones use the light and the dark tint, with light and dark
    // stacked in each column of two.
    const gfx::Color white = gfx::Color::displayP3(1, 1, 1, 1), light = gfx::Color::displayP3(0.886, 0.910, 0.918, 1),
                     dark = gfx::Color::displayP3(0.765, 0.804, 0.812, 1);
    struct Case { std::int64_t style; std::vector<gfx::Rect> frames; std::vector<gfx::Color> tints; };
    // The 420 x 200 canvas divides into four columns of 105 and two rows of 100, with no padding
    // or gaps. The large slot takes two columns and both rows, and the slots are numbered column
    // by column, top first.
    const Case cases[] = {
        {0, {{0, 0, 210, 200}, {210, 0, 105, 100}, {210, 100, 105, 100}, {315, 0, 105, 100}, {315, 100, 105, 100}},
         {white, light, dark, dark, light}},
        {1, {{0, 0, 105, 100}, {0, 100, 105, 100}, {105, 0, 210, 200}, {315, 0, 105, 100}, {315, 100, 105, 100}},
         {light, dark, white, light, dark}},
        {2, {{0, 0, 105, 100}, {0, 100, 105, 100}, {105, 0, 105, 100}, {105, 100, 105, 100}, {210, 0, 210, 200}},
         {light, dark, dark, light, white}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        auto lab = ui::make<vl::WidgetFiveView>(gfx::Rect{}, false);
        // The style comes before setupViews because it decides both the frames and the tint of
        // each slot.
        lab->setStyle(c.style);
        lab->setFrame({0, 0, 420, 200});
        lab->setupViews();
        for (std::size_t i = 0; i < 5; ++i) {
            expectRect(lab->frameArray[i], c.frames[i]);
            EXPECT_TRUE(lab->itemViewArray[i]->itemTintColor() == c.tints[i]) << i;
        }
        // The fences keep no size.
        for (const auto& fence : lab->fenceViewArray) EXPECT_TRUE(fence->frame().size.isEmpty());
    }
}

TEST_F(FenceCollageTest, WidgetFiveExportsAtTheCanvasRatioWithAlphaUnderAClearCanvas) {
    struct Case { const char* name; bool clear; };
    for (const Case& c : {Case{"white canvas", false}, Case{"clear canvas", true}}) {
        SCOPED_TRACE(c.name);
        auto lab = ui::make<vl::WidgetFiveView>(gfx::Rect{}, false);
        lab->allowLoadImage = false;
        // The colour is changed before the layout and before prepareWithMinWidth, so the export
        // state is built with the clear canvas.
        if (c.clear) lab->editSettings([](vl::LabSettings& s) { s.canvasColorArray = {gfx::Color::clear()}; });
        // At a ratio of 2.1 the 420-point width gives a height of about 200, so the limit of 1000
        // has no effect.
        lab->setFrame({gfx::Point{}, lab->canvasSizeForWidth(420, 1000)});   // the editor's frame
        lab->nodeArray[0]->setupWithPhoto(solidPicture(500, 480, {220, 40, 40, 255}), lab->nodeArray[0]->targetRatio);
        lab->setupViews();
        lab->reloadData();
        const gfx::Size reported = lab->prepareWithMinWidth(1000);
        gfx::ImagePtr picture = lab->labScreenshotWithMinWidth(1000);
        ASSERT_TRUE(picture);
        // 2.1f is slightly less than 2.1, so 1000 times it is about 2099.9999, and truncation
        // gives 2099 and not 2100.
        EXPECT_EQ(reported, (gfx::Size{2099, 1000}));
        EXPECT_EQ(picture->pixelSize(), reported);
        EXPECT_FALSE(lab->exportState()->imageInfo);
        // One point is 5 pixels. Pixel (500, 500) is the point (100, 100), inside the large slot
        // that ends at x = 210.
        EXPECT_TRUE(near(picture->pixelAt(500, 500), {220, 40, 40, 255}, 20)) << "the photo in the large slot";
        // This is the point (260, 50), inside slot 1, which got no photo and so shows only its
        // tint over the canvas.
        const gfx::RGBA8 empty = picture->pixelAt(1300, 250);
        if (c.clear) {
            // 0.8 x 255 = 204. Over the opaque canvas in the other case, the same tint leaves the
            // alpha at 255.
            EXPECT_NEAR(empty.a, 204, 3) << "the canvas tint at 0.8 over nothing";
        } else {
            EXPECT_EQ(empty.a, 255);
            EXPECT_TRUE(near(empty, {239, 242, 244, 255}, 6));
        }
    }
    // 4032 x 2.1 is about 8467.2, so the fraction is dropped from the width.
    EXPECT_EQ(vl::FenceCollage::exportSize(double(2.1f), 4032), (gfx::Size{8467, 4032}));
}

}  // namespace
