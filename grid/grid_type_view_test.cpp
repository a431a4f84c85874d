// The layout chooser on a real phone window: the ten choices and their widths, the drawn layout
// pictures measured by pixel, the highlight, and taps (a change reports once, the current choice
// reports nothing). Writes the strip as a picture under the build folder (test-output/grid/).
#include "grid/grid_type_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/host/harness.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

class GridTypeStrip : public ::testing::Test {
protected:
    host::testing::Harness h{"phone-390"};
    std::shared_ptr<GridTypeView> strip(GridType selected) {
        auto s = ui::make<GridTypeView>(gfx::Rect{0, 600, 390, 90});
        s->setBackgroundColor(gfx::Color::displayP3(0.1, 0.1, 0.1, 1));
        s->setSelectedType(selected);
        h.window()->addSubview(s);
        h.runUntilIdle();
        return s;
    }
    GridTypeCell* cell(GridTypeView& s, long item) {
        return dynamic_cast<GridTypeCell*>(s.collectionView->cellForItemAtIndexPath({0, item}).get());
    }
    // Scrolls the strip so that `item` is on screen, and returns its cell.
    GridTypeCell* reveal(GridTypeView& s, long item) {
        double x = -GridTypeView::kSideInset;
        for (long i = 0; i < item; ++i) x += gridTypeItemWidth(i) + GridTypeView::kSpacing;
        s.collectionView->setContentOffset({x, 0});
        h.runUntilIdle();
        return cell(s, item);
    }
};

TEST_F(GridTypeStrip, TenChoicesInOrderWithTheirWidths) {
    auto s = strip(1);
    ASSERT_EQ(s->dataSource, (std::vector<GridType>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(s->collectionView->numberOfItemsInSection(0), 10);
    const double widths[] = {80, 80, 80, 90, 120, 150, 150, 175, 200, 225};
    double x = 0;
    for (long i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        auto a = s->flowLayout->layoutAttributesForItemAtIndexPath({0, i});
        ASSERT_TRUE(a);
        EXPECT_DOUBLE_EQ(a->frame().width(), widths[i]);
        EXPECT_DOUBLE_EQ(a->frame().height(), 90);
        EXPECT_DOUBLE_EQ(a->frame().x(), x);   // 30 points between choices, in one row
        x += widths[i] + 30;
    }
    EXPECT_EQ(s->collectionView->contentInset().left, 30);
    EXPECT_EQ(s->collectionView->contentInset().right, 30);
}

struct PictureCase {
    GridType type;
    gfx::Size points;          // the drawn picture
    gfx::Size viewBounds;      // the picture view in the cell
    const char* title;
    std::vector<gfx::Point> bars;   // points (in picture points) that lie on a white bar
    std::vector<gfx::Point> clear;  // points inside a cell of the layout
};

TEST_F(GridTypeStrip, LayoutPicturesAndTitles) {
    const PictureCase cases[] = {
        {0, {60, 30}, {60, 20}, "Horizontal", {{30, 15}}, {{15, 15}, {45, 15}}},
        {1, {30, 60}, {20, 60}, "Vertical", {{15, 30}}, {{15, 15}, {15, 45}}},
        {3, {90, 60}, {60, 40}, "Grid 3", {{30, 15}, {60, 45}, {45, 30}}, {{15, 15}, {75, 45}, {45, 15}}},
        {7, {175, 50}, {140, 40}, "Grid 7", {{25, 10}, {150, 40}, {100, 25}}, {{12, 12}, {162, 37}, {87, 37}}},
        {9, {225, 50}, {180, 40}, "Grid 9", {{200, 10}, {10, 25}}, {{12, 12}, {212, 37}}},
    };
    auto s = strip(0);
    const double scale = ui::Screen::main().scale();
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.type);
        GridTypeCell* cl = reveal(*s, c.type);
        ASSERT_TRUE(cl);
        EXPECT_EQ(cl->type, c.type);
        EXPECT_EQ(cl->cellTypeLabel->text(), c.title);
        EXPECT_EQ(cl->cellImageView->bounds().size, c.viewBounds);
        EXPECT_EQ(cl->cellImageView->center(), (gfx::Point{cl->bounds().width() / 2, (30 + 90) / 2.0}));
        const gfx::ImagePtr pic = cl->gridTypeImage();
        ASSERT_TRUE(pic);
        EXPECT_EQ(pic->size(), c.points);
        auto px = [&](gfx::Point p) { return pic->pixelAt(int(p.x * scale), int(p.y * scale)); };
        for (gfx::Point p : c.bars) {
            SCOPED_TRACE(testing::Message() << "bar " << p.x << "," << p.y);
            const gfx::RGBA8 v = px(p);
            EXPECT_EQ(v.a, 255);
            EXPECT_GT(v.r, 240);
        }
        for (gfx::Point p : c.clear) {
            SCOPED_TRACE(testing::Message() << "clear " << p.x << "," << p.y);
            EXPECT_EQ(px(p).a, 0);
        }
        // The outline: opaque on the border away from the rounded corners.
        EXPECT_EQ(px({c.points.width / 2 + 3, 0.5}).a, 255);
        // The shown picture is white, or green for the current choice.
        const gfx::ImagePtr shown = cl->cellImageView->image();
        ASSERT_TRUE(shown);
        const gfx::RGBA8 bar = shown->pixelAt(int(c.bars[0].x * shown->scale()), int(c.bars[0].y * shown->scale()));
        if (c.type == 0) {
            EXPECT_LT(bar.r, 60);
            EXPECT_GT(bar.g, 150);
        } else {
            EXPECT_GT(bar.r, 240);
            EXPECT_GT(bar.g, 240);
        }
    }
    EXPECT_TRUE(gridTypePicture(5, 1)->size() == (gfx::Size{150, 60}));
}

TEST_F(GridTypeStrip, TapsReportOnlyChanges) {
    auto s = strip(1);
    std::vector<GridType> reported;
    s->setGridTypeBlock([&](GridType t) { reported.push_back(t); });
    ASSERT_TRUE(cell(*s, 1));
    EXPECT_TRUE(cell(*s, 1)->showsSelectedStatus());
    EXPECT_FALSE(cell(*s, 0)->showsSelectedStatus());

    GridTypeCell* three = reveal(*s, 3);
    ASSERT_TRUE(three);
    h.tap(*three);
    h.runUntilIdle();
    EXPECT_EQ(reported, (std::vector<GridType>{3}));
    EXPECT_EQ(s->selectedType(), 3);
    EXPECT_TRUE(cell(*s, 3)->showsSelectedStatus());
    EXPECT_EQ(cell(*s, 3)->cellTypeLabel->textColor(), GridTypeCell::selectedColor());
    EXPECT_TRUE(s->collectionView->indexPathsForSelectedItems().empty());
    ASSERT_TRUE(reveal(*s, 1));   // back on screen, the old choice is plain again
    EXPECT_FALSE(cell(*s, 1)->showsSelectedStatus());
    EXPECT_EQ(cell(*s, 1)->cellTypeLabel->textColor(), gfx::Color::displayP3(1, 1, 1, 1));
    reveal(*s, 3);

    h.tap(*cell(*s, 3));   // the current choice: nothing
    h.runUntilIdle();
    EXPECT_EQ(reported, (std::vector<GridType>{3}));

    // The owner sets the choice (a single photo decided the layout): the highlight follows, no report.
    s->setSelectedType(0);
    h.runUntilIdle();
    GridTypeCell* horizontal = reveal(*s, 0);
    ASSERT_TRUE(horizontal);
    EXPECT_TRUE(horizontal->showsSelectedStatus());
    EXPECT_FALSE(cell(*s, 1)->showsSelectedStatus());
    EXPECT_EQ(reported, (std::vector<GridType>{3}));

    // The block may drop the strip.
    s->setGridTypeBlock([&](GridType t) {
        reported.push_back(t);
        s->removeFromSuperview();
        s.reset();
    });
    h.tap(*cell(*s, 2));
    h.runUntilIdle();
    EXPECT_EQ(reported, (std::vector<GridType>{3, 2}));
}

TEST_F(GridTypeStrip, PictureOfTheStrip) {
    auto s = strip(4);
    reveal(*s, 3);
    const fs::path dir = fs::path(VL_BUILD_ROOT) / "test-output" / "grid";
    fs::create_directories(dir);
    ASSERT_TRUE(h.snapshotToPNG((dir / "grid-type-strip.png").string()).ok());
    // The current choice is drawn green on the window.
    GridTypeCell* four = cell(*s, 4);
    ASSERT_TRUE(four);
    const gfx::ImagePtr shot = h.snapshot();
    const double scale = shot->scale();
    const gfx::Rect r = four->cellImageView->convertRectTo(four->cellImageView->bounds(), nullptr);
    // The middle horizontal bar of the four-column picture, fitted into its view.
    const gfx::RGBA8 v = shot->pixelAt(int((r.x() + r.width() * 0.1) * scale), int((r.y() + r.height() / 2) * scale));
    EXPECT_LT(v.r, 60);
    EXPECT_GT(v.g, 150);
}

}  // namespace
}  // namespace vl
