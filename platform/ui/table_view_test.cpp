// Table views: row geometry from the delegate, reuse while scrolling, floating headers, cell styles
// and accessories, separators as drawn, and selection by taps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/table_view.h"
#include "platform/ui/touch_dispatch.h"

namespace {

using gfx::Rect;
using ui::IndexPath;

class RowCell : public ui::TableViewCell {
public:
    using TableViewCell::TableViewCell;
    int reuses = 0;
    void prepareForReuse() override { ++reuses; }
};

struct Rows : ui::TableViewDataSource, ui::TableViewDelegate {
    std::vector<long> counts{30, 970};
    std::vector<std::string> log;
    std::optional<IndexPath> refuse;

    long numberOfSectionsInTableView(ui::TableView&) override { return long(counts.size()); }
    long numberOfRowsInSection(ui::TableView&, long s) override { return counts.at(std::size_t(s)); }
    ui::TableViewCellPtr cellForRowAtIndexPath(ui::TableView& tv, const IndexPath& ip) override {
        auto cell = tv.dequeueReusableCell("Row", ip);
        cell->textLabel()->setText(ui::toString(ip));
        return cell;
    }
    std::optional<std::string> titleForHeaderInSection(ui::TableView&, long s) override { return s == 0 ? "First" : "Second"; }
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, const IndexPath& ip) override {
        return ip.section == 0 && ip.item == 0 ? 144 : 48;
    }
    std::optional<IndexPath> willSelectRowAtIndexPath(ui::TableView&, const IndexPath& ip) override {
        if (refuse && *refuse == ip) return std::nullopt;
        return ip;
    }
    void didSelectRowAtIndexPath(ui::TableView& tv, const IndexPath& ip) override {
        log.push_back("select " + ui::toString(ip));
        tv.deselectRowAtIndexPath(ip, false);   // the usual tap handling: act, then clear the mark
    }
};

class TableViewTest : public ::testing::Test {
public:
    void SetUp() override {
        base::Clock::setManual(true);
        touches.setRootView(root);
        table = ui::make<ui::TableView>(Rect{0, 0, 320, 400});
        root->addSubview(table);
        table->registerClass<RowCell>("Row");
        table->setDataSource(rows);
        table->setDelegate(rows);
        root->layoutIfNeeded();
    }
    void TearDown() override {
        touches.cancelAllTouches();
        base::Clock::advance(10);
        base::Clock::setManual(false);
    }
    void tap(gfx::Point p) {
        touches.touchDown(1, p);
        base::Clock::advance(0.05);
        touches.touchUp(1, p);
    }

    ui::TouchDispatcher touches;
    ui::ViewPtr root = ui::make<ui::View>(Rect{0, 0, 400, 800});
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

TEST_F(TableViewTest, RowsFollowTheirHeightsAndCellsAreReused) {
    // Header 28, the 144-pt first row, then 48-pt rows.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), (Rect{0, 28, 320, 144}));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 3}), (Rect{0, 28 + 144 + 2 * 48, 320, 48}));
    EXPECT_EQ(table->rectForHeaderInSection(1), (Rect{0, 28 + 144 + 29 * 48, 320, 28}));
    EXPECT_DOUBLE_EQ(table->contentSize().height, 2 * 28 + 144 + 999 * 48);
    // 400 pt show the header, row 0 and rows 1..5 (the last partly).
    EXPECT_EQ(table->visibleCells().size(), 6u);
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 5}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 6}));
    for (const auto& ip : {IndexPath{0, 30}, IndexPath{2, 0}, IndexPath{-1, 0}, IndexPath{1, 970}}) {
        EXPECT_FALSE(table->cellForRowAtIndexPath(ip));
        EXPECT_TRUE(table->rectForRowAtIndexPath(ip).isNull());
        table->scrollToRowAtIndexPath(ip, ui::TableViewScrollPosition::Top, false);   // logged, ignored
    }
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 28 + 144 + 10}), (IndexPath{0, 1}));
    EXPECT_FALSE(table->indexPathForRowAtPoint({10, 5}));   // the header

    // Scroll through everything: a screenful of cells does it all.
    const double end = table->maximumContentOffset().y;
    for (double y = 0; y <= end; y += 31) table->setContentOffset({0, y});
    EXPECT_LE(table->numberOfCellsCreated(), 11u);
    table->scrollToRowAtIndexPath({1, 969}, ui::TableViewScrollPosition::Bottom, false);
    auto last = table->cellForRowAtIndexPath({1, 969});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->textLabel()->text(), "[1, 969]");
    EXPECT_GT(std::static_pointer_cast<RowCell>(last)->reuses, 0);
    EXPECT_EQ(last->frame().maxY(), table->contentOffset().y + 400);

    // Plain headers float: the first section's header stays on top while its rows pass under it,
    // and the next header pushes it up.
    table->setContentOffset({0, 500});
    ASSERT_TRUE(table->headerViewForSection(0));
    EXPECT_DOUBLE_EQ(table->headerViewForSection(0)->frame().y(), 500);
    const double sectionEnd = 28 + 144 + 29 * 48;
    table->setContentOffset({0, sectionEnd - 10});
    EXPECT_DOUBLE_EQ(table->headerViewForSection(0)->frame().y(), sectionEnd - 28);
    ASSERT_TRUE(table->headerViewForSection(1));
    EXPECT_DOUBLE_EQ(table->headerViewForSection(1)->frame().y(), sectionEnd);
}

TEST_F(TableViewTest, CellStylesPlaceTheirLabelsAndAccessories) {
    struct Case {
        ui::TableViewCellStyle style;
        ui::TableViewCellAccessoryType accessory;
        Rect text, detail;   // in the content view
        double contentWidth;
    };
    using S = ui::TableViewCellStyle;
    using A = ui::TableViewCellAccessoryType;
    const Case cases[] = {
        {S::Default, A::None, {16, 0, 288, 50}, {}, 320},
        {S::Value2, A::None, {16, 0, 91, 50}, {16 + 91 + 6, 0, 288 - 91 - 6, 50}, 320},
        {S::Default, A::DisclosureIndicator, {16, 0, 320 - 16 - 8 - 8 - 16 - 16, 50}, {}, 320 - 16 - 8 - 8},
        {S::Default, A::Checkmark, {16, 0, 320 - 16 - 14 - 8 - 16 - 16, 50}, {}, 320 - 16 - 14 - 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.style) * 10 + int(c.accessory));
        auto cell = ui::make<ui::TableViewCell>(Rect{0, 0, 320, 50}, c.style, "x");
        cell->textLabel()->setText("Title");
        if (cell->detailTextLabel()) cell->detailTextLabel()->setText("Detail");
        cell->setAccessoryType(c.accessory);
        cell->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(cell->contentView()->bounds().width(), c.contentWidth);
        EXPECT_EQ(cell->textLabel()->frame(), c.text);
        if (cell->detailTextLabel()) {
            EXPECT_EQ(cell->detailTextLabel()->frame(), c.detail);
        }
    }
    // Value1: the detail hugs the right margin, the title takes the rest; Subtitle stacks them.
    auto value1 = ui::make<ui::TableViewCell>(Rect{0, 0, 320, 50}, S::Value1, "v");
    value1->textLabel()->setText("Title");
    value1->detailTextLabel()->setText("Detail");
    value1->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(value1->detailTextLabel()->frame().maxX(), 320 - 16);
    EXPECT_LT(value1->textLabel()->frame().maxX(), value1->detailTextLabel()->frame().minX());
    auto subtitle = ui::make<ui::TableViewCell>(Rect{0, 0, 320, 60}, S::Subtitle, "s");
    subtitle->textLabel()->setText("Title");
    subtitle->detailTextLabel()->setText("Detail");
    subtitle->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(subtitle->textLabel()->frame().maxY(), subtitle->detailTextLabel()->frame().minY());
    EXPECT_NEAR(subtitle->textLabel()->frame().minY() + subtitle->detailTextLabel()->frame().maxY(), 60, 1e-9);
    // An image pushes the text right.
    auto withImage = ui::make<ui::TableViewCell>(Rect{0, 0, 320, 50});
    withImage->imageView()->setImage(gfx::Image::make(gfx::Bitmap::create(30, 30), 1));
    withImage->layoutIfNeeded();
    EXPECT_EQ(withImage->imageView()->frame(), (Rect{16, 10, 30, 30}));
    EXPECT_DOUBLE_EQ(withImage->textLabel()->frame().x(), 16 + 30 + 16);
}

TEST_F(TableViewTest, SeparatorsAndSelectionAreDrawn) {
    table->setSeparatorColor(gfx::Color::p3(255, 0, 0));
    table->setSeparatorInset({0, 40, 0, 20});
    table->setContentOffset({0, 144});   // row 1 just below the floating header
    auto img = table->snapshotImage(1);
    ASSERT_TRUE(img);
    // Row 1 spans 28..76 on screen: its separator is the last pixel row, from x = 40 to 300.
    EXPECT_EQ(img->pixelAt(100, 75).r, 255);
    EXPECT_EQ(img->pixelAt(100, 75).g, 0);
    EXPECT_EQ(img->pixelAt(30, 75).g, 255);    // inside the left inset: the cell's white
    EXPECT_EQ(img->pixelAt(310, 75).g, 255);   // inside the right inset
    EXPECT_EQ(img->pixelAt(100, 74).g, 255);
    EXPECT_EQ(img->pixelAt(100, 10).g, 247);   // the header, floating over row 0
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    EXPECT_EQ(table->snapshotImage(1)->pixelAt(100, 75).g, 255);

    // A tap selects (the delegate clears the mark again); a refused row is not selected.
    rows->refuse = IndexPath{0, 2};
    tap({100, 76 + 24});   // row 2
    tap({100, 50});        // row 1
    EXPECT_EQ(rows->log, (std::vector<std::string>{"select [0, 1]"}));
    EXPECT_FALSE(table->indexPathForSelectedRow());
    // Selected from code, the row shows the grey selection; with selection style None it does not.
    table->selectRowAtIndexPath(IndexPath{0, 1}, false, ui::TableViewScrollPosition::None);
    EXPECT_EQ(table->snapshotImage(1)->pixelAt(200, 50).g, 209);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    table->cellForRowAtIndexPath({0, 1})->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    EXPECT_EQ(table->snapshotImage(1)->pixelAt(200, 50).g, 255);
    // The selection stays with its row, not with the cell that showed it.
    auto selectedCell = table->cellForRowAtIndexPath({0, 1});
    table->setContentOffset({0, 3000});
    for (const auto& cell : table->visibleCells()) EXPECT_FALSE(cell->isSelected());
    table->deselectRowAtIndexPath({0, 1}, true);
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

}  // namespace
