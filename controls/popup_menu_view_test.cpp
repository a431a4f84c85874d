// The popup menu on a real screen: its outline (mask and border) measured on rendered pixels, the
// rows with and without an icon, the selected look, taps through the harness, and the reload and
// sizing rules its hosts rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "app/shell/control_colors.h"
#include "controls/popup_menu_view.h"
#include "platform/gfx/image_renderer.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using vl::PopupMenuCell;
using vl::PopupMenuNode;
using vl::PopupMenuView;

// A blue icon of the hosts' 22 x 20 proportions (the row tints it).
gfx::ImagePtr icon() {
    return gfx::renderImage({44, 40}, false, 1, [&](gfx::BitmapContext& ctx) {
        ctx.setFillColor(gfx::Color::p3(0, 0, 255));
        ctx.fillRect({0, 0, 44, 40});
    });
}

bool isRed(gfx::RGBA8 p) { return p.r > 180 && p.g < 90 && p.b < 90; }
bool isGreen(gfx::RGBA8 p) { return p.g > 120 && p.r < 60 && p.b < 140 && p.b > 60; }

template <class Test>
std::optional<gfx::Rect> extent(const gfx::Image& image, gfx::Rect area, Test test) {
    int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1;
    for (int y = int(area.y()); y < int(area.maxY()); ++y)
        for (int x = int(area.x()); x < int(area.maxX()); ++x)
            if (test(image.pixelAt(x, y))) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    if (maxX < 0) return std::nullopt;
    return gfx::Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

std::vector<vl::PopupMenuNodePtr> rows(int n, bool icons = false, gfx::Color color = gfx::Color::p3(255, 0, 0)) {
    std::vector<vl::PopupMenuNodePtr> out;
    for (int i = 0; i < n; ++i)
        out.push_back(PopupMenuNode::nodeWithTitle("Row " + std::to_string(i), icons ? icon() : nullptr, color));
    return out;
}

// A menu of `n` rows sized to show them all, on a white backdrop in the harness window.
struct Screen {
    host::testing::Harness h{"phone-390"};
    ui::ViewPtr backdrop;
    std::shared_ptr<PopupMenuView> menu;

    explicit Screen(std::vector<vl::PopupMenuNodePtr> nodes, bool allowSelected = false, double width = 200,
                    std::optional<double> height = std::nullopt) {
        backdrop = ui::make<ui::View>(gfx::Rect{0, 0, 390, 844});
        backdrop->setBackgroundColor(gfx::Color::whiteColor());
        h.window()->addSubview(backdrop);
        const double hgt = height.value_or(double(nodes.size()) * 50 + 12);
        menu = ui::make<PopupMenuView>(gfx::Rect{50, 100, width, hgt});
        menu->dataSource = std::move(nodes);
        menu->allowSelectedStatus = allowSelected;
        backdrop->addSubview(menu);
        h.advance(0.1);
    }
    std::shared_ptr<PopupMenuCell> cell(long row) {
        return std::dynamic_pointer_cast<PopupMenuCell>(
            menu->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
    }
    gfx::ImagePtr shot() { return backdrop->snapshotImage(1); }
};

bool isWhite(gfx::RGBA8 p) { return p.r > 245 && p.g > 245 && p.b > 245; }

TEST(PopupMenuView, OutlineMasksThePanelAndTheArrowAndDrawsTheGreyBorder) {
    Screen s(rows(2));
    auto image = s.shot();
    // Menu origin (50, 100), 200 x 112.
    struct Case { double x, y; bool inside; const char* what; };
    const Case cases[] = {
        {150, 104, true, "the arrow near its tip"},
        {150 - 12, 106, false, "beside the arrow"},
        {150 + 12, 106, false, "beside the arrow on the right"},
        {51, 101, false, "above the panel's top-left corner"},
        {52, 114, false, "the cut of the rounded top-left corner"},
        {247, 210, false, "the cut of the rounded bottom-right corner"},
        {60, 130, true, "inside the panel"},
        {240, 205, true, "inside near the bottom-right corner"},
    };
    for (const Case& c : cases) {
        const gfx::RGBA8 p = image->pixelAt(int(c.x), int(c.y));
        EXPECT_EQ(!isWhite(p), c.inside) << c.what << " at (" << c.x << ", " << c.y << ")";
    }
    // The border: the grey line at half alpha over white on the left edge, midway down.
    const gfx::RGBA8 edge = image->pixelAt(50, 160);
    EXPECT_LT(edge.r, 235);
    EXPECT_GT(edge.b, edge.r);  // the line grey leans blue

    const gfx::Path path = PopupMenuView::shapePath({200, 112});
    const gfx::Rect box = path.boundingBox();
    EXPECT_DOUBLE_EQ(box.x(), 0);
    EXPECT_DOUBLE_EQ(box.y(), 0);
    EXPECT_DOUBLE_EQ(box.width(), 200);
    EXPECT_DOUBLE_EQ(box.height(), 112);
    EXPECT_TRUE(path.contains({100, 1}));
    EXPECT_FALSE(path.contains({91, 11}));
    EXPECT_TRUE(path.contains({12, 13}));
    EXPECT_FALSE(path.contains({1, 13}));
    EXPECT_FALSE(path.contains({199, 111}));
    EXPECT_TRUE(path.contains({196, 108}));
    EXPECT_EQ(s.menu->borderLayer()->lineCap(), gfx::LineCap::Round);
    EXPECT_EQ(s.menu->borderLayer()->lineJoin(), gfx::LineJoin::Round);
    EXPECT_DOUBLE_EQ(s.menu->borderLayer()->lineWidth(), 1);
}

TEST(PopupMenuView, RowWithAnIconKeepsItRightAndTheTitleLeftWithoutOneTheTitleIsCentred) {
    struct Case { const char* name; bool icon; };
    for (const Case c : {Case{"with icon", true}, Case{"without icon", false}}) {
        SCOPED_TRACE(c.name);
        auto nodes = rows(1, c.icon);
        nodes[0]->iconSize = {22, 20};
        Screen s(nodes);
        auto cell = s.cell(0);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->cellTitleLabel()->frame(), gfx::Rect(15, 0, 170, 50));
        EXPECT_EQ(cell->cellTitleLabel()->textAlignment(),
                  c.icon ? gfx::TextAlignment::Left : gfx::TextAlignment::Center);
        auto image = s.shot();
        // Row 0 spans y 112..162 on screen, x 50..250.
        const auto red = extent(*image, {50, 112, 200, 50}, isRed);
        ASSERT_TRUE(red);
        if (c.icon) {
            // The icon (tinted red), its right edge 15 pt from the row's right edge.
            EXPECT_NEAR(red->maxX(), 250 - 15, 1.5);
            EXPECT_NEAR(red->height(), 20, 1.5);
            // The title begins at the left margin.
            EXPECT_NEAR(red->x(), 65, 3);
        } else {
            // The text centred in the row.
            EXPECT_NEAR((red->x() + red->maxX()) / 2, 150, 2);
        }
    }
}

TEST(PopupMenuView, SelectedLookFollowsTheMarkedRowOnlyWhenAllowed) {
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        Screen s(rows(3, true), allowed);
        auto image = s.shot();
        // Row 0 is marked at creation (selectedIndex 0) when the look is allowed.
        EXPECT_EQ(bool(extent(*image, {50, 112, 200, 50}, isGreen)), allowed);
        EXPECT_TRUE(extent(*image, {50, 162, 200, 50}, isRed));
        EXPECT_FALSE(extent(*image, {50, 162, 200, 50}, isGreen));

        s.h.tap({150, 112 + 50 + 25});
        s.h.advance(0.1);
        EXPECT_EQ(s.menu->selectedIndex(), 1);
        image = s.shot();
        EXPECT_FALSE(extent(*image, {50, 112, 200, 50}, isGreen));
        EXPECT_EQ(bool(extent(*image, {50, 162, 200, 50}, isGreen)), allowed);
    }
    // showSelectedStatus NO restores the node's own colour.
    Screen s(rows(1, true));
    auto cell = s.cell(0);
    cell->showSelectedStatus(true);
    EXPECT_EQ(cell->cellTitleLabel()->textColor(), vl::accentGreen());
    cell->showSelectedStatus(false);
    EXPECT_EQ(cell->cellTitleLabel()->textColor(), gfx::Color::p3(255, 0, 0));
}

TEST(PopupMenuView, TapsPassTheirIndexAlsoOnTheMarkedRow) {
    Screen s(rows(3), true);
    std::vector<std::int64_t> got;
    s.menu->selectedBlock = [&](std::int64_t i) { got.push_back(i); };
    s.h.tap({150, 112 + 2 * 50 + 25});
    s.h.tap({150, 112 + 2 * 50 + 25});
    s.h.tap({150, 112 + 25});
    s.h.advance(0.1);
    EXPECT_EQ(got, (std::vector<std::int64_t>{2, 2, 0}));
    EXPECT_EQ(s.menu->selectedIndex(), 0);
    // No block installed: a tap still moves the index.
    s.menu->selectedBlock = nullptr;
    s.h.tap({150, 112 + 50 + 25});
    EXPECT_EQ(s.menu->selectedIndex(), 1);
}

TEST(PopupMenuView, RowsSetOnScreenShowOnlyAfterAReload) {
    Screen s(rows(2));
    EXPECT_EQ(s.cell(0)->cellTitleLabel()->text(), "Row 0");
    auto fresh = rows(2);
    fresh[0]->title = "Photo";
    s.menu->dataSource = fresh;
    s.h.advance(0.1);
    EXPECT_EQ(s.cell(0)->cellTitleLabel()->text(), "Row 0");
    s.menu->setSelectedIndex(0);
    s.h.advance(0.1);
    EXPECT_EQ(s.cell(0)->cellTitleLabel()->text(), "Photo");
}

TEST(PopupMenuView, SizingRuleDecidesWhetherTheRowsScroll) {
    struct Case { double height; double scroll; };
    for (const Case c : {Case{112, 0}, Case{110, 2}, Case{90, 22}}) {
        SCOPED_TRACE(c.height);
        Screen s(rows(2), false, 200, c.height);
        auto table = s.menu->tableView();
        EXPECT_DOUBLE_EQ(table->contentSize().height, 100);
        EXPECT_DOUBLE_EQ(table->contentInset().top, 12);
        // The farthest the rows can scroll: content plus the top inset, less the visible height.
        const double reach = table->contentSize().height + table->contentInset().top - table->bounds().height();
        EXPECT_DOUBLE_EQ(std::max(0.0, reach), c.scroll);
        // A drag up goes no farther than that once it settles.
        s.h.drag({150, 100 + c.height - 10}, {150, 100 + 20});
        s.h.advance(2);
        EXPECT_NEAR(table->contentOffset().y, -12 + c.scroll, 0.5);
    }
}

TEST(PopupMenuView, KeepsTheGeometryOfItsCreationWhenTheFrameChanges) {
    Screen s(rows(2));
    s.menu->setFrame({50, 100, 300, 300});
    s.h.advance(0.1);
    EXPECT_EQ(s.menu->tableView()->frame(), gfx::Rect(0, 0, 200, 112));
    EXPECT_EQ(s.menu->blurBgView()->frame(), gfx::Rect(0, 0, 200, 112));
    EXPECT_EQ(s.menu->maskLayer()->path()->boundingBox(), gfx::Rect(0, 0, 200, 112));
}

}  // namespace
