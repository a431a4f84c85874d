// WallpaperItemCell: the empty node's placeholder and border, a photo through its crop, and a pan
// that leaves a gap snapping the photo back with the crop stored.
#include <gtest/gtest.h>

#include "platform/host/harness.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "platform/ui/tap.h"
#include "platform/ui/window.h"
#include "wallpapers/paper_test_support.h"
#include "wallpapers/wallpaper_item_cell.h"

namespace {

using host::testing::Harness;

TEST(WallpaperItemCell, EmptyNodePhotoAndSnapBack) {
    Harness h("phone-390");
    auto cell = ui::make<vl::WallpaperItemCell>(gfx::Rect{50, 200, 200, 200});
    h.window()->addSubview(cell);
    // An empty node: the placeholder and, with showBorder (on at start), a 1-pt border.
    EXPECT_TRUE(cell->showBorder());
    EXPECT_FALSE(cell->tapGesture->isEnabled());
    cell->configWithNode(vl::LabNode::make());
    EXPECT_EQ(cell->layer()->borderWidth(), 1);
    EXPECT_EQ(*cell->cellImageView->backgroundColor(), gfx::Color::p3(235, 239, 242));
    cell->setShowBorder(false);
    cell->configWithNode(vl::LabNode::make());
    EXPECT_EQ(cell->layer()->borderWidth(), 0);

    // A photo twice as wide as the cell, cropped to its middle: shown 400 wide, 200 to the left.
    auto node = vl::LabNode::make();
    node->setupWithPhoto(vl::testing::solidPicture({200, 40, 40, 255}, 400, 200), 1);
    int updates = 0;
    cell->updateBlock = [&updates](vl::WallpaperItemCell&) { ++updates; };
    cell->configWithNode(node);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(cell->layer()->borderWidth(), 0);
    vl::testing::expectRect(cell->cellImageView->frame(), {-100, 0, 400, 200});
    EXPECT_NEAR(node->xRatio, -0.25, 1e-9);

    // Dragged 150 to the right the photo leaves a gap at the left: it snaps to x 0, crop x 0.
    h.drag({150, 300}, {300, 300}, 10);
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_NEAR(cell->cellImageView->frame().x(), 0, 1e-6);
    EXPECT_NEAR(node->xRatio, 0, 1e-9);
    EXPECT_NEAR(node->widthRatio, 0.5, 1e-9);
    EXPECT_FALSE(cell->forbidLayoutSubviews);
    EXPECT_GE(updates, 2);

    // Thumbnail mode takes no touches; a tap reaches tapBlock once allowed.
    cell->setThumb(true);
    EXPECT_FALSE(cell->cellImageView->isUserInteractionEnabled());
    cell->setThumb(false);
    int taps = 0;
    cell->tapBlock = [&taps](vl::WallpaperItemCell&) { ++taps; };
    cell->setAllowTap(true);
    h.tap({150, 300});
    h.runUntilIdle();
    EXPECT_EQ(taps, 1);
}

}  // namespace
