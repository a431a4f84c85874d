// The value slider and the fade slider: their value texts, the placement of handle and fill
// (measured on rendered pixels), and real drags through the harness.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/shell/view_frame.h"
#include "controls/custom_slider_view.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using vl::CustomSliderView;
using vl::GradientSliderView;

// Bright green, little red and a middling blue must hold together: white and greys fail on red,
// black fails on green, and a pure green fails on blue.
bool isGreen(gfx::RGBA8 p) { return p.g > 150 && p.r < 60 && p.b < 140 && p.b > 60; }

// The first and one-past-last column (scale 1) of the accent fill along the middle row.
std::pair<int, int> fillColumns(const ui::ViewPtr& view) {
    // At scale 1 a pixel column equals a point, so the columns found can be compared directly with
    // frame coordinates.
    auto image = view->snapshotImage(1);
    const int y = int(image->pixelSize().height / 2);
    int first = -1, last = -1;
    for (int x = 0; x < int(image->pixelSize().width); ++x)
        if (isGreen(image->pixelAt(x, y))) {
            if (first < 0) first = x;
            last = x;
        }
    // The pair is half open, so end minus first is the width when the run has no gaps. With no
    // green pixel it is {-1, 0}, which fails the caller's check that the fill starts at 2.
    return {first, last + 1};
}

// Type 0 cuts towards zero (12.7 gives 12, and -0.7 gives 0 without a minus sign), type 1
// multiplies by 100 and adds a percent sign, and type 2 keeps one decimal. Types 3 and -1 show
// just the unit. Each text is checked through the static function and again in the handle's own
// field, so the two paths cannot drift apart.
TEST(CustomSliderView, ValueTextsByTypeAndUnit) {
    struct Case {
        double value;
        std::int64_t type;
        const char* unit;
        const char* text;
    } cases[] = {
        {12.7, 0, "pt", "12pt"}, {-0.7, 0, "", "0"},     {0.35, 1, "", "35%"},   {1, 1, "", "100%"},
        {45.64, 2, "º", "45.6º"}, {3, 2, "", "3.0"},     {5, 3, "pt", "pt"},    {5, -1, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CustomSliderView::valueText(c.value, c.type, c.unit), c.text) << c.value << " type " << c.type;
        auto slider = ui::make<CustomSliderView>(gfx::Rect{0, 0, 300, 30});
        slider->setNumberType(c.type);
        slider->setUnitString(c.unit);
        // The range -100 to 200 encloses all the case values, -0.7 included, and the value is set
        // last, when type, unit and range are in place.
        slider->setMaximumValue(200);
        slider->setMinimumValue(-100);
        slider->setValue(c.value);
        EXPECT_EQ(slider->dotTextField()->text(), c.text);
    }
}

TEST(CustomSliderView, DefaultMaximumAndUnclampedSetValue) {
    auto slider = ui::make<CustomSliderView>(gfx::Rect{0, 0, 300, 30});
    EXPECT_EQ(slider->maximumValue(), 100);
    // A maximum of zero or less reads back as 100, while the small positive 1 below is taken as
    // given.
    for (double m : {0.0, -5.0}) {
        slider->setMaximumValue(m);
        EXPECT_EQ(slider->maximumValue(), 100);
    }
    slider->setMaximumValue(1);
    EXPECT_EQ(slider->maximumValue(), 1);
    slider->setMaximumValue(0);
    // 150.25 lies above the maximum and still reads back exactly: setValue does not clamp, whereas
    // a drag does.
    slider->setValue(150.25);
    EXPECT_EQ(slider->value(), 150.25);
    EXPECT_EQ(slider->padding(), 2);
    EXPECT_FALSE(slider->vertical());
    EXPECT_FALSE(slider->tapGesture()->isEnabled());
}

TEST(CustomSliderView, HandleAndFillFollowTheValue) {
    // The handle is 1.2 times the 26 points left by a padding of 2 on both sides of the 30. The
    // factor goes through float because 1.2f differs from 1.2 by enough to move d about 1e-6, far
    // beyond the 1e-9 tolerance. Travel is then about 264.8.
    const double d = 26 * double(1.2f), travel = 300 - d - 4;
    for (double value : {0.0, 25.0, 50.0, 100.0}) {
        auto slider = ui::make<CustomSliderView>(gfx::Rect{0, 0, 300, 30});
        slider->setValue(value);
        // At 25 the handle's left edge is 66.2 + 2 = 68.2 and its centre 83.8.
        EXPECT_NEAR(slider->dotView()->center().x, travel * value / 100 + d / 2 + 2, 1e-9);
        EXPECT_NEAR(slider->dotView()->frame().width(), d, 1e-9);
        const gfx::Rect fill = slider->progressView()->frame();
        EXPECT_NEAR(fill.x() + fill.width(), slider->dotView()->frame().x() + d, 1e-9);  // ends at the handle
        auto [first, end] = fillColumns(slider);
        EXPECT_EQ(first, 2) << value;
        // A fractional edge is blended into a whole pixel column, hence the 1.5. Even at value 0
        // the fill is as wide as the handle, about 31.2, so there is green to find.
        EXPECT_NEAR(end, 2 + fill.width(), 1.5) << value;
    }
}

TEST(CustomSliderView, EmptyRangeAndNarrowSliders) {
    auto flat = ui::make<CustomSliderView>(gfx::Rect{0, 0, 300, 30});
    // Minimum and maximum are both 5, so a position computed as (value - minimum) / range would be
    // 0 / 0.
    flat->setMinimumValue(5);
    flat->setMaximumValue(5);
    flat->setValue(5);
    EXPECT_NEAR(flat->dotView()->frame().x(), 2, 1e-9);  // at the start, no NaN
    EXPECT_TRUE(std::isfinite(flat->progressView()->frame().width()));

    // Narrower than tall: the fill grows downward from the top.
    auto tall = ui::make<CustomSliderView>(gfx::Rect{0, 0, 30, 300});
    EXPECT_TRUE(tall->vertical());
    tall->setValue(50);
    const double d = 26 * double(1.2f);
    // The handle size cancels out at half the range: 132.4 + 15.6 + 2 = 150, the middle of the 300
    // points.
    EXPECT_NEAR(tall->dotView()->center().y, (300 - d - 4) / 2 + d / 2 + 2, 1e-9);
    const gfx::Rect fill = tall->progressView()->frame();
    EXPECT_EQ(fill.x(), 2);
    EXPECT_EQ(fill.y(), 2);
    EXPECT_EQ(fill.width(), 26);
    // The handle's top is at 134.4 and its bottom at 165.6, so a fill starting at 2 is 163.6 high.
    EXPECT_NEAR(fill.height(), tall->dotView()->frame().y() + d - 2, 1e-9);
}

// The blocks capture this, so a Recorder must stay at its address and outlive any drag of the
// slider it is attached to.
struct Recorder {
    std::vector<double> changed, ended;
    void attach(CustomSliderView& s) {
        s.valueChangedBlock = [this](double v) { changed.push_back(v); };
        s.valueEndBlock = [this](double v) { ended.push_back(v); };
    }
};

TEST(CustomSliderView, DragsReportWholeClampedValuesAndEndOnce) {
    host::testing::Harness h("phone-390");
    const double d = 26 * double(1.2f), travel = 300 - d - 4;
    struct Case {
        double dx;
        // 100 points of a travel of 264.8 are 37.76, reported as 37. The drags of 1000 points
        // overshoot the ends and must stop at 100 and 0.
        double last;
    } cases[] = {{100, std::trunc(100 / travel * 100)}, {1000, 100}, {-1000, 0}};
    for (const Case& c : cases) {
        auto slider = ui::make<CustomSliderView>(gfx::Rect{20, 300, 300, 30});
        h.window()->addSubview(slider);
        // A leftward drag starts from 50, as a handle already at 0 would have nowhere to go.
        slider->setValue(c.dx < 0 ? 50 : 0);
        Recorder r;
        r.attach(*slider);
        const gfx::Point from = host::testing::Harness::centerOf(*slider->dotView());
        h.drag(from, {from.x + c.dx, from.y}, 20);
        ASSERT_GE(r.changed.size(), 2u);
        EXPECT_EQ(r.changed.front(), c.dx < 0 ? 50 : 0);  // the began step reports the start
        EXPECT_EQ(r.changed.back(), c.last) << c.dx;
        ASSERT_EQ(r.ended.size(), 1u);
        EXPECT_EQ(r.ended[0], c.last);
        for (double v : r.changed) EXPECT_EQ(v, std::trunc(v));
        EXPECT_EQ(slider->dotTextField()->text(), std::to_string(long(c.last)));
        // The next slider takes the same frame, so this one must not stay in the window to share
        // its touches.
        slider->removeFromSuperview();
    }

    // Fractional types report the exact position; a cancelled drag reports no end.
    auto slider = ui::make<CustomSliderView>(gfx::Rect{20, 300, 300, 30});
    h.window()->addSubview(slider);
    slider->setNumberType(2);
    slider->setValue(0);
    Recorder r;
    r.attach(*slider);
    const gfx::Point from = host::testing::Harness::centerOf(*slider->dotView());
    h.touches().touchDown(1, from);
    // Ten moves of 5 points end 50 points from the start, which is 18.88 of 100; a whole-number
    // type would report 18.
    for (int i = 1; i <= 10; ++i) h.touches().touchMove(1, {from.x + 5 * i, from.y});
    h.touches().touchCancel(1, {from.x + 50, from.y});
    EXPECT_TRUE(r.ended.empty());
    ASSERT_FALSE(r.changed.empty());
    EXPECT_NEAR(r.changed.back(), 50 / travel * 100, 1e-6);
}

TEST(GradientSliderView, PlacementAndGradientStops) {
    auto slider = ui::make<GradientSliderView>(gfx::Rect{0, 0, 232, 20});
    slider->setStartValue(0.25);
    slider->setEndValue(0.75);
    slider->setupViews();
    // Two handles 16 wide leave 200 of the 232 points as travel. The end handle is shifted by one
    // handle width, so at equal fractions the two touch instead of overlapping: here the centres
    // are 58 and 174.
    EXPECT_EQ(slider->startDotView()->center().x, 200 * 0.25 + 8);
    EXPECT_EQ(slider->endDotView()->center().x, 200 * 0.75 + 24);
    EXPECT_EQ(slider->progressView()->frame(), gfx::Rect(0, 5, 232, 10));
    EXPECT_EQ(slider->gradientLayer()->locations(), (std::vector<double>{0.25, 0.75, 1}));

    // On black, the bar is dark before the start fraction and white after the end fraction.
    auto backdrop = ui::make<ui::View>(gfx::Rect{0, 0, 232, 20});
    backdrop->setBackgroundColor(gfx::Color::p3(0, 0, 0));
    slider->setStartValue(0);
    slider->setEndValue(1);
    slider->setupViews();
    EXPECT_EQ(slider->startDotView()->frame().x(), 0);
    EXPECT_EQ(slider->endDotView()->frame().x() + 16, 232);
    // The start handle now covers 60 to 76 and the end handle 116 to 132, so the columns sampled
    // below, 40, 93 and 180, show the bar and not a handle.
    slider->setStartValue(0.3);
    slider->setEndValue(0.5);
    slider->setupViews();
    backdrop->addSubview(slider);
    auto image = backdrop->snapshotImage(1);
    EXPECT_LT(image->pixelAt(40, 10).r, 60);   // 17% of the bar: clear
    EXPECT_GT(image->pixelAt(180, 10).r, 230);  // 78%: white
    const int mid = image->pixelAt(93, 10).r;   // 40%: half way through the fade
    EXPECT_GT(mid, 60);
    EXPECT_LT(mid, 230);
}

TEST(GradientSliderView, HandlesNeverCross) {
    host::testing::Harness h("phone-390");
    auto slider = ui::make<GradientSliderView>(gfx::Rect{20, 300, 232, 30});
    slider->setStartValue(0.1);
    slider->setEndValue(0.5);
    slider->setupViews();
    h.window()->addSubview(slider);
    std::vector<double> starts, ends;
    slider->startValueBlock = [&](double v) { starts.push_back(v); };
    slider->endValueBlock = [&](double v) { ends.push_back(v); };

    gfx::Point from = host::testing::Harness::centerOf(*slider->startDotView());
    h.drag(from, {from.x + 300, from.y}, 20);
    ASSERT_FALSE(starts.empty());
    EXPECT_TRUE(ends.empty());
    // The end handle's left edge is at 200 * 0.5 + 16 = 116, so the start handle stops at 100, and
    // 100 / 200 gives the 0.5 expected below.
    EXPECT_NEAR(slider->startDotView()->frame().x() + 16, slider->endDotView()->frame().x(), 1e-9);
    EXPECT_LE(slider->startValue(), slider->endValue());
    EXPECT_NEAR(slider->startValue(), 0.5, 1e-9);  // meets the end handle
    EXPECT_EQ(slider->startDotView()->backgroundColor(), gfx::Color::whiteColor());

    from = host::testing::Harness::centerOf(*slider->endDotView());
    h.drag(from, {from.x + 400, from.y}, 20);
    EXPECT_NEAR(slider->endValue(), 1, 1e-9);
    EXPECT_EQ(slider->gradientLayer()->locations().back(), 1);
    from = host::testing::Harness::centerOf(*slider->endDotView());
    // From the far right the end handle is pulled well past the start handle and must stop against
    // its right edge, the mirror of the first drag.
    h.drag(from, {from.x - 400, from.y}, 20);
    EXPECT_NEAR(slider->endDotView()->frame().x(), slider->startDotView()->frame().x() + 16, 1e-9);
    EXPECT_LE(slider->startValue(), slider->endValue());
}

}  // namespace
