// The cut hub on a real window: tile sizes and rows, the widget miniature's proportions (its
// single-precision ratio), the grid lines of the DIY and Moment tiles measured in the picture, the
// tiles opening a new editor of their kind each time; and the ratio strip's entries, insets and
// taps. Pictures: build/test/widgets/cut-hub-*.png.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "platform/host/harness.h"
#include "platform/ui/window.h"
#include "widgets/cut_manager_view_controller.h"
#include "widgets/cut_ratio_list_view.h"
#include "widgets/nine_cut_view_controller.h"

namespace {

namespace fs = std::filesystem;
using host::testing::Harness;
using vl::NineCutType;

// Joins the folder to the source root fixed at build time, so pictures land in the same place
// whatever the working directory. create_directories accepts a folder that already exists, and
// throws if it cannot make one.
fs::path picturesFolder() {
    const fs::path dir = fs::path(VL_SOURCE_ROOT) / "build/test/widgets";
    fs::create_directories(dir);
    return dir;
}

// Every channel must be below 60 here, and above 220 in white(). The widget tiles' grey, about 168
// and 174 in red and green, therefore counts as neither, and a test on it cannot pass by mistake
// for a line or a shape.
bool dark(gfx::RGBA8 p) { return p.r < 60 && p.g < 60 && p.b < 60; }
bool white(gfx::RGBA8 p) { return p.r > 220 && p.g > 220 && p.b > 220; }

// Puts the hub on a navigation stack inside the harness window. The window manager is a shared
// instance that outlives a single test, so it is reset both before the hub is built and after the
// test ends.
class CutHub : public ::testing::Test {
protected:
    void TearDown() override {
        nav_.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
    }
    std::shared_ptr<vl::CutManagerViewController> hub(Harness& h) {
        vl::WindowManager::sharedInstance().resetForTesting();
        // A plain controller sits below the hub so that the hub is not the root of the stack.
        // Without it, the press that leaves the hub would have nothing to return to.
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        // Set before the hub is created, so the window manager already knows the phone's window
        // when the tiles ask for their device row.
        vl::WindowManager::sharedInstance().window = h.window();
        h.runUntilIdle();
        auto screen = ui::makeController<vl::CutManagerViewController>();
        nav_->pushViewController(screen, false);
        // Lets the pending layout finish; the tests read frames straight after this call.
        h.runUntilIdle();
        return screen;
    }
    // Kept by the fixture so that a test can ask which controller is on top after a push or a pop.
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST(CutThumbMetrics, TwoSmallWidgetsAndThreeGapsInTheHomeScreensProportion) {
    struct Case { long spacing, height; double inner; };
    // Spacing 0 is the edge case: the ratio is 0, so the gap is 0 and each side is half of 161,
    // which is 80.5.
    const Case cases[] = {{23, 170, 161}, {22, 170, 161}, {16, 148, 130}, {0, 170, 161}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        vl::IconInfo icon;
        icon.horizontalSpacing = c.spacing;
        icon.smallHeight = c.height;
        const vl::CutThumbWidgetMetrics m = vl::cutThumbWidgetMetrics(icon, c.inner);
        const double s = double(float(c.spacing) / float(c.height));   // the ratio in single precision
        // Solves 2a + 3e = inner with e = s * a, which gives e = inner * s / (3s + 2). The
        // comparison is exact, so computing the ratio in double precision could fail it.
        EXPECT_EQ(m.gap, c.inner * s / (3 * s + 2));
        EXPECT_DOUBLE_EQ(2 * m.side + 3 * m.gap, c.inner);
        // The miniature keeps the home screen's gap-to-side proportion.
        EXPECT_NEAR(m.gap / m.side, double(c.spacing) / double(c.height), 1e-6);
    }
    vl::IconInfo icon;
    icon.horizontalSpacing = 23;
    icon.smallHeight = 170;
    const vl::CutThumbWidgetMetrics m = vl::cutThumbWidgetMetrics(icon, 161);
    // Worked through: s = 23 / 170 = 0.1353, so e = 161 * 0.1353 / 2.4059 = 9.05 and a = (161 - 3
    // * 9.05) / 2 = 66.92.
    EXPECT_NEAR(m.gap, 9.05, 0.01);
    EXPECT_NEAR(m.side, 66.92, 0.01);
    // No small widget height: no gap, two halves.
    vl::IconInfo empty;
    EXPECT_EQ(vl::cutThumbWidgetMetrics(empty, 100).side, 50);
}

TEST_F(CutHub, TilesInTwoRowsWithTheirMiniatures) {
    Harness h("phone-390");
    auto screen = hub(h);
    const double S = screen->safeTop();
    struct Case { std::shared_ptr<vl::CutThumbView> tile; NineCutType type; const char* title; gfx::Point origin; };
    // The columns come from 390 = 20 + 165 + 20 + 165 + 20, which puts the second tile at x = 205.
    // The second row starts 25 points below the 200-point tiles of the first.
    const Case cases[] = {{screen->momentView, NineCutType::Moment, "Moment", {20, S + 59}},
                          {screen->otherView, NineCutType::Diy, "DIY", {205, S + 59}},
                          {screen->widgetSView, NineCutType::WidgetSmall, "Widget S", {20, S + 59 + 200 + 25}},
                          {screen->widgetMView, NineCutType::WidgetMedium, "Widget M", {205, S + 59 + 200 + 25}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(c.tile);
        EXPECT_EQ(c.tile->type, c.type);
        EXPECT_EQ(c.tile->title(), c.title);
        EXPECT_EQ(c.tile->frame(), (gfx::Rect{c.origin.x, c.origin.y, 165, 200}));
        // The miniature takes the top 165 points of the tile. The title sits in the 35-point strip
        // below it, with 10 points above the label and 5 beneath.
        EXPECT_EQ(c.tile->titleLabel->frame(), (gfx::Rect{0, 175, 165, 20}));
        EXPECT_EQ(c.tile->layer()->cornerRadius(), 12);
    }
    EXPECT_EQ(screen->contentScrollView->contentSize(), (gfx::Size{390, S + 59 + 200 + 25 + 200 + 10}));
    EXPECT_EQ(screen->contentScrollView->contentInset().bottom, screen->safeBottom());
    EXPECT_TRUE(screen->backButton);
    EXPECT_EQ(screen->menuButton->frame().maxX(), screen->titleLabel->frame().maxX());

    // The widget shapes: four squares in two rows, two bars, the same margin e + 2 on all sides.
    const auto icon = screen->widgetSView->iconInfo;
    ASSERT_TRUE(icon);
    // 161 is the 165-point square less 2 points on each side. The outer margin of the shapes is
    // therefore one gap plus those 2 points.
    const vl::CutThumbWidgetMetrics m = vl::cutThumbWidgetMetrics(*icon, 161);
    const double o = m.gap + 2;
    ASSERT_EQ(screen->widgetSView->itemViewArray.size(), 4u);
    ASSERT_EQ(screen->widgetMView->itemViewArray.size(), 2u);
    ASSERT_EQ(screen->otherView->itemViewArray.size(), 1u);
    EXPECT_EQ(screen->widgetSView->itemViewArray[3]->frame(),
              (gfx::Rect{o + m.side + m.gap, o + m.gap + m.side, m.side, m.side}));
    // The right edge of the last square is 2 + 2e + 2a, and 2a + 3e = 161, so what remains of 165
    // is e + 2, the same as the left margin.
    EXPECT_NEAR(165 - screen->widgetSView->itemViewArray[3]->frame().maxX(), o, 1e-9);
    EXPECT_NEAR(165 - screen->widgetSView->itemViewArray[3]->frame().maxY(), o, 1e-9);
    const gfx::Rect bar = screen->widgetMView->itemViewArray[1]->frame();
    EXPECT_NEAR(bar.x(), o, 1e-9);
    EXPECT_NEAR(bar.y(), o + m.gap + m.side, 1e-9);
    // A bar spans two small squares and the gap between them: 2a + e equals 161 - 2e.
    EXPECT_NEAR(bar.width(), 161 - 2 * m.gap, 1e-9);
    EXPECT_NEAR(bar.height(), m.side, 1e-9);
    EXPECT_EQ(screen->otherView->itemViewArray[0]->frame(), (gfx::Rect{0, 0, 165, 165}));
    EXPECT_NEAR(screen->widgetSView->itemViewArray[0]->layer()->cornerRadius(), 0.15 * m.side, 1e-12);
    EXPECT_TRUE(screen->widgetSView->widgetBorderLayer);
    // The grid lines and the grey square exclude each other: a widget tile has only the square, a
    // Moment tile only the lines.
    EXPECT_FALSE(screen->widgetSView->verticalGridLayer);
    EXPECT_FALSE(screen->momentView->widgetBorderLayer);

    // The lines, measured in the picture: DIY dashed 2 points at w/3 + 1 and 2w/3 + 3, Moment solid
    // 4 points at w/3 + 2 and 2w/3 + 6; the widget tiles have none.
    auto shot = h.snapshot();
    ASSERT_TRUE(shot);
    // Pixels per point of the snapshot. The helper below takes a point in tile coordinates,
    // converts it to the window and scales it by this factor, so the checks hold at any screen
    // scale.
    const double k = shot->pixelSize().width / 390.0;
    auto at = [&](const vl::CutThumbView& tile, double x, double y) {
        const gfx::Point p = tile.convertPointTo({x, y}, h.window().get());
        return shot->pixelAt(int(std::floor(p.x * k)), int(std::floor(p.y * k)));
    };
    auto darkAlong = [&](const vl::CutThumbView& tile, double x) {
        int n = 0;
        // Samples y = 1 to 163, one per point, which makes 163 the count for an unbroken line.
        for (double y = 1; y < 164; y += 1) n += dark(at(tile, x, y)) ? 1 : 0;
        return n;
    };
    const double w = 165;
    // Each line starts w/3 = 55 points after the previous edge, and x is its centre. With 2-point
    // lines the first covers 55 to 57 and the second 112 to 114, so the centres are 56 and 113.
    for (double x : {w / 3 + 1, 2 * w / 3 + 3}) {
        SCOPED_TRACE(x);
        const int dashes = darkAlong(*screen->otherView, x);
        EXPECT_GT(dashes, 50);    // about half of the 163 points: dashes of 5 on, 5 off
        EXPECT_LT(dashes, 120);
        EXPECT_TRUE(white(at(*screen->otherView, x + 4, 30)));
    }
    // The same rule with 4-point lines: the first covers 55 to 59 and the second 114 to 118,
    // giving the centres 57 and 116.
    for (double x : {w / 3 + 2, 2 * w / 3 + 6}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(darkAlong(*screen->momentView, x), 163);   // solid
        // The offsets pin the width. 1.5 points from the centre is still inside a 4-point line but
        // would be outside a 2-point one, while 3 points away on either side must be white again.
        EXPECT_TRUE(dark(at(*screen->momentView, x - 1.5, 80)));
        EXPECT_TRUE(white(at(*screen->momentView, x - 3, 80)));
        EXPECT_TRUE(white(at(*screen->momentView, x + 3, 80)));
    }
    // The horizontal lines at the same values of y.
    EXPECT_TRUE(dark(at(*screen->momentView, 30, w / 3 + 2)));
    EXPECT_TRUE(white(at(*screen->momentView, 30, w / 3 + 5)));
    // Widget S: white inside a shape, grey in the gaps and the margin.
    const gfx::RGBA8 grey = at(*screen->widgetSView, o / 2, 80);
    EXPECT_NEAR(grey.r, 168, 6);
    EXPECT_NEAR(grey.g, 174, 6);
    EXPECT_TRUE(white(at(*screen->widgetSView, o + m.side / 2, o + m.side / 2)));
    // The middle of the gap between the two upper squares; the next check does the same for the
    // gap between the two bars.
    EXPECT_FALSE(white(at(*screen->widgetSView, o + m.side + m.gap / 2, o + m.side / 2)));
    EXPECT_FALSE(white(at(*screen->widgetMView, 80, o + m.side + m.gap / 2)));
    EXPECT_EQ(darkAlong(*screen->widgetSView, w / 3 + 1), 0);
    ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / "cut-hub.png").string()).ok());
}

TEST_F(CutHub, EachTileOpensANewEditorOfItsKind) {
    Harness h("phone-390");
    auto screen = hub(h);
    std::vector<vl::NineCutViewController*> opened;
    // The second round visits the same tiles again, which shows that a tile still works after its
    // editor has been popped.
    for (int round = 0; round < 2; ++round)
        for (const auto& tile : {screen->momentView, screen->otherView, screen->widgetSView, screen->widgetMView}) {
            SCOPED_TRACE(tile->title());
            // Calls the tile's block directly, so this covers what a tile opens and not how a
            // touch reaches it.
            tile->clickBlock(*tile);
            h.runUntilIdle();
            auto* editor = dynamic_cast<vl::NineCutViewController*>(nav_->topViewController());
            ASSERT_TRUE(editor);
            EXPECT_EQ(editor->type, tile->type);
            for (auto* earlier : opened) EXPECT_NE(earlier, editor);
            opened.push_back(editor);
            nav_->popViewControllerAnimated(false);
            h.runUntilIdle();
            EXPECT_EQ(nav_->topViewController(), screen.get());
        }
    // The title's press area pops the hub.
    screen->menuAction();
    h.runUntilIdle();
    EXPECT_NE(nav_->topViewController(), screen.get());
}

TEST_F(CutHub, TheRatioStripsEntriesInsetsAndTaps) {
    struct Entry { const char* title; const char* ratioText; double ratio; long cut; };
    // The last two ratios are rounded to single precision before they are widened: 4.0f / 3.0f
    // becomes 1.33333337..., not 1.33333333.... The comparison below is exact, so a plain 4.0 /
    // 3.0 would not match.
    const std::vector<Entry> phone = {{"1:1", "1:1", 1, 0},           {"Moment(1:1)", "1:1", 1, 0},
                                      {"Widget(1:1)", "1:1", 1, 2},   {"Widget(2.1:1)", "2.1:1", 2.1, 3},
                                      {"3:4", "3:4", 0.75, 0},        {"9:16", "9:16", 0.5625, 0},
                                      {"4:3", "4:3", double(4.0f / 3.0f), 0}, {"16:9", "16:9", double(16.0f / 9.0f), 0}};
    const auto list = vl::CutRatioListView::defaultRatios(false);
    ASSERT_EQ(list.size(), phone.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i]->title, phone[i].title);
        EXPECT_EQ(list[i]->ratioString, phone[i].ratioText);
        EXPECT_EQ(list[i]->ratio, phone[i].ratio);
        EXPECT_EQ(list[i]->cutType, phone[i].cut);
    }
    const auto pad = vl::CutRatioListView::defaultRatios(true);
    ASSERT_EQ(pad.size(), 10u);
    std::vector<long> cuts;
    for (const auto& node : pad) cuts.push_back(long(node->cutType));
    // Only the four widget entries carry a nonzero cut type, and they stand together after the
    // first two entries.
    EXPECT_EQ(cuts, (std::vector<long>{0, 0, 2, 3, 4, 5, 0, 0, 0, 0}));

    Harness h("phone-390");
    auto screen = hub(h);
    struct Layout { double width; std::size_t count; double inset; };
    // 8 entries of 60 points: 480 does not fit into 390 (insets 15); 4 of them fit (centred).
    for (const Layout& c : {Layout{390, 8, 15}, Layout{390, 4, (390 - 240) / 2.0}}) {
        SCOPED_TRACE(c.count);
        auto strip = ui::make<vl::CutRatioListView>(gfx::Rect{0, 600, c.width, 60});
        strip->dataSource.assign(list.begin(), list.begin() + long(c.count));
        screen->view()->addSubview(strip);
        std::vector<std::string> reported;
        strip->ratioBlock = [&](const vl::RatioNodePtr& node) { reported.push_back(node->title); };
        // Selecting from code must not call ratioBlock; the check that nothing has been reported
        // covers this call as well as the repeated tap.
        strip->setSelectedIndex(0);
        h.runUntilIdle();
        EXPECT_EQ(strip->flowLayout()->itemSize(), (gfx::Size{60, 60}));
        EXPECT_EQ(strip->collectionView()->contentInset().left, c.inset);
        EXPECT_EQ(strip->collectionView()->contentInset().right, c.inset);
        auto cell = std::dynamic_pointer_cast<vl::CutRatioCell>(
            strip->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->selectedStatus());
        // In a 60-point cell the icon's side is 60 - 35 = 25, centred at (60 - 25) / 2 = 17.5, and
        // the title fills the lowest 30 points.
        EXPECT_EQ(cell->titleLabel->frame(), (gfx::Rect{0, 30, 60, 30}));
        EXPECT_EQ(cell->imageView->frame(), (gfx::Rect{17.5, 0, 25, 25}));
        // Tapping the chosen entry reports nothing; another one is chosen and reported.
        strip->didSelectItemAtIndexPath(*strip->collectionView(), ui::IndexPath::forItem(0, 0));
        EXPECT_TRUE(reported.empty());
        strip->didSelectItemAtIndexPath(*strip->collectionView(), ui::IndexPath::forItem(2, 0));
        EXPECT_EQ(reported, std::vector<std::string>{"Widget(1:1)"});
        EXPECT_EQ(strip->selectedIndex(), 2);
        h.runUntilIdle();
        // The cell is fetched again because the tap reloaded the collection view, so an earlier
        // cell object need not be the one now shown for its entry.
        auto chosen = std::dynamic_pointer_cast<vl::CutRatioCell>(
            strip->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(2, 0)));
        ASSERT_TRUE(chosen);
        EXPECT_TRUE(chosen->selectedStatus());
        if (c.count == 8) {
            ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / "cut-hub-ratio-strip.png").string()).ok());
        }
        // Takes the strip off the hub so that the next layout is tested without the previous strip
        // at the same place.
        strip->removeFromSuperview();
    }
}

}  // namespace
