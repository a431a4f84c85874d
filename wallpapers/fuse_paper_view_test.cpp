// The fuse paper: the tilted grid's geometry on portrait and landscape papers, the tilt toggle,
// taps, the fade measured in the rendered picture, and the thumbnail's demo photos.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "canvas/lab_demo_images.h"
#include "platform/host/harness.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "wallpapers/fuse_paper_view.h"
#include "wallpapers/paper_test_support.h"

namespace {

using vl::FusePaperView;
using vl::testing::expectRect;
using vl::testing::near;
using vl::testing::solidPicture;

// The frame must be set before setupViews, which reads the bounds; a paper still at its empty
// rectangle would be laid out with zero sizes.
std::shared_ptr<FusePaperView> makePaper(gfx::Size size = {390, 844}, bool thumb = false) {
    auto paper = ui::make<FusePaperView>(gfx::Rect{}, thumb);
    paper->setFrame({0, 0, size.width, size.height});
    paper->setupViews();
    return paper;
}

// Checks the four linear terms of the matrix, not its translation: at -30 degrees a and d are
// 0.866, b is -0.5 and c is 0.5.
void expectRotation(const gfx::AffineTransform& t, double radians) {
    EXPECT_NEAR(t.a, std::cos(radians), 1e-12);
    EXPECT_NEAR(t.b, std::sin(radians), 1e-12);
    EXPECT_NEAR(t.c, -std::sin(radians), 1e-12);
    EXPECT_NEAR(t.d, std::cos(radians), 1e-12);
}

// Recomputes the layout from the paper's size and compares it with the views, first by formula on
// three sizes and then against fixed numbers, so that a mistake shared by both formulas still
// shows.
TEST(FusePaper, GridGeometry) {
    host::testing::Harness h("phone-390");
    struct Case { gfx::Size size; };
    // The half-size paper is the case that tells paper width from screen width: its photos must
    // shrink to 87.36 while the screen stays 390 wide.
    for (const Case c : {Case{{390, 844}}, Case{{844, 390}}, Case{{195, 422}}}) {
        SCOPED_TRACE(std::to_string(c.size.width));
        auto paper = makePaper(c.size);
        const double W = c.size.width, H = c.size.height;
        const double w = 0.448 * 390 * W / 390, s = 0.04 * W, hh = w / 0.75;
        EXPECT_EQ(paper->indexArray, (std::vector<std::int64_t>{1, 2, 3, 5, 6, 7, 8, 9, 10, 12, 13, 14}));
        expectRect(paper->contentView->bounds(), {0, 0, 4 * w + 3 * s, 4 * hh + 3 * s}, 1e-9);
        EXPECT_NEAR(paper->contentView->center().x, 0.42 * W, 1e-9);
        EXPECT_NEAR(paper->contentView->center().y, 0.46 * H, 1e-9);
        expectRotation(paper->contentView->transform(), -std::numbers::pi / 6);
        expectRect(paper->bottomGradientLayer->frame(), {0, 0.4 * H, W, 0.6 * H}, 1e-9);
        for (std::size_t i = 0; i < 12; ++i) {
            const std::int64_t k = paper->indexArray[i], col = k % 4, row = k / 4;
            EXPECT_EQ(paper->itemViewArray[i]->mtag, k);
            EXPECT_EQ(paper->nodeArray[i]->labIndex, k);
            expectRect(paper->itemViewArray[i]->frame(),
                       {(w + s) * double(col) + s, (s + hh) * double(row) + s + hh / 2 * double(col % 2), w, hh}, 1e-9);
            // The radius is cut to a whole number, so the three papers expect 15, 33 and 7 from
            // 15.6, 33.76 and 7.8.
            EXPECT_EQ(paper->itemViewArray[i]->layer()->cornerRadius(), std::trunc(W * 0.04));
        }
    }
    // The published numbers of the default phone.
    auto paper = makePaper();
    EXPECT_NEAR(paper->itemViewArray[0]->frame().width(), 174.72, 1e-9);
    EXPECT_NEAR(paper->itemViewArray[0]->frame().height(), 232.96, 1e-9);
    EXPECT_EQ(paper->itemViewArray[0]->layer()->cornerRadius(), 15);
    EXPECT_NEAR(paper->contentView->bounds().width(), 745.68, 1e-9);
    EXPECT_NEAR(paper->contentView->bounds().height(), 978.64, 1e-9);
    EXPECT_NEAR(paper->contentView->center().x, 163.8, 1e-9);
    EXPECT_NEAR(paper->contentView->center().y, 388.24, 1e-9);
    EXPECT_NEAR(paper->bottomGradientLayer->frame().y(), 337.6, 1e-9);
}

// Runs the tilt, the taps and the fade on one paper, in that order; the taps and the pixel checks
// rely on the tilt being back at -30 degrees.
TEST(FusePaper, TiltToggleTapsAndFade) {
    host::testing::Harness h("phone-390");
    auto paper = makePaper();
    // The angle is absolute: if setRight added to the current rotation, this first call would end
    // at 0 instead of +30 degrees.
    paper->setRight(true);
    expectRotation(paper->contentView->transform(), std::numbers::pi / 6);
    paper->setRight(false);
    expectRotation(paper->contentView->transform(), -std::numbers::pi / 6);
    EXPECT_FALSE(paper->right());

    h.window()->addSubview(paper);
    std::vector<vl::LabNodePtr> tapped;
    paper->photoBlock = [&](const vl::LabNodePtr& node) { tapped.push_back(node); };
    // Item 4 is cell 6. Converting through the rotated grid puts this point near (196, 237) in the
    // window, well inside the visible paper, although the item's own frame starts at x 396.24.
    const gfx::Point p = paper->itemViewArray[4]->convertPointTo({80, 110}, nullptr);
    h.tap(p);
    // A second tap on the item that editingIndex already names must still report its node.
    h.tap(p);
    ASSERT_EQ(tapped.size(), 2u);
    EXPECT_EQ(tapped[0], paper->nodeArray[4]);
    EXPECT_EQ(tapped[1], paper->nodeArray[4]);
    EXPECT_EQ(paper->editingIndex, 4);

    // Photos filled: bright above the fade, black at the bottom, black between the photos.
    for (std::size_t i = 0; i < 12; ++i) paper->nodeArray[i]->setupWithPhoto(solidPicture({240, 240, 240, 255}), 0.75);
    // Laying out again makes configWithNode hand the refilled nodes to their items.
    paper->setupViews();
    h.runUntilIdle();
    auto picture = paper->snapshotImage(1);
    ASSERT_TRUE(picture);
    // The middle of cell 2, near (81, 23) on the paper; the fade starts at y 337.6, so the photo's
    // grey must come through undimmed there.
    const gfx::Point inside = paper->itemViewArray[1]->convertPointTo({87, 116}, paper.get());
    ASSERT_LT(inside.y, 337);
    EXPECT_TRUE(near(picture->pixelAt(int(inside.x), int(inside.y)), 240, 240, 240, 4));
    // The fade is fully black from y 793.36, so row 840 is black whatever photo lies beneath.
    for (int x : {5, 100, 200, 385}) EXPECT_TRUE(near(picture->pixelAt(x, 840), 0, 0, 0, 3)) << x;
    vl::testing::writePicture(picture, "fuse.png");

    // One past the last item, whose index is 11: the range check has to return before either array
    // is read.
    paper->editingIndex = 12;
    paper->reloadEditingItem();   // ignored
}

TEST(FusePaper, ThumbnailDemoPhotosInCellOrder) {
    host::testing::Harness h("phone-390");
    auto paper = makePaper({120, 260}, true);
    // Photos follow item order, without gaps for the skipped corners: item 3 sits in cell 5 and
    // shows demo photo 4.
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(paper->nodeArray[i]->image(), vl::labDemoImage(long(i + 1)));
    for (const auto& item : paper->itemViewArray) EXPECT_FALSE(item->isUserInteractionEnabled());
    h.runUntilIdle();
    vl::testing::writePicture(paper->snapshotImage(3), "fuse-thumb.png");
}

}  // namespace
