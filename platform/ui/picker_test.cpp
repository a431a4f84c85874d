// The wheel picker and the page control, driven by touches on the manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/touch_dispatch.h"

namespace {

using gfx::Point;
using gfx::Rect;

// Minutes 0-9 and seconds 0-59, 40-pt rows titled "%02ld".
struct Timer : ui::PickerViewDataSource, ui::PickerViewDelegate {
    std::vector<std::string> log;
    long numberOfComponentsInPickerView(ui::PickerView&) override { return 2; }
    long numberOfRowsInComponent(ui::PickerView&, long c) override { return c == 0 ? 10 : 60; }
    std::optional<double> rowHeightForComponent(ui::PickerView&, long) override { return 40; }
    std::optional<std::string> titleForRow(ui::PickerView&, long row, long) override {
        char text[16];
        std::snprintf(text, sizeof text, "%02ld", row);
        return std::string(text);
    }
    void didSelectRow(ui::PickerView&, long row, long component) override {
        log.push_back(std::to_string(component) + ":" + std::to_string(row));
    }
};

class PickerTest : public ::testing::Test {
public:
    void SetUp() override {
        base::Clock::setManual(true);
        touches.setRootView(root);
        picker = ui::make<ui::PickerView>(Rect{0, 0, 320, 216});
        root->addSubview(picker);
        picker->setDataSource(timer);
        picker->setDelegate(timer);
        root->layoutIfNeeded();
    }
    void TearDown() override {
        touches.cancelAllTouches();
        base::Clock::advance(10);
        base::Clock::setManual(false);
    }
    void drag(Point from, Point to, int steps, double dt, double hold) {
        touches.touchDown(1, from);
        for (int i = 1; i <= steps; ++i) {
            base::Clock::advance(dt);
            touches.touchMove(1, {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        }
        if (hold > 0) base::Clock::advance(hold);
        touches.touchUp(1, to);
    }
    // The wheel rests with a whole row in the middle band.
    void expectRestingOnRow(long component, long row) {
        ui::ScrollView* wheel = picker->wheelForComponent(component);
        EXPECT_EQ(picker->selectedRowInComponent(component), row);
        EXPECT_DOUBLE_EQ(wheel->contentOffset().y, 40.0 * row - (216 - 40) / 2.0);
        EXPECT_FALSE(wheel->isDecelerating());
    }

    ui::TouchDispatcher touches;
    ui::ViewPtr root = ui::make<ui::View>(Rect{0, 0, 400, 800});
    std::shared_ptr<ui::PickerView> picker;
    std::shared_ptr<Timer> timer = std::make_shared<Timer>();
};

TEST_F(PickerTest, SelectionFromCodeAndByTheUserSnapsToRows) {
    EXPECT_EQ(picker->numberOfComponents(), 2);
    EXPECT_EQ(picker->rowSizeForComponent(1), (gfx::Size{160, 40}));
    expectRestingOnRow(0, 0);
    // From code: the wheel turns there, the delegate hears nothing.
    picker->selectRow(3, 0, false);
    expectRestingOnRow(0, 3);
    auto label = std::dynamic_pointer_cast<ui::Label>(picker->viewForRow(3, 0));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "03");
    EXPECT_EQ(label->frame(), (Rect{0, 120, 160, 40}));
    picker->selectRow(45, 1, true);
    base::Clock::advance(1);
    expectRestingOnRow(1, 45);
    picker->selectRow(60, 1, false);   // out of range: ignored
    picker->selectRow(0, 2, false);
    expectRestingOnRow(1, 45);
    EXPECT_TRUE(timer->log.empty());

    // A slow drag of 2.25 rows up rounds to 2 rows: seconds 47.
    drag({240, 150}, {240, 50}, 10, 0.05, 0.3);
    base::Clock::advance(2);
    expectRestingOnRow(1, 47);
    EXPECT_EQ(timer->log, (std::vector<std::string>{"1:47"}));
    // A flick travels further, still to a whole row, reported once.
    timer->log.clear();
    drag({240, 190}, {240, 100}, 5, 0.01, 0);
    base::Clock::advance(5);
    const long landed = picker->selectedRowInComponent(1);
    EXPECT_GT(landed, 50);
    expectRestingOnRow(1, landed);
    EXPECT_EQ(timer->log, (std::vector<std::string>{"1:" + std::to_string(landed)}));
    // A drag past the end comes back to the last row.
    timer->log.clear();
    drag({240, 200}, {240, 0}, 5, 0.01, 0);
    base::Clock::advance(5);
    expectRestingOnRow(1, 59);
    // A tap on the row below the middle turns the wheel to it.
    timer->log.clear();
    picker->selectRow(3, 0, false);
    touches.touchDown(1, {80, 108 + 40});
    touches.touchUp(1, {80, 108 + 40});
    base::Clock::advance(1);
    expectRestingOnRow(0, 4);
    EXPECT_EQ(timer->log, (std::vector<std::string>{"0:4"}));
}

TEST(PageControl, TapsMoveOnePageAndTheDotsShowIt) {
    base::Clock::setManual(true);
    ui::TouchDispatcher touches;
    auto root = ui::make<ui::View>(Rect{0, 0, 300, 100});
    root->setBackgroundColor(gfx::Color::black());
    touches.setRootView(root);
    auto pages = ui::make<ui::PageControl>(Rect{50, 20, 200, 26});
    root->addSubview(pages);
    pages->setNumberOfPages(5);
    EXPECT_EQ(ui::PageControl::sizeForNumberOfPages(5), (gfx::Size{4 * 16 + 7 + 16, 26}));
    std::vector<long> changes;
    pages->addTarget([&](ui::Control& c, const ui::Event*) { changes.push_back(static_cast<ui::PageControl&>(c).currentPage()); },
                     ui::ControlEvents::ValueChanged);
    auto tap = [&](double x) {
        touches.touchDown(1, {50 + x, 33});
        touches.touchUp(1, {50 + x, 33});
    };
    tap(180);   // right of the current dot
    tap(190);
    tap(10);    // left of it
    EXPECT_EQ(changes, (std::vector<long>{1, 2, 1}));
    tap(10);
    tap(10);    // already on the first page: nothing
    EXPECT_EQ(changes, (std::vector<long>{1, 2, 1, 0}));
    pages->setCurrentPage(99);
    EXPECT_EQ(pages->currentPage(), 4);

    // Drawn: the current dot white, the others dim.
    root->layoutIfNeeded();
    auto img = root->snapshotImage(1);
    const Point current = pages->dotCenter(4), other = pages->dotCenter(1);
    EXPECT_EQ(img->pixelAt(int(50 + current.x), int(20 + current.y)).r, 255);
    EXPECT_NEAR(img->pixelAt(int(50 + other.x), int(20 + other.y)).r, 255 * 0.3, 2);
    // One page with hidesForSinglePage: nothing drawn.
    pages->setNumberOfPages(1);
    pages->setHidesForSinglePage(true);
    img = root->snapshotImage(1);
    EXPECT_EQ(img->pixelAt(150, 33).r, 0);
    base::Clock::advance(1);
    base::Clock::setManual(false);
}

}  // namespace
