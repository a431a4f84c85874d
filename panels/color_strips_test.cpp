// The colour strip and the recent colour thumbs: their lists, matching rules, marks, taps, the
// more cell, and the swatches' real pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "panels/color_setting_view.h"
#include "panels/color_thumb_view.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "toolkit/color_function.h"

namespace {

using vl::ColorCell;
using vl::ColorSettingView;
using vl::ColorThumbView;
using vl::ColorValue;

// The two whites differ in colour space: `p3` takes channels from 0 to 255 and `sRGB` takes them
// from 0 to 1. Matching by text treats them as equal, exact matching does not, and several cases
// below rest on that difference.
const gfx::Color kP3White = gfx::Color::p3(255, 255, 255);
const gfx::Color kSRGBWhite = gfx::Color::sRGB(1, 1, 1);
const gfx::Color kRed = gfx::Color::p3(255, 0, 0);
const gfx::Color kBlue = gfx::Color::p3(0, 0, 255);
const gfx::Color kGreen = gfx::Color::p3(0, 255, 0);

// Each channel, alpha included, must lie within the tolerance on its own. At the default of 3 a
// single channel that is off by 4 fails the match.
bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

std::string bytes(gfx::RGBA8 p) {
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

// The size is checked first, so an empty value gives false without reading `v[0]`.
bool isClear(const ColorValue& v) { return v.size() == 1 && v[0] == gfx::Color::clear(); }

// A strip on screen with its cells laid out.
struct StripFixture {
    host::testing::Harness h{"phone-390"};
    std::shared_ptr<ColorSettingView> strip = ui::make<ColorSettingView>(gfx::Rect{0, 300, 390, 150});
    std::vector<std::pair<ColorValue, long>> taps;
    StripFixture() {
        h.window()->addSubview(strip);
        // The block captures `this`, so a fixture must stay where it was built: a copied or moved
        // one would still record taps into the old object.
        strip->selectedBlock = [this](const ColorValue& v, long i) { taps.push_back({v, i}); };
        settle();
    }
    // The strip is laid out before its collection view, so that the cells are placed in the frame
    // the parent has settled on. Tests call this after each change and before they read cells,
    // marks or offsets.
    void settle() {
        strip->layoutIfNeeded();
        strip->collectionView()->layoutIfNeeded();
        h.advance(0.5);
    }
    // Gives null when there is no cell at the item or it is not a ColorCell. The callers
    // dereference the result at once, so they may only ask for items that are on screen.
    std::shared_ptr<ColorCell> cell(long item) {
        return std::dynamic_pointer_cast<ColorCell>(strip->collectionView()->cellForItemAtIndexPath({0, item}));
    }
    // Reads the marks from the cells themselves, not from `selectedIndex`, and sees only the
    // visible ones. Comparing the result with a one-item list therefore also proves that no other
    // visible cell still carries a mark.
    std::vector<long> markedItems() {
        std::vector<long> out;
        for (const auto& c : strip->collectionView()->visibleCells())
            if (auto cc = std::dynamic_pointer_cast<ColorCell>(c); cc && cc->selectedStatus())
                out.push_back(strip->collectionView()->indexPathForCell(cc.get())->item);
        return out;
    }
};

TEST(ColorValue, TheTwoStripsCompareColoursByTheirOwnRules) {
    struct Case {
        const char* what;
        ColorValue a, b;
        // `byText` is the answer expected from `sameColorText` and `exact` the one from
        // `sameColorValue`. No row is exact without also matching by text. In the decimal rows 0.5
        // and 0.504 read the same as text, while 0.5 and 0.52 do not.
        bool byText, exact;
    } cases[] = {
        {"same P3 white", {kP3White}, {gfx::Color::p3(255, 255, 255)}, true, true},
        {"P3 and sRGB white", {kP3White}, {kSRGBWhite}, true, false},
        {"grey and P3 white", {kP3White}, {gfx::Color::whiteColor()}, true, false},
        {"third decimal", {gfx::Color::displayP3(0.5, 0.5, 0.5)}, {gfx::Color::displayP3(0.504, 0.5, 0.5)}, true, false},
        {"second decimal", {gfx::Color::displayP3(0.5, 0.5, 0.5)}, {gfx::Color::displayP3(0.52, 0.5, 0.5)}, false, false},
        {"count differs", {kRed}, {kRed, kRed}, false, false},
        {"order differs", {kRed, kBlue}, {kBlue, kRed}, false, false},
        {"both empty", {}, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vl::sameColorText(c.a, c.b), c.byText);
        EXPECT_EQ(vl::sameColorValue(c.a, c.b), c.exact);
    }
}

TEST(ColorSettingView, FlagsRebuildTheListAndKeepTheMarkedPosition) {
    auto strip = ui::make<ColorSettingView>(gfx::Rect{0, 0, 390, 150});
    ASSERT_EQ(strip->dataSource.size(), 232u);
    // White at 0 and black at 1 open the solid list. The selection tests below count on these two
    // places, moved up by one when the transparent item leads.
    EXPECT_EQ(strip->dataSource[0], ColorValue{kP3White});
    EXPECT_EQ(strip->dataSource[1], ColorValue{gfx::Color::p3(0, 0, 0)});
    EXPECT_EQ(strip->selectedIndex(), -1);
    // The index is set directly, with no colour behind it. The steps below swap the list under it
    // and expect the plain number 7 to survive each time, even though it then points at a
    // different value.
    strip->setSelectedIndex(7);

    enum Flag { Clear, Gradient };
    // The steps run in order on one strip, so each depends on the flags left by those before it.
    // The transparent item adds one to the 232 solid colours, and the 93 gradients never have it
    // in front. The fifth step passes a value the clear flag already has, and the solid list must
    // come back all the same.
    struct Step {
        Flag flag;
        bool value;
        std::size_t count;
        bool clearFirst;
    } steps[] = {
        {Clear, true, 233, true},      {Gradient, true, 93, false}, {Gradient, false, 233, true},
        {Gradient, true, 93, false},   {Clear, true, 233, true},  // the solid list, whatever was shown
        {Clear, false, 232, false},    {Gradient, false, 232, false},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(++n);
        s.flag == Clear ? strip->setAllowClearColor(s.value) : strip->setShowGradient(s.value);
        ASSERT_EQ(strip->dataSource.size(), s.count);
        EXPECT_EQ(isClear(strip->dataSource[0]), s.clearFirst);
        EXPECT_EQ(strip->selectedIndex(), 7);
    }
    strip->setShowGradient(true);
    // The counts above would miss a wrong order or a wrong entry, so the whole gradient list is
    // compared once here.
    EXPECT_EQ(strip->dataSource, vl::ColorFunction::allGradientList());

    // A list of the host's own is lost at the first flag change.
    auto own = ui::make<ColorSettingView>(gfx::Rect{0, 0, 390, 150}, std::vector<ColorValue>{{kRed, kGreen, kBlue}});
    ASSERT_EQ(own->dataSource.size(), 1u);
    own->setShowGradient(false);
    EXPECT_EQ(own->dataSource.size(), 232u);
}

TEST(ColorSettingView, SwatchSizeFollowsALowStrip) {
    // A strip lower than 40 shrinks its swatches to its own height, so 30 gives 30. A height of
    // 150 stays at 40, and a height of 0 also gives 40 instead of an empty item.
    for (auto [height, side] : {std::pair{150.0, 40.0}, {30.0, 30.0}, {40.0, 40.0}, {0.0, 40.0}}) {
        auto strip = ui::make<ColorSettingView>(gfx::Rect{0, 0, 390, height});
        EXPECT_EQ(strip->flowLayout()->itemSize(), gfx::Size(side, side)) << height;
    }
}

TEST(ColorSettingView, SelectedColorsMatchByTextAndTheFirstEqualItemWins) {
    StripFixture f;
    struct Case {
        const char* what;
        bool allowClear;
        ColorValue wanted;
        // The position expected in the list, or -1 for no match. White moves from 0 to 1 once the
        // transparent item stands in front of it.
        long index;
    } cases[] = {
        {"P3 white", false, {kP3White}, 0},
        {"sRGB white reads the same", false, {kSRGBWhite}, 0},
        {"white after the transparent item", true, {kSRGBWhite}, 1},
        {"clear colour", true, {gfx::Color::clear()}, 0},
        {"black", false, {gfx::Color::black()}, 1},
        {"a gradient is not a solid colour", false, {kP3White, kP3White}, -1},
        {"empty", false, {}, -1},
    };
    // All rows share one strip, so each must also undo the one before. The gradient row follows
    // black, which was marked at 1, and so proves that a value without a match takes the old mark
    // away.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.strip->setAllowClearColor(c.allowClear);
        f.settle();
        f.strip->setupWithSelectedColors(c.wanted);
        f.settle();
        EXPECT_EQ(f.strip->selectedIndex(), c.index);
        // The wanted value is kept as the current one even when no item equals it and the index is
        // -1.
        EXPECT_EQ(f.strip->selectedColorArray, c.wanted);
        if (c.index >= 0) {
            EXPECT_EQ(f.markedItems(), std::vector<long>{c.index});
        } else {
            EXPECT_TRUE(f.markedItems().empty());
        }
    }

    // Of two equal items the one nearer the start wins, and the match scrolls to the centre.
    std::vector<ColorValue> list;
    for (int i = 0; i < 60; ++i) list.push_back({gfx::Color::p3(i, 0, 0)});
    list[40] = {kBlue};
    list[50] = {kBlue};
    // Assigning the list does not refresh the cells by itself, so the reload has to follow before
    // anything is laid out or matched on screen.
    f.strip->dataSource = list;
    f.strip->collectionView()->reloadData();
    f.settle();
    // At rest the offset is -10, which puts the start of the content 10 in from the left edge.
    // Checking it first shows that the centring below is a real scroll.
    EXPECT_EQ(f.strip->collectionView()->contentOffset().x, -10);
    f.strip->setupWithSelectedColors({gfx::Color::sRGB(0, 0, 1)});
    f.settle();
    EXPECT_EQ(f.strip->selectedIndex(), 40);
    // The item's frame is in content coordinates, so taking away the offset gives its place within
    // the strip. The centre of a strip 390 wide is at 195.
    const auto frame = f.strip->collectionView()->layoutAttributesForItemAtIndexPath({0, 40})->frame();
    EXPECT_NEAR(frame.midX() - f.strip->collectionView()->contentOffset().x, 195, 0.5);

    // No match: nothing marked and nothing scrolls.
    const double offset = f.strip->collectionView()->contentOffset().x;
    // Two colours can never match here, because each item of this list holds one. The offset left
    // by the last scroll must then stay exactly as it was.
    f.strip->setupWithSelectedColors({gfx::Color::p3(1, 2, 3), gfx::Color::p3(4, 5, 6)});
    f.settle();
    EXPECT_EQ(f.strip->selectedIndex(), -1);
    EXPECT_EQ(f.strip->collectionView()->contentOffset().x, offset);
}

TEST(ColorSettingView, TapReportsTheItemAndReMarksWithoutReloading) {
    StripFixture f;
    f.strip->setAllowClearColor(true);
    f.settle();
    f.strip->setupWithSelectedColors({kP3White});
    f.settle();
    // Taken once the first cells are configured. The last check of this test compares against it,
    // so the steps between may change marks but must not reload the list.
    const long configured = f.strip->cellConfigurationCount();
    ASSERT_GT(configured, 0);

    f.h.tap(*f.cell(0));
    f.settle();
    ASSERT_EQ(f.taps.size(), 1u);
    EXPECT_TRUE(isClear(f.taps[0].first));
    EXPECT_EQ(f.taps[0].second, 0);
    EXPECT_EQ(f.strip->selectedIndex(), 0);
    EXPECT_TRUE(isClear(f.strip->selectedColorArray));
    EXPECT_EQ(f.markedItems(), std::vector<long>{0});

    f.h.tap(*f.cell(4));
    f.settle();
    ASSERT_EQ(f.taps.size(), 2u);
    EXPECT_EQ(f.taps[1].first, f.strip->dataSource[4]);
    EXPECT_EQ(f.taps[1].second, 4);
    EXPECT_EQ(f.markedItems(), std::vector<long>{4});
    // The mark belongs to the cell and is separate from the collection view's own selection, which
    // must not remain after the tap.
    EXPECT_FALSE(f.strip->collectionView()->isItemSelected({0, 4}));

    // Black is at 2 here: transparent 0, white 1, black 2. An item far along the list would scroll
    // to the centre and bring in new cells, and configuring those would raise the count checked
    // below.
    f.strip->setupWithSelectedColors({gfx::Color::black()});
    f.settle();
    EXPECT_EQ(f.markedItems(), std::vector<long>{2});
    // Neither the taps nor the new selection configured a single cell again.
    EXPECT_EQ(f.strip->cellConfigurationCount(), configured);
}

TEST(ColorSettingView, InsertedColorsLeadAndAreCurrentWithoutTheBlock) {
    StripFixture f;
    f.strip->setupWithSelectedColors({gfx::Color::black()});
    f.settle();
    ASSERT_EQ(f.markedItems(), std::vector<long>{1});
    // A value of two colours goes into the solid list as it is, taking it from 232 to 233 items.
    // Black held the mark at 1, so the mark has to move to the new item at 0.
    const ColorValue gradient{kRed, kBlue};
    f.strip->insertColors(gradient);
    f.settle();
    EXPECT_EQ(f.strip->dataSource.size(), 233u);
    EXPECT_EQ(f.strip->dataSource[0], gradient);
    EXPECT_EQ(f.strip->selectedIndex(), 0);
    EXPECT_EQ(f.strip->selectedColorArray, gradient);
    // Inserting makes the value current without calling `selectedBlock`, so a host that inserts a
    // colour does not get its own change reported back as a tap.
    EXPECT_TRUE(f.taps.empty());
    EXPECT_EQ(f.markedItems(), std::vector<long>{0});
    // With two colours the cell draws through its gradient layer, so that layer has to be showing.
    EXPECT_FALSE(f.cell(0)->bgGradientLayer()->isHidden());
    // The inserted item lives until the next flag change.
    f.strip->setShowGradient(false);
    EXPECT_EQ(f.strip->dataSource.size(), 232u);
}

TEST(ColorSettingView, DeallocBlockRunsOnce) {
    int calls = 0;
    {
        // The strip is never added to a window, so this pointer is its owner and the end of the
        // scope destroys it. The counter lives outside the scope because the block writes to it
        // during that destruction.
        auto strip = ui::make<ColorSettingView>(gfx::Rect{0, 0, 390, 150});
        strip->deallocBlock = [&calls] { ++calls; };
    }
    EXPECT_EQ(calls, 1);
}

// --- Swatch pixels ---------------------------------------------------------------------------------

gfx::ImagePtr drawSwatch(const ColorValue& value, double side = 40) {
    auto cell = ui::make<ColorCell>(gfx::Rect{0, 0, side, side});
    cell->configWithColorArray(value);
    cell->layoutIfNeeded();
    // The scale of 2 turns a 40 pt side into 80 pixels, so the pixel checks below run from 0 to 79
    // and pixel 40 is the middle.
    return cell->snapshotImage(2);
}

TEST(ColorCell, DrawsFillsGradientsAndTheCheckerboard) {
    const auto red = kRed.toP3Bytes(), green = kGreen.toP3Bytes(), blue = kBlue.toP3Bytes();

    auto solid = drawSwatch({kRed});
    // Top-left, centre and bottom-right all have the fill, so a bare cell is not rounded. The
    // round shape in the recent colour strip is set by that strip on its own cells.
    for (auto [x, y] : {std::pair{0, 0}, {40, 40}, {79, 79}}) EXPECT_TRUE(near(solid->pixelAt(x, y), red)) << x;

    // Diagonal: the first colour at the top-left corner, the last at the bottom-right, the middle
    // one (stop 0.5) on the other diagonal.
    auto two = drawSwatch({kRed, kBlue});
    // The centre of a corner pixel lies slightly inside the gradient, at about 0.00625 of its
    // length. Between two colours that shifts a channel by about 1.6 of 255, and between three by
    // about 3.2, which is already past the default tolerance of 3, hence 8.
    EXPECT_TRUE(near(two->pixelAt(0, 0), red, 8)) << bytes(two->pixelAt(0, 0));
    EXPECT_TRUE(near(two->pixelAt(79, 79), blue, 8)) << bytes(two->pixelAt(79, 79));
    // Both of these corners lie halfway along the diagonal, so they must show the same blend,
    // whatever its exact bytes are.
    EXPECT_TRUE(near(two->pixelAt(79, 0), two->pixelAt(0, 79), 2));
    auto three = drawSwatch({kRed, kGreen, kBlue});
    EXPECT_TRUE(near(three->pixelAt(0, 0), red, 8));
    EXPECT_TRUE(near(three->pixelAt(79, 0), green, 8)) << bytes(three->pixelAt(79, 0));
    EXPECT_TRUE(near(three->pixelAt(0, 79), green, 8));
    EXPECT_TRUE(near(three->pixelAt(79, 79), blue, 8));
    // Five even stops fall at 0, 0.25, 0.5, 0.75 and 1, so the third colour, blue, is the one that
    // reaches the other two corners.
    auto five = drawSwatch({kRed, kGreen, kBlue, kGreen, kRed});
    EXPECT_TRUE(near(five->pixelAt(79, 0), blue, 8)) << bytes(five->pixelAt(79, 0));

    // The transparent item: white squares on clear, 8 pt each, the corners clear.
    auto clear = drawSwatch({gfx::Color::clear()});
    // A square of 8 pt is 16 pixels wide. Pixel (4, 4) is in square (0, 0) and (20, 20) in square
    // (1, 1), both clear, while (20, 4) and (4, 20) fall in squares next to them and are white.
    EXPECT_EQ(clear->pixelAt(4, 4).a, 0);
    EXPECT_TRUE(near(clear->pixelAt(20, 4), {255, 255, 255, 255})) << bytes(clear->pixelAt(20, 4));
    EXPECT_TRUE(near(clear->pixelAt(4, 20), {255, 255, 255, 255}));
    EXPECT_EQ(clear->pixelAt(20, 20).a, 0);

    // An empty value (a row past the list) draws nothing.
    auto empty = drawSwatch({});
    EXPECT_EQ(empty->pixelAt(40, 40).a, 0);
}

TEST(ColorCell, GradientStopsAreEvenAndTheMarkIsTheGreenDot) {
    auto cell = ui::make<ColorCell>(gfx::Rect{0, 0, 40, 40});
    cell->configWithColorArray({kRed, kGreen, kBlue, kRed});
    const std::vector<double> stops = cell->bgGradientLayer()->locations();
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_EQ(stops[0], 0);
    // The stop is worked out in float and then widened, so the expected value takes the same path.
    // A plain double 1.0 / 3.0 differs in the later digits and would fail this exact comparison.
    EXPECT_EQ(stops[1], double(1.0f / 3.0f));
    EXPECT_EQ(stops[3], 1);
    EXPECT_EQ(cell->bgGradientLayer()->startPoint(), gfx::Point(0, 0));
    EXPECT_EQ(cell->bgGradientLayer()->endPoint(), gfx::Point(1, 1));

    // The same cell goes from four colours to one, as a reused cell does, so the white pixel
    // checked below also shows that the old gradient no longer covers the fill.
    cell->configWithColorArray({kP3White});
    cell->showSelectedStatus(true);
    auto shot = cell->snapshotImage(2);
    // Pixel (40, 40) is the centre of the cell, where the dot is drawn. Pixel (40, 8) is 4 pt
    // below the top edge, outside the dot, and must keep the fill.
    EXPECT_TRUE(near(shot->pixelAt(40, 40), gfx::Color::p3(4, 178, 106).toP3Bytes())) << bytes(shot->pixelAt(40, 40));
    EXPECT_TRUE(near(shot->pixelAt(40, 8), kP3White.toP3Bytes()));
}

// --- Recent colour thumbs --------------------------------------------------------------------------

TEST(ColorThumbView, RowsSideAndCountsFollowTheStripSize) {
    struct Case {
        double width, height;
        bool allowClear, forWatermark;
        long row;
        double side;
        long maxCount;
        // `solids` counts the transparent item too. At width 1300 the limit is 31, which leaves 30
        // places for solid colours; the table has 28, so the list ends at 29 and the more cell
        // makes 30 items.
        std::size_t solids, gradients;
        std::size_t items;  // with the more cell
    } cases[] = {
        {250, 35, false, false, 1, 35, 5, 5, 5, 6},
        {250, 35, true, false, 1, 35, 5, 5, 5, 6},
        {250, 75, false, false, 2, 35, 9, 9, 9, 10},
        {250, 50, false, false, 1, 50, 5, 5, 5, 6},
        {250, 30, false, false, 1, 30, 5, 5, 5, 6},
        {250, 35, false, true, 1, 35, 5, 28, 18, 28},
        {900, 35, false, false, 1, 35, 21, 21, 18, 22},     // more gradients asked than there are
        {1300, 35, true, false, 1, 35, 31, 29, 18, 30},    // the clear item and every solid colour
        {60, 35, true, false, 1, 35, 0, 1, 0, 2},          // -1 solid colours asked: the clear item alone
        {30, 35, false, false, 1, 35, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " clear " << c.allowClear << " wm "
                                        << c.forWatermark);
        auto thumbs = ui::make<ColorThumbView>(gfx::Rect{0, 0, c.width, c.height}, c.allowClear, c.forWatermark);
        EXPECT_EQ(thumbs->row(), c.row);
        EXPECT_EQ(thumbs->itemSide(), c.side);
        EXPECT_EQ(thumbs->maxCount(), c.maxCount);
        EXPECT_EQ(thumbs->colorArray().size(), c.solids);
        EXPECT_EQ(thumbs->gradientArray().size(), c.gradients);
        EXPECT_EQ(thumbs->collectionView()->numberOfItemsInSection(0), long(c.items));
        EXPECT_EQ(thumbs->flowLayout()->itemSize(), gfx::Size(c.side, c.side));
    }

    const auto solids = vl::ColorFunction::thumbColorList();
    auto plain = ui::make<ColorThumbView>(gfx::Rect{0, 0, 250, 35});
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(plain->dataSource[i], ColorValue{solids[i]});
    auto withClear = ui::make<ColorThumbView>(gfx::Rect{0, 0, 250, 35}, true, false);
    EXPECT_TRUE(isClear(withClear->dataSource[0]));
    // The transparent item moves each solid colour up by one and takes one of the five places, so
    // the last one shown is `solids[3]`.
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(withClear->dataSource[i], ColorValue{solids[i - 1]});
    auto watermark = ui::make<ColorThumbView>(gfx::Rect{0, 0, 250, 35}, false, true);
    watermark->setShowGradient(true);
    EXPECT_EQ(watermark->collectionView()->numberOfItemsInSection(0), 18);
    EXPECT_EQ(watermark->moreItemIndex(), -1);
}

struct ThumbFixture {
    host::testing::Harness h{"phone-390"};
    // Five swatches and the more cell need 6 x 35 + 5 x 5 = 235 of the 250 width, so all six fit
    // and can be tapped without scrolling.
    std::shared_ptr<ColorThumbView> thumbs = ui::make<ColorThumbView>(gfx::Rect{20, 300, 250, 35});
    std::vector<std::pair<std::optional<ColorValue>, bool>> taps;
    ThumbFixture() {
        h.window()->addSubview(thumbs);
        thumbs->selectedBlock = [this](const std::optional<ColorValue>& v, bool more) { taps.push_back({v, more}); };
        settle();
    }
    void settle() {
        thumbs->collectionView()->layoutIfNeeded();
        h.advance(0.3);
    }
    void tap(long item) {
        auto cell = thumbs->collectionView()->cellForItemAtIndexPath({0, item});
        // A failed ASSERT leaves only this helper, not the test that called it. The test goes on
        // without the tap, and its own checks on `taps` then fail as well.
        ASSERT_TRUE(cell) << item;
        h.tap(*cell);
        settle();
    }
    // Walks the indexes of `dataSource`, so the more cell is never asked for a mark, and an item
    // without a cell on screen is passed over.
    std::vector<long> marked() {
        std::vector<long> out;
        for (long i = 0; i < long(thumbs->dataSource.size()); ++i)
            if (auto c = std::dynamic_pointer_cast<ColorCell>(thumbs->collectionView()->cellForItemAtIndexPath({0, i}));
                c && c->selectedStatus())
                out.push_back(i);
        return out;
    }
};

TEST(ColorThumbView, MoreCellPassesTheCurrentValue) {
    ThumbFixture f;
    f.tap(f.thumbs->moreItemIndex());
    ASSERT_EQ(f.taps.size(), 1u);
    EXPECT_FALSE(f.taps[0].first.has_value());
    EXPECT_TRUE(f.taps[0].second);

    f.tap(2);
    f.tap(f.thumbs->moreItemIndex());
    ASSERT_EQ(f.taps.size(), 3u);
    EXPECT_EQ(f.taps[1].first, f.thumbs->dataSource[2]);
    EXPECT_FALSE(f.taps[1].second);
    // The more cell hands over the swatch chosen before it and does not become the choice itself,
    // so the mark also stays on item 2.
    EXPECT_EQ(f.taps[2].first, f.thumbs->dataSource[2]);
    EXPECT_TRUE(f.taps[2].second);
    EXPECT_EQ(f.marked(), std::vector<long>{2});
}

TEST(ColorThumbView, ReplaceKeepsTheLengthAndLeadsWithANewValue) {
    ThumbFixture f;
    // This has to be a copy: `colorArray()` returns a reference to the strip's own list, which the
    // replacement below changes.
    const std::vector<ColorValue> before = f.thumbs->colorArray();
    const ColorValue fresh{gfx::Color::sRGB(0.2, 0.4, 0.6)};
    f.thumbs->replaceWithColors(fresh, 0);
    f.settle();
    ASSERT_EQ(f.thumbs->colorArray().size(), before.size());
    EXPECT_EQ(f.thumbs->colorArray()[0], fresh);
    EXPECT_EQ(f.thumbs->colorArray()[1], before[0]);
    // Values a b c d e become fresh a b c d: the last one drops out, so the new end is the old
    // last but one.
    EXPECT_EQ(f.thumbs->colorArray().back(), before[before.size() - 2]);
    EXPECT_EQ(f.marked(), std::vector<long>{0});

    // A known value keeps its place.
    const std::vector<ColorValue> now = f.thumbs->colorArray();
    f.thumbs->replaceWithColors(now[3], 0);
    f.settle();
    EXPECT_EQ(f.thumbs->colorArray(), now);
    EXPECT_EQ(f.marked(), std::vector<long>{3});

    // An sRGB white is not the list's P3 white: it is new.
    f.thumbs->setSelectedColorArray(ColorValue{kSRGBWhite});
    f.settle();
    EXPECT_TRUE(f.marked().empty());

    // After the gradients, a replacement shows the solid list again while the flag stays on.
    f.thumbs->setShowGradient(true);
    EXPECT_EQ(f.thumbs->dataSource, f.thumbs->gradientArray());
    f.thumbs->replaceWithColors({kRed, kBlue}, 0);
    EXPECT_TRUE(f.thumbs->showGradient());
    EXPECT_EQ(f.thumbs->dataSource, f.thumbs->colorArray());
    EXPECT_EQ(f.thumbs->dataSource[0], (ColorValue{kRed, kBlue}));
    // The flag is still on after the replacement, so this call changes nothing and the solid list
    // stays. Only turning the flag off and on again, as below, brings the gradients back.
    f.thumbs->setShowGradient(true);
    EXPECT_EQ(f.thumbs->dataSource, f.thumbs->colorArray());
    f.thumbs->setShowGradient(false);
    f.thumbs->setShowGradient(true);
    EXPECT_EQ(f.thumbs->dataSource, f.thumbs->gradientArray());
}

}  // namespace
