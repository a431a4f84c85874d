// The bubble paper: the cluster and its bubbles on portrait and landscape papers, the cluster's
// slide stored as a fraction, taps, the shared background, and the thumbnail's demo photos; the
// bubbles are measured in the rendered picture.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/lab_demo_images.h"
#include "platform/host/harness.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "wallpapers/bubble_paper_view.h"
#include "wallpapers/paper_test_support.h"

namespace {

using vl::BubblePaperView;
using vl::testing::near;
using vl::testing::solidPicture;

// Follows the order the view needs: create, set the frame, then setupViews, which computes
// everything from the bounds. The paper is not in a window yet, so tests that send touches must
// add it themselves.
std::shared_ptr<BubblePaperView> makePaper(gfx::Size size = {390, 844}, bool thumb = false) {
    auto paper = ui::make<BubblePaperView>(gfx::Rect{}, thumb);
    paper->setFrame({0, 0, size.width, size.height});
    paper->setupViews();
    return paper;
}

TEST(BubblePaper, ClusterAndBubblesOnTheDefaultPhone) {
    // A phone with a home button keeps the cluster at 0.68; the notched phone at 0.63.
    {
        // The harness has to exist before the paper, because initView reads the screen and the
        // phone model. Each block destroys its harness before the next one starts.
        host::testing::Harness h("simulator-390");
        auto paper = makePaper();
        EXPECT_EQ(paper->editingIndex, 0);
        EXPECT_EQ(paper->bgIdx, -1);
        EXPECT_EQ(paper->canvasColorArray, (std::vector<gfx::Color>{gfx::Color::black()}));
        EXPECT_EQ(paper->contentView->bounds().size, (gfx::Size{390, 390}));
        // 0.68 * 844 = 573.92, compared with a tolerance because the product is not exact in
        // binary.
        EXPECT_NEAR(paper->contentView->center().y, 573.92, 1e-9);
        EXPECT_EQ(paper->contentView->center().x, 195);
        const auto& b0 = paper->itemViewArray[0];
        // 390 * 0.24 = 93.6, cut to 93; the radius is half of that cut value, 46.5, cut to 46.
        EXPECT_EQ(b0->bounds().size, (gfx::Size{93, 93}));
        EXPECT_EQ(b0->layer()->cornerRadius(), 46);
        EXPECT_NEAR(b0->center().x, 237.64, 1e-9);
        // 145 / 750 * 390 = 75.4, measured inside the cluster and not on the paper.
        EXPECT_NEAR(b0->center().y, 75.4, 1e-9);
        // The last six bubbles share the ratio 0.13: 50.7 is cut to 50, which halves evenly to 25.
        for (std::size_t i = 7; i < 13; ++i) {
            EXPECT_EQ(paper->itemViewArray[i]->bounds().size, (gfx::Size{50, 50}));
            EXPECT_EQ(paper->itemViewArray[i]->layer()->cornerRadius(), 25);
        }
        EXPECT_EQ(paper->itemViewArray[1]->bounds().size, (gfx::Size{78, 78}));
    }
    {
        host::testing::Harness h("phone-390");
        auto paper = makePaper();
        EXPECT_NEAR(paper->ratioCenterY, 0.63, 1e-12);
        EXPECT_NEAR(paper->contentView->center().y, 0.63 * 844, 1e-9);
    }
}

TEST(BubblePaper, LandscapePaperUsesItsHeight) {
    host::testing::Harness h("simulator-390");
    auto paper = makePaper({844, 390});
    EXPECT_EQ(paper->contentWidth, 390);
    EXPECT_EQ(paper->contentView->bounds().size, (gfx::Size{390, 390}));
    // The height, 390, is the shorter side and sets the cluster's size. Centred at y = 265.2 it
    // reaches down to 460.2, so its lower part lies outside the paper.
    EXPECT_EQ(paper->contentView->center(), (gfx::Point{422, 0.68 * 390}));
}

TEST(BubblePaper, SlideTapsAndPhotos) {
    host::testing::Harness h("simulator-390");
    auto paper = makePaper();
    // Touches are delivered through the window, so the paper must be in it before the first tap.
    h.window()->addSubview(paper);
    std::vector<vl::LabNodePtr> tapped;
    paper->photoBlock = [&](const vl::LabNodePtr& node) { tapped.push_back(node); };
    // Every tap selects.
    const auto centerOf = [&](std::size_t i) { return paper->itemViewArray[i]->convertPointTo({25, 25}, nullptr); };
    // The point (25, 25) lies inside the circle of both bubbles used here. In bubble 3, 78 wide,
    // it is about 20 from the middle with a radius of 39. The second tap on the same bubble must
    // be reported again.
    h.tap(centerOf(3));
    h.tap(centerOf(3));
    ASSERT_EQ(tapped.size(), 2u);
    EXPECT_EQ(tapped[0], paper->nodeArray[3]);
    EXPECT_EQ(tapped[1], paper->nodeArray[3]);
    EXPECT_EQ(paper->editingIndex, 3);

    // The selected bubble gets its photo through its node.
    paper->nodeArray[3]->setupWithPhoto(solidPicture({230, 20, 20, 255}), paper->nodeArray[3]->targetRatio);
    // Changing the node alone does not update the bubble. This call shows it, using the
    // editingIndex left at 3 by the taps.
    paper->reloadEditingItem();
    h.runUntilIdle();
    auto picture = paper->snapshotImage(1);
    // The middle of the 78-point bubble, in paper coordinates; at scale 1 these are also the pixel
    // coordinates. The point 36 further up and left is still inside the square but about 51 from
    // the middle, beyond the radius of 39.
    const gfx::Point c3 = paper->itemViewArray[3]->convertPointTo({39, 39}, paper.get());
    EXPECT_TRUE(near(picture->pixelAt(int(c3.x), int(c3.y)), 230, 20, 20));
    // Round: the bubble's bounding corner shows the black background.
    EXPECT_TRUE(near(picture->pixelAt(int(c3.x - 36), int(c3.y - 36)), 0, 0, 0, 4));
    // One past the last bubble, the first index that the range check has to catch.
    paper->editingIndex = 13;
    paper->reloadEditingItem();   // ignored

    // A drag that starts on a bubble re-frames its photo and leaves the cluster.
    const gfx::Point before = paper->contentView->center();
    // The touch starts on bubble 0, so the cluster's recognizer must refuse it.
    h.drag(centerOf(0), {centerOf(0).x, centerOf(0).y + 30});
    h.runUntilIdle();
    EXPECT_EQ(paper->contentView->center(), before);

    // Dragging the cluster far down stores a fraction above 1, kept by the next layout.
    const gfx::Point gap = paper->contentView->convertPointTo({10, 380}, nullptr);
    // The start, 10 from the left and 380 down in the cluster, is clear of every bubble, so the
    // pan takes it. Moving 300 down gives about 873.92 / 844 = 1.035.
    h.drag(gap, {gap.x, gap.y + 300}, 20);
    h.runUntilIdle();
    EXPECT_NEAR(paper->contentView->center().y, before.y + 300, 1.0);
    EXPECT_NEAR(paper->ratioCenterY, paper->contentView->center().y / 844, 1e-9);
    const gfx::Point far = paper->contentView->convertPointTo({10, 10}, nullptr);
    // Moves the cluster back up so that there is room for another drag. The point taken before
    // this change now falls near (10, 124) in the cluster, still beside the bubbles.
    paper->ratioCenterY = 0.9;
    paper->setupViews();
    h.drag(far, {far.x, far.y + 400}, 20);
    h.runUntilIdle();
    EXPECT_GT(paper->ratioCenterY, 1);
    // Laying out again must use the stored fraction as it is. Clamping it to 1 would make the
    // cluster jump back after the drag.
    paper->setupViews();
    EXPECT_NEAR(paper->contentView->center().y, paper->ratioCenterY * 844, 1e-9);
}

TEST(BubblePaper, ThumbnailDemoPhotos) {
    host::testing::Harness h("simulator-390");
    auto paper = makePaper({120, 260}, true);
    ASSERT_EQ(paper->nodeArray.size(), 13u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(paper->nodeArray[i]->image(), vl::labDemoImage(long(i + 1)));
    EXPECT_EQ(paper->nodeArray[12]->image(), vl::labDemoImage(1)) << "the thirteenth repeats the first";
    // A thumbnail is only looked at: the cluster takes no touches, and the background gestures are
    // never installed.
    EXPECT_FALSE(paper->contentView->isUserInteractionEnabled());
    EXPECT_FALSE(paper->bgPanGesture);
    h.runUntilIdle();
    vl::testing::writePicture(paper->snapshotImage(3), "bubble-thumb.png");

    // The editor's paper over a gradient.
    auto editor = makePaper();
    editor->canvasColorArray = {gfx::Color::p3(40, 40, 120), gfx::Color::p3(200, 80, 120)};
    editor->canvasDirection = 1;
    // Colours and direction are plain fields, so a change shows only after this call.
    editor->setupBackground();
    for (std::size_t i = 0; i < 13; ++i)
        editor->nodeArray[i]->setupWithPhoto(vl::labDemoImage(long(i % 12 + 1)), 1);
    // Lays out again to hand every changed node to its bubble; reloadEditingItem would refresh
    // just one.
    editor->setupViews();
    h.runUntilIdle();
    auto picture = editor->snapshotImage(1);
    // Both samples lie outside the cluster, which covers y from about 379 to 769, so only the
    // background is measured. The tolerance allows for the gradient having moved on slightly from
    // its end colours.
    EXPECT_TRUE(near(picture->pixelAt(195, 2), 40, 40, 120, 8)) << "the gradient's top";
    EXPECT_TRUE(near(picture->pixelAt(195, 841), 200, 80, 120, 8)) << "the gradient's bottom";
    vl::testing::writePicture(picture, "bubble.png");
}

}  // namespace
