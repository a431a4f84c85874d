// The segmented control and the tab strip on a real screen: the mark measured on rendered pixels
// (its slide against its jump, deselection, the disabled look, the icon sizes), the strip's content
// size, its wrapped rows, the scroll-into-view rule and what a tap changes. Writes
// "segmented-and-tabs.png" into the folder the test runs in (the build folder under ctest).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "app/shell/view_frame.h"
#include "controls/custom_segmented_control.h"
#include "controls/top_scroll_tab_view.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/image_renderer.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using host::testing::Harness;
using vl::CustomSegmentedControl;
using vl::TopScrollTabView;

// Ranges instead of one exact colour, so small shifts in shade still count as green.
bool isGreen(gfx::RGBA8 p) { return p.g > 140 && p.r < 60 && p.b < 140; }
bool isRed(gfx::RGBA8 p) { return p.r > 200 && p.g < 60 && p.b < 60; }

// The horizontal middle (screen points) of the green pixels on the row at screen y; nullopt when none.
std::optional<double> greenMiddle(Harness& h, double y) {
    auto shot = h.snapshot();
    // Pixels per point; it turns screen points into pixel positions and back.
    const double scale = shot->pixelSize().width / h.window()->bounds().width();
    // Only the outermost green pixels are kept, so gaps between them, such as letters drawn over
    // the mark, do not move the middle.
    int lo = -1, hi = -1;
    for (int x = 0; x < int(shot->pixelSize().width); ++x) {
        if (!isGreen(shot->pixelAt(x, int(y * scale)))) continue;
        if (lo < 0) lo = x;
        hi = x;
    }
    if (lo < 0) return std::nullopt;
    // The far edge of the last pixel is hi + 1. At scale 2, green from pixel 30 to 59 gives (30 +
    // 59 + 1) / 2 / 2 = 22.5 points.
    return (lo + hi + 1) / 2.0 / scale;
}

// The width and height (points) of the red pixels inside a screen rectangle.
gfx::Size redExtent(Harness& h, const gfx::Rect& r) {
    auto shot = h.snapshot();
    const double scale = shot->pixelSize().width / h.window()->bounds().width();
    // The limits start inverted, so the first red pixel sets all four, and maxX still at -1 means
    // none was found.
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    for (int y = int(r.y() * scale); y < int(r.maxY() * scale); ++y)
        for (int x = int(r.x() * scale); x < int(r.maxX() * scale); ++x)
            if (isRed(shot->pixelAt(x, y))) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    if (maxX < 0) return {};
    // Both end pixels count, hence the + 1: columns 0 to 39 at scale 2 are 40 pixels, or 20
    // points.
    return {(maxX - minX + 1) / scale, (maxY - minY + 1) / scale};
}

// Three segments of 100 points each, starting at screen x 45, so their middles lie at 45 + 50, 45
// + 150 and 45 + 250. The block holds a reference to heard, so that vector has to be alive
// whenever the control can report.
std::shared_ptr<CustomSegmentedControl> threeSegments(Harness& h, std::vector<std::int64_t>& heard) {
    auto control = CustomSegmentedControl::initWithItems({std::string("One"), std::string("Two"), std::string("Three")});
    control->setFrame({45, 200, 300, 30});
    control->valueChangedBlock = [&heard](std::int64_t index) { heard.push_back(index); };
    h.window()->addSubview(control);
    h.runUntilIdle();
    return control;
}

// The 15 is half the height of the 30-point control that threeSegments makes; a control of another
// height would need another value.
gfx::Point segmentCenter(const CustomSegmentedControl& c, int i) {
    return Harness::toScreen(c, {c.itemWidth() * (i + 0.5), 15});
}

TEST(CustomSegmentedControl, SlidesToANeighbourAndJumpsFarther) {
    Harness h("phone-390");
    std::vector<std::int64_t> heard;
    auto control = threeSegments(h, heard);
    ASSERT_EQ(control->frame().size, gfx::Size(300, 30));
    // Screen y 215 is the middle of the control, which starts at 200 and is 30 high. The mark
    // begins on the first segment.
    EXPECT_NEAR(*greenMiddle(h, 215), 45 + 50, 1.5);

    // Two segments away: the mark jumps and the block hears at once.
    h.tap(segmentCenter(*control, 2));
    EXPECT_EQ(heard, std::vector<std::int64_t>{2});
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    EXPECT_NEAR(*greenMiddle(h, 215), 45 + 250, 1.5);

    // A neighbour: the mark slides for 0.2 s; the index and the block wait for its end.
    h.tap(segmentCenter(*control, 1));
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    EXPECT_EQ(heard.size(), 1u);
    h.advance(0.1);
    // Halfway through the slide from 250 to 150 the mark must have left one end without reaching
    // the other. The wide limits of 160 and 240 keep the check independent of the exact pace of
    // the animation.
    const double mid = *greenMiddle(h, 215);
    EXPECT_GT(mid, 45 + 160);
    EXPECT_LT(mid, 45 + 240);
    // Together with the 0.1 s above this makes 0.25 s, past the end of the 0.2 s slide.
    h.advance(0.15);
    h.runUntilIdle();
    EXPECT_EQ(heard, (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    EXPECT_NEAR(*greenMiddle(h, 215), 45 + 150, 1.5);
    EXPECT_TRUE(control->itemViewArray()[1]->isSelected());
    EXPECT_TRUE(control->itemViewArray()[1]->isEnabled());

    // The chosen segment again, without deselection: nothing.
    h.tap(segmentCenter(*control, 1));
    h.runUntilIdle();
    // Still the two earlier reports: the repeated tap added none.
    EXPECT_EQ(heard.size(), 2u);
}

TEST(CustomSegmentedControl, DeselectsAndThenJumps) {
    Harness h("phone-390");
    std::vector<std::int64_t> heard;
    auto control = threeSegments(h, heard);
    control->allowDeselect = true;
    // Segment 0 is chosen from the start, so this tap lands on the chosen segment. With
    // allowDeselect that reports -1, where the previous test heard nothing.
    h.tap(segmentCenter(*control, 0));
    EXPECT_EQ(heard, std::vector<std::int64_t>{-1});
    EXPECT_EQ(control->selectedSegmentIndex(), -1);
    h.runUntilIdle();
    // With no choice the mark is not drawn at all, so the row has no green pixel.
    EXPECT_FALSE(greenMiddle(h, 215));
    for (const auto& button : control->itemViewArray()) EXPECT_FALSE(button->isSelected());

    // From no choice even a neighbour jumps.
    h.tap(segmentCenter(*control, 1));
    EXPECT_EQ(heard, (std::vector<std::int64_t>{-1, 1}));
    // Measured without advancing the clock after the tap. A slide would still be on its way here,
    // so a mark already in place shows a jump.
    EXPECT_NEAR(*greenMiddle(h, 215), 45 + 150, 1.5);
}

TEST(CustomSegmentedControl, DisabledIgnoresTapsButTheSetterMoves) {
    Harness h("phone-390");
    // Over black, opacity simply scales the colour, which makes the expected green easy to work
    // out.
    h.window()->setBackgroundColor(gfx::Color::black());
    std::vector<std::int64_t> heard;
    auto control = threeSegments(h, heard);
    control->setEnabled(false);
    h.runUntilIdle();
    // Half opacity over black: the green of the mark at about half its strength.
    auto shot = h.snapshot();
    const double scale = shot->pixelSize().width / 390;
    // A point 20 points into the first segment, which the mark covers at the start, and halfway
    // down the control.
    const gfx::RGBA8 p = shot->pixelAt(int((45 + 20) * scale), int(215 * scale));
    // Half of the mark's green value of 178 is 89; the margin of 20 allows for differences in
    // blending.
    EXPECT_NEAR(p.g, 178 / 2, 20);

    h.tap(segmentCenter(*control, 2));
    h.runUntilIdle();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(control->selectedSegmentIndex(), 0);
    // Setting the index from code works while the control is disabled, and it does not call the
    // block: heard stays empty below.
    control->setSelectedSegmentIndex(2);
    h.runUntilIdle();
    EXPECT_TRUE(heard.empty());
    // In the control's own coordinates, so without the 45 of its place on screen: the third
    // segment's middle is 100 x 2.5 = 250.
    EXPECT_NEAR(control->selectedView()->center().x, 250, 1e-9);
    control->setEnabled(true);
    EXPECT_DOUBLE_EQ(control->alpha(), 1);
}

// Solid red squares serve as icons, so their drawn size can be measured from a snapshot. The icon
// is 60 points wide at the source, and the control must scale it down to the expected side.
TEST(CustomSegmentedControl, IconSideFollowsTheControlSize) {
    Harness h("phone-390");
    auto red = gfx::renderImage({60, 60}, false, 1, [](gfx::BitmapContext& ctx) {
        ctx.setFillColor(gfx::Color::p3(255, 0, 0));
        ctx.fillRect({0, 0, 60, 60});
    });
    struct Case { gfx::Rect frame; double side; };
    // Heights 30 and 34 both give a side of 20, and height 40 gives 24.
    const Case cases[] = {{{20, 100, 120, 30}, 20}, {{20, 200, 120, 40}, 24}, {{20, 300, 120, 34}, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.height());
        auto control = CustomSegmentedControl::initWithItems({red, red});
        control->setFrame(c.frame);
        // With nothing chosen, no mark is drawn in the segment being measured.
        control->setSelectedSegmentIndex(-1);
        h.window()->addSubview(control);
        h.runUntilIdle();
        EXPECT_DOUBLE_EQ(control->iconSide(), c.side);
        const double w = c.frame.width() / 2;
        // Covers the first segment only; with the second icon inside the rectangle the extent
        // would span both.
        const gfx::Size s = redExtent(h, {c.frame.x(), c.frame.y(), w, c.frame.height()});
        // Edge pixels may be blended and miss the red test, so the measured side may differ by a
        // little over half a point.
        EXPECT_NEAR(s.width, c.side, 0.7);
        EXPECT_NEAR(s.height, c.side, 0.7);
        control->removeFromSuperview();
    }
}

std::vector<std::string> titles(int n) {
    std::vector<std::string> t;
    for (int i = 0; i < n; ++i) t.push_back("Album " + std::to_string(i));
    return t;
}

TEST(TopScrollTabView, ContentWidthHasAWiderRightMargin) {
    Harness h("phone-390");
    auto strip = TopScrollTabView::initWithFrame({0, 100, 390, 28}, {"Aa", "Bb", "Cc"});
    h.window()->addSubview(strip);
    h.runUntilIdle();
    ASSERT_EQ(strip->buttonArray().size(), 3u);
    double tabs = 0;
    for (const auto& b : strip->buttonArray()) tabs += b->frame().width();
    EXPECT_NEAR(vl::frame::x(*strip->buttonArray()[0]), 12, 1e-9);
    // 12 points on the left, two gaps of 12 between the three tabs, then 12 and another 15 after
    // the last one: 27 on the right against 12 on the left.
    EXPECT_NEAR(strip->contentSize().width, 12 + tabs + 12 * 2 + 12 + 15, 1e-9);
    // Narrower than the strip: centred, and it does not scroll.
    EXPECT_NEAR(strip->contentInset().left, (390 - strip->contentSize().width) / 2, 1e-9);
    EXPECT_FALSE(strip->isScrollEnabled());

    // Each tab is its title's width plus 24.
    auto label = ui::make<ui::Label>(gfx::Rect{0, 0, 999, 999});
    // Has to match the font of the tabs, or the two widths could not be compared.
    label->setFont(gfx::Font::systemFont(14, gfx::Font::Weight::Medium));
    label->setText("Aa");
    EXPECT_NEAR(strip->buttonArray()[0]->frame().width(), label->sizeThatFits({999, 999}).width + 24, 1e-9);
}

// Pins down where tabs wrap on the first layout and on a repeated one. The same tabs at the same
// width give different rows: setupWithTitleArray keeps the second tag on the first row, and a
// later setupViews moves it down.
TEST(TopScrollTabView, WrapsEarlierWhenLaidOutAgain) {
    Harness h("phone-390");
    const std::vector<std::string> tags = {"wedding(7:10)", "baby album(7:10)", "1 pic"};
    // The probe only supplies tab widths, so that the real strip can be made to end at a chosen
    // distance after the second tag.
    auto probe = ui::make<TopScrollTabView>(gfx::Rect{0, 0, 2000, 30});
    probe->setupWithTitleArray(tags);
    const double w0 = probe->buttonArray()[0]->frame().width(), w1 = probe->buttonArray()[1]->frame().width();

    // The second tag ends 5 points short of the strip's edge.
    const double width = 15 + w0 + 12 + w1 + 5;
    auto strip = ui::make<TopScrollTabView>(gfx::Rect{0, 100, width, 30});
    strip->padding = 15;
    strip->itemSpacing = 12;
    strip->vertical = true;
    // No page is selected, which the last check relies on: no tag may be drawn as chosen.
    strip->setSelectedPage(-1);
    strip->setupWithTitleArray(tags);
    h.window()->addSubview(strip);
    auto rows = [&] {
        std::vector<double> ys;
        for (const auto& b : strip->buttonArray()) ys.push_back(b->frame().y());
        return ys;
    };
    // A row is 30 high and 12 apart from the next, so the second one starts at 42 and the content
    // ends at 42 + 30 = 72.
    EXPECT_EQ(rows(), (std::vector<double>{0, 0, 42}));
    EXPECT_EQ(strip->contentSize(), gfx::Size(width, 72));
    strip->setupViews();
    // The second tag now opens the second row and the third sits beside it. There are still two
    // rows, so the content height stays 72.
    EXPECT_EQ(rows(), (std::vector<double>{0, 42, 42}));
    EXPECT_EQ(strip->contentSize(), gfx::Size(width, 72));
    EXPECT_NEAR(vl::frame::x(*strip->buttonArray()[1]), 15, 1e-9);
    for (const auto& b : strip->buttonArray()) EXPECT_FALSE(b->selected());
}

// Eight tabs are wider than the 200-point strip, so it can scroll and is not centred. Each step
// depends on the offset left by the one before, so their order matters.
TEST(TopScrollTabView, ScrollsTheSelectedTabIntoView) {
    Harness h("phone-390");
    auto strip = TopScrollTabView::initWithFrame({0, 100, 200, 28}, titles(8), 60);
    h.window()->addSubview(strip);
    h.runUntilIdle();
    EXPECT_TRUE(strip->isScrollEnabled());
    EXPECT_EQ(strip->contentInset().left, 0);
    const auto& tabs = strip->buttonArray();

    strip->setSelectedPage(5);
    // The tab's right edge plus 15 is aligned with the strip's right edge. A tab ending at 500,
    // for example, would give an offset of 500 + 15 - 200 = 315.
    EXPECT_NEAR(strip->contentOffset().x, vl::frame::maxX(*tabs[5]) + 15 - 200, 1e-9);
    EXPECT_TRUE(tabs[5]->selected());
    EXPECT_FALSE(tabs[0]->selected());

    // Left of the visible part: the offset becomes the right edge of the tab before it.
    strip->setSelectedPage(1);
    // Aligning to the end of tab 0 rather than the start of tab 1 keeps the gap between them in
    // view.
    EXPECT_NEAR(strip->contentOffset().x, vl::frame::maxX(*tabs[0]), 1e-9);
    // The first tab has none before it, so the strip goes back to its start.
    strip->setSelectedPage(0);
    EXPECT_EQ(strip->contentOffset().x, 0);

    // Already visible, the same page, or outside the tabs: the offset stays.
    strip->setContentOffset({30, 0});
    strip->setSelectedPage(0);
    strip->setSelectedPage(99);
    EXPECT_EQ(strip->contentOffset().x, 30);
    strip->setSelectedPage(-1);
    EXPECT_EQ(strip->contentOffset().x, 30);
    // The -1 scrolls nowhere but does clear the mark from the tabs.
    for (const auto& b : tabs) EXPECT_FALSE(b->selected());
}

// The tapped button takes the selected look and the block gets its index, yet selectedPage() stays
// 0. A host therefore has to take the new index from the block, not read it back from the strip.
TEST(TopScrollTabView, ATapReportsButLeavesTheSelectedPage) {
    Harness h("phone-390");
    auto strip = TopScrollTabView::initWithFrame({0, 100, 390, 28}, titles(3));
    std::vector<std::int64_t> heard;
    strip->selectedBlock = [&heard](std::int64_t i) { heard.push_back(i); };
    h.window()->addSubview(strip);
    h.runUntilIdle();
    h.tap(*strip->buttonArray()[2]);
    EXPECT_EQ(heard, std::vector<std::int64_t>{2});
    EXPECT_EQ(strip->selectedPage(), 0);
    EXPECT_TRUE(strip->buttonArray()[2]->selected());
    EXPECT_FALSE(strip->buttonArray()[0]->selected());
    // The tapped tab is drawn on the accent gradient.
    h.runUntilIdle();
    auto shot = h.snapshot();
    // Six points in from the tab's left edge and halfway down its 28 points. The tab is 24 wider
    // than its title, so this point falls in the side margin and samples the background, not a
    // letter.
    const gfx::Point c = Harness::toScreen(*strip->buttonArray()[2], {6, 14});
    const double scale = shot->pixelSize().width / 390;
    const gfx::RGBA8 px = shot->pixelAt(int(c.x * scale), int(c.y * scale));
    EXPECT_TRUE(isGreen(px)) << int(px.r) << "," << int(px.g) << "," << int(px.b);

    // New titles replace the tabs; the first new tab reports 0.
    strip->setupWithTitleArray({"New", "Tabs"});
    EXPECT_EQ(strip->buttonArray().size(), 2u);
    // buttonArray could be right while old buttons still sat on the strip, so the subviews
    // themselves are counted.
    std::size_t onStrip = 0;
    for (const auto& v : strip->subviews())
        if (std::dynamic_pointer_cast<vl::CustomBlurButton>(v)) ++onStrip;
    EXPECT_EQ(onStrip, 2u);
    h.runUntilIdle();
    h.tap(*strip->buttonArray()[0]);
    // The block set before the titles were replaced still serves the new tabs.
    EXPECT_EQ(heard, (std::vector<std::int64_t>{2, 0}));
}

// Puts both kinds of control on one screen and saves it as a picture to look at. The checks are
// few: the file was written, one title can be found on screen, and the tags took more than one
// row.
TEST(SegmentedAndTabs, WritesASheet) {
    Harness h("phone-390");
    h.window()->setBackgroundColor(gfx::Color::p3(20, 22, 25));
    std::vector<std::int64_t> heard;
    // The returned pointer can be dropped, because the window keeps its subviews alive.
    threeSegments(h, heard);
    auto devices = CustomSegmentedControl::initWithItems(
        {std::string("iPhone"), std::string("iPad"), std::string("Mac"), std::string("Watch")});
    devices->setFrame({45, 260, 300, 34});
    devices->setSelectedSegmentIndex(2);
    h.window()->addSubview(devices);
    auto albums = TopScrollTabView::initWithFrame({0, 120, 390, 28}, titles(6), 60);
    albums->setSelectedPage(1);
    h.window()->addSubview(albums);
    auto tags = ui::make<TopScrollTabView>(gfx::Rect{0, 330, 390, 30});
    tags->padding = 15;
    tags->itemSpacing = 12;
    tags->vertical = true;
    tags->setSelectedPage(-1);
    tags->setupWithTitleArray({"mockup", "app showcase", "wedding(7:10)", "baby album(7:10)", "1 pic", "2 pics",
                               "3 pics", "4 pics", "5 pics", "6 pics", "7 pics", "8 pics", "9 pics"});
    // The wrapped rows make the content taller than the 30 points the strip was created with. Its
    // height must be set after the titles, when contentSize is known.
    vl::frame::setHeight(*tags, tags->contentSize().height);
    h.window()->addSubview(tags);
    h.runUntilIdle();
    const std::string path = (std::filesystem::current_path() / "segmented-and-tabs.png").string();
    ASSERT_TRUE(h.snapshotToPNG(path));
    EXPECT_TRUE(h.findText("wedding(7:10)"));
    // One row is 30 high and two are 72, so more than 60 means the tags have wrapped.
    EXPECT_GT(tags->frame().height(), 60);
}

}  // namespace
