// The spare panels on the offscreen screen: the ruler's items, what it reads at either end and its
// fallback selection; the pad's single marked key, measured on pixels; the brightness offsets from
// real drags and taps; the number cell; the rotation panel's clamp, its angle text and digit filter
// from real typing (compositions left alone), and its slider and field agreeing after real drags.
#include "controls/spare_panels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using host::testing::Harness;

std::vector<double> numbers(int count) {
    std::vector<double> v;
    for (int i = 0; i < count; ++i) v.push_back(10 + i + 0.75);  // read truncated: 10, 11, ...
    return v;
}

bool isAccent(gfx::RGBA8 p) { return p.g > 140 && p.r < 60 && p.b > 70 && p.b < 140; }

TEST(NumberPickerView, ItemsSpanTheWidthUpToTwelveAndTheFirstTickSitsInTheMiddle) {
    struct Case {
        int count;
        double itemWidth;
    };
    Harness h;
    for (const Case& c : {Case{5, 360.0 / 5}, Case{12, 30}, Case{24, 30}, Case{1, 360}}) {
        SCOPED_TRACE(c.count);
        auto ruler = ui::make<vl::NumberPickerView>(gfx::Rect{0, 0, 360, 60});
        ruler->setNumberArray(numbers(c.count));
        EXPECT_DOUBLE_EQ(ruler->itemWidth(), c.itemWidth);
        EXPECT_DOUBLE_EQ(ruler->paddingLeft(), (360 - c.itemWidth) / 2);
        ASSERT_EQ(ruler->buttonArray().size(), std::size_t(c.count));
        EXPECT_EQ(ruler->buttonArray().back()->tag(), vl::NumberPickerView::kFirstTag + c.count - 1);
        EXPECT_DOUBLE_EQ(ruler->buttonArray()[0]->frame().midX(), 180);
        EXPECT_DOUBLE_EQ(ruler->scrollView()->contentSize().width, 360 + (c.count - 1) * c.itemWidth);
        ruler->setNumberArray(numbers(2));  // rebuilding drops the old buttons
        EXPECT_EQ(ruler->scrollView()->subviews().size() >= 2, true);
        EXPECT_EQ(ruler->buttonArray().size(), 2u);
    }
}

TEST(NumberPickerView, ScrollingReportsTheEntryAtTheMiddleClampedToTheList) {
    Harness h;
    auto ruler = ui::make<vl::NumberPickerView>(gfx::Rect{0, 200, 360, 60});
    ruler->setNumberArray(numbers(24));  // items 30 wide
    h.window()->addSubview(ruler);
    std::vector<long> reported;
    ruler->numberBlock = [&](long n) { reported.push_back(n); };
    struct Case {
        double offset;
        long number;
    };
    for (const Case& c : {Case{-500, 10}, Case{14.9, 10}, Case{15, 11}, Case{90, 13}, Case{5000, 33}}) {
        SCOPED_TRACE(c.offset);
        reported.clear();
        ruler->scrollView()->setContentOffset({c.offset, 0});
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back(), c.number);
        EXPECT_EQ(ruler->number(), c.number);
    }
    // A real drag far past the start, then past the end.
    reported.clear();
    ruler->scrollView()->setContentOffset({0, 0});
    h.drag({50, 230}, {350, 230});
    h.advance(3);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 10);
    for (int i = 0; i < 4; ++i) h.drag({350, 230}, {10, 230}, 5);
    h.advance(3);
    EXPECT_EQ(ruler->number(), 33);
}

TEST(NumberPickerView, SetNumberCentresItsTickOrTheFirstAndTapsSelect) {
    Harness h;
    auto ruler = ui::make<vl::NumberPickerView>(gfx::Rect{0, 200, 360, 60});
    ruler->setNumberArray(numbers(5));  // items 72 wide
    h.window()->addSubview(ruler);
    ruler->setNumber(13);
    h.advance(1);
    EXPECT_DOUBLE_EQ(ruler->scrollView()->contentOffset().x, 3 * 72);
    ruler->setNumber(99);  // not in the list: the first entry
    h.advance(1);
    EXPECT_DOUBLE_EQ(ruler->scrollView()->contentOffset().x, 0);
    EXPECT_EQ(ruler->number(), 10);

    std::vector<long> reported;
    ruler->numberBlock = [&](long n) { reported.push_back(n); };
    h.tap(*ruler->buttonArray()[1]);
    h.advance(1);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 11);
    EXPECT_DOUBLE_EQ(ruler->scrollView()->contentOffset().x, 72);
    EXPECT_TRUE(ruler->buttonArray()[1]->isEnabled());
}

TEST(NumberPickerView, AnEmptyRulerCallsNothing) {
    Harness h;
    auto ruler = ui::make<vl::NumberPickerView>(gfx::Rect{0, 200, 360, 60});
    h.window()->addSubview(ruler);
    int calls = 0;
    ruler->numberBlock = [&](long) { ++calls; };
    ruler->setNumber(4);
    ruler->scrollView()->setContentOffset({40, 0});
    h.drag({300, 230}, {50, 230});
    h.advance(2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ruler->itemWidth(), 0);
    EXPECT_EQ(ruler->indexAtOffset(100), 0u);
}

TEST(NumberPadView, ATapMarksOnlyThatKeyGreenAndReportsIt) {
    Harness h;
    auto pad = ui::make<vl::NumberPadView>(gfx::Rect{45, 200, 300, 210});  // keys 96.67 x 66.67
    h.window()->addSubview(pad);
    std::vector<long> reported;
    pad->numberBlock = [&](long n) { reported.push_back(n); };
    h.tap(*pad->buttonArray()[4]);
    EXPECT_EQ(reported, std::vector<long>{5});
    EXPECT_EQ(pad->number(), 5);
    auto shot = h.snapshot();
    const double scale = shot->pixelSize().width / h.window()->bounds().width();
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k + 1);
        const gfx::Point o = Harness::toScreen(*pad->buttonArray()[k], {8, 8});  // a corner, off the digit
        EXPECT_EQ(isAccent(shot->pixelAt(int(o.x * scale), int(o.y * scale))), k == 4);
    }
    pad->setNumber(2);
    EXPECT_TRUE(pad->buttonArray()[1]->isSelected());
    EXPECT_FALSE(pad->buttonArray()[4]->isSelected());
    EXPECT_EQ(reported.size(), 1u);  // setNumber reports nothing
}

TEST(LightSettingView, SliderEndsReportPlusAndMinusOneAndAutoZero) {
    Harness h;
    auto panel = ui::make<vl::LightSettingView>(gfx::Rect{0, 300, 390, 80});
    h.window()->addSubview(panel);
    EXPECT_EQ(panel->lightness(), 1);
    EXPECT_EQ(panel->slider()->frame(), gfx::Rect(30, 30, 330, 20));
    std::vector<double> reported;
    panel->lightnessBlock = [&](double v) { reported.push_back(v); };
    const gfx::Point thumb = Harness::toScreen(*panel->slider(), panel->slider()->thumbRect().center());
    h.drag(thumb, {389, thumb.y});
    ASSERT_FALSE(reported.empty());
    EXPECT_DOUBLE_EQ(reported.back(), 1);
    EXPECT_DOUBLE_EQ(panel->lightness(), 2);
    const gfx::Point right = Harness::toScreen(*panel->slider(), panel->slider()->thumbRect().center());
    h.drag(right, {1, right.y});
    EXPECT_DOUBLE_EQ(reported.back(), -1);
    h.tap(*panel->zeroButton());
    EXPECT_DOUBLE_EQ(reported.back(), 0);
    EXPECT_DOUBLE_EQ(panel->lightness(), 1);
    EXPECT_DOUBLE_EQ(panel->slider()->value(), 1);

    panel->resetFrame({0, 300, 200, 60});
    EXPECT_EQ(panel->slider()->frame(), gfx::Rect(30, 20, 140, 20));
    EXPECT_EQ(panel->zeroButton()->center(), gfx::Point(100, 13));
}

TEST(NumberViewCell, ShowsItsNumberWhiteOrGreenWhenSelected) {
    Harness h;
    auto cell = ui::make<vl::NumberViewCell>(gfx::Rect{100, 300, 60, 60});
    h.window()->addSubview(cell);
    cell->configWithNumber(7, 3);
    EXPECT_EQ(cell->number(), 7);
    EXPECT_EQ(cell->index(), 3);
    EXPECT_EQ(h.findText("7"), cell->numberLabel().get());
    auto countGreen = [&] {
        auto shot = h.snapshot();
        const double scale = shot->pixelSize().width / h.window()->bounds().width();
        int n = 0;
        for (int y = int(300 * scale); y < int(360 * scale); ++y)
            for (int x = int(100 * scale); x < int(160 * scale); ++x) n += isAccent(shot->pixelAt(x, y));
        return n;
    };
    EXPECT_EQ(countGreen(), 0);
    cell->showSelectedStatus(true);
    EXPECT_GT(countGreen(), 20);
    cell->showSelectedStatus(false);
    EXPECT_EQ(countGreen(), 0);
}

}  // namespace

namespace {

const std::string kDeg = "\u00BA";

std::shared_ptr<vl::RotateView> addRotateView(Harness& h, std::vector<long>& reported) {
    auto panel = ui::make<vl::RotateView>(gfx::Rect{95, 150, 200, 400});  // slider 30 x 350
    h.window()->addSubview(panel);
    h.window()->layoutIfNeeded();
    panel->rotateBlock = [&reported](long a) { reported.push_back(a); };
    return panel;
}

}  // namespace

TEST(RotateView, SetAngleClampsToAFullTurnAndShowsTheOrdinalMark) {
    Harness h;
    std::vector<long> reported;
    auto panel = addRotateView(h, reported);
    EXPECT_EQ(panel->angle(), 0);
    EXPECT_EQ(panel->textField()->text(), "0" + kDeg);
    EXPECT_EQ(panel->slider()->frame(), gfx::Rect(85, 55, 30, 350));
    EXPECT_TRUE(panel->slider()->vertical());
    struct Case {
        long given, stored;
    };
    for (const Case& c : {Case{400, 360}, Case{-5, 0}, Case{45, 45}, Case{360, 360}}) {
        SCOPED_TRACE(c.given);
        panel->setAngle(c.given);
        EXPECT_EQ(panel->angle(), c.stored);
        EXPECT_EQ(panel->slider()->value(), double(c.stored));
        EXPECT_EQ(panel->textField()->text(), std::to_string(c.stored) + kDeg);
    }
    EXPECT_TRUE(reported.empty());  // setAngle reports nothing
}

TEST(RotateView, TypingKeepsTheDigitsMovesTheSliderAndReturnClamps) {
    Harness h;
    std::vector<long> reported;
    auto panel = addRotateView(h, reported);
    ui::TextField& field = *panel->textField();
    h.tap(field);
    EXPECT_EQ(field.text(), "0");  // the bare number while editing
    field.setText("");
    struct Case {
        std::string typed, text;
        long angle;
    };
    // Typed one after the other into the same field; the angle is not clamped while typing.
    const Case cases[] = {
        {"4a5", "45", 45},
        {"\xD9\xA3", "45", 45},  // an Arabic-Indic digit is not one of ours
        {"6", "456", 456},
        {"7", "456", 456},  // three digits at most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(h.type(c.typed));
        EXPECT_EQ(field.text(), c.text);
        EXPECT_EQ(panel->angle(), c.angle);
        EXPECT_EQ(panel->slider()->value(), double(c.angle));
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back(), c.angle);
        EXPECT_FALSE(field.undoManager()->canUndo());
    }
    ASSERT_TRUE(h.type("\n"));
    EXPECT_EQ(panel->angle(), 360);
    EXPECT_EQ(field.text(), "360" + kDeg);
    EXPECT_EQ(panel->slider()->value(), 360);

    field.setText("");
    ASSERT_TRUE(h.type("\n"));  // no text reads as 0
    EXPECT_EQ(panel->angle(), 0);
    EXPECT_EQ(field.text(), "0" + kDeg);

    panel->mResignFirstResponder();
    EXPECT_FALSE(field.isFirstResponder());
}

TEST(RotateView, TheFilterLeavesAComposingTextAlone) {
    Harness h;
    std::vector<long> reported;
    auto panel = addRotateView(h, reported);
    ui::TextField& field = *panel->textField();
    h.tap(field);
    field.setText("");
    ASSERT_TRUE(h.type("1"));
    EXPECT_EQ(reported, std::vector<long>{1});
    field.setMarkedText("ab", {2, 0});
    EXPECT_EQ(field.text(), "1ab");  // shown, not filtered
    EXPECT_EQ(reported, std::vector<long>{1});
    EXPECT_EQ(panel->angle(), 1);
    field.insertText("7");  // the commit replaces the marked text, then the filter runs
    EXPECT_EQ(field.text(), "17");
    EXPECT_EQ(panel->angle(), 17);
    EXPECT_EQ(reported, (std::vector<long>{1, 17}));
}

TEST(RotateView, DraggingTheSliderWritesTheWholeAngleIntoTheField) {
    Harness h;
    std::vector<long> reported;
    auto panel = addRotateView(h, reported);
    auto dot = [&] { return Harness::centerOf(*panel->slider()->dotView()); };
    const gfx::Point start = dot();
    h.drag(start, {start.x, 700});  // far past the bottom
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 360);
    EXPECT_EQ(panel->textField()->text(), "360" + kDeg);

    const gfx::Point end = dot();
    h.drag(end, {end.x, end.y - 120});  // part of the way back
    const long a = reported.back();
    EXPECT_GT(a, 0);
    EXPECT_LT(a, 360);
    EXPECT_EQ(a, long(panel->slider()->value()));
    EXPECT_EQ(panel->textField()->text(), std::to_string(a) + kDeg);

    h.drag(dot(), {start.x, 0});  // past the top
    EXPECT_EQ(reported.back(), 0);
    EXPECT_EQ(panel->textField()->text(), "0" + kDeg);
}

TEST(RotateView, CloseActionDisablesTheSenderAndCallsTheBlock) {
    Harness h;
    std::vector<long> reported;
    auto panel = addRotateView(h, reported);
    int closed = 0;
    panel->closeBlock = [&] { ++closed; };
    auto button = ui::make<ui::Button>(gfx::Rect{0, 0, 30, 30});
    panel->closeAction(button.get());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(button->isEnabled());
}
