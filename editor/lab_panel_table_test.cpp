// The panels' rows by type: the sheet's entries and header, its ratio-index rule, the content
// heights, the geometry panels' ratio lists and marked entries, spacing and padding rows, the
// canvas panel's picture list and the slot-ratio helpers.
#include "editor/lab_panel_table.h"

#include <gtest/gtest.h>

namespace {

namespace lp = vl::lab_panels;
using Entry = lp::SheetEntry;

TEST(SheetRatioIndex, AutoAndTheFirstEntryWithin005) {
    struct Case { double target; std::int64_t current; std::int64_t expected; };
    const Case cases[] = {
        {0, 5, 0},              // "Auto"
        {-1, 5, 0},
        {16.0 / 9, 0, 3},       // "16:9"
        {1.2, 7, 7},            // no entry within 0.05: unchanged
        {0.72, 0, 7},           // "3:4" (0.75) and "7:10" (0.7) lie within 0.05: the first in list order
        {1 / 2.35, 0, 10},      // "2:5" before "1:2.35"
        {1, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(lp::sheetRatioIndex(c.target, c.current), c.expected);
    }
    EXPECT_EQ(lp::sheetRatioTitles().size(), 12u);
    EXPECT_EQ(lp::sheetRatioTitles()[4], "10:7");
}

TEST(SheetEntries, ByTypeAndFlagsWithTheHeaderClosingUp) {
    vl::LabSettings plain, flags;
    flags.allowItemBorder = true;
    flags.allowItemRotate = true;
    flags.allowAdd = true;
    struct Case { vl::LabType type; long slot; const vl::LabSettings* s; std::vector<Entry> shown; };
    const Case cases[] = {
        {28, 0, &plain, {Entry::Photo, Entry::More}},
        {57, 0, &flags, {Entry::Photo, Entry::Ratio, Entry::Device, Entry::Border, Entry::Corner, Entry::Scale,
                         Entry::Rotate, Entry::Delete, Entry::More}},
        {22, 0, &plain, {Entry::Photo, Entry::Ratio, Entry::More}},
        {22, 1, &plain, {Entry::Photo, Entry::More}},
        // The scale entry of 16, 20 and 74 would write nothing: not shown.
        {16, 0, &plain, {Entry::Photo, Entry::Ratio, Entry::More}},
        {20, 0, &plain, {Entry::Photo, Entry::Device, Entry::More}},
        {74, 0, &plain, {Entry::Photo, Entry::Device, Entry::More}},
        {17, 0, &plain, {Entry::Photo, Entry::Ratio, Entry::Corner, Entry::Scale, Entry::More}},
    };
    const std::vector<Entry> all{Entry::Photo, Entry::Ratio, Entry::Device, Entry::Border, Entry::Corner,
                                 Entry::Scale, Entry::Rotate, Entry::Delete, Entry::More};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 10 + c.slot);
        const lp::SheetEntries e = lp::sheetEntries(c.type, c.slot, *c.s);
        for (Entry x : all)
            EXPECT_EQ(e.shows(x), std::find(c.shown.begin(), c.shown.end(), x) != c.shown.end()) << int(x);
    }

    // Type 22: with the ratio entry, the re-frame entry sits after it; without, it closes up.
    const auto withRatio = lp::sheetHeaderLayout(lp::sheetEntries(22, 0, plain), 30, 390);
    EXPECT_EQ(withRatio.photo, (gfx::Rect{15, 0, 52, 50}));
    EXPECT_EQ(withRatio.ratio, (gfx::Rect{82, 14.5, 50, 21}));
    EXPECT_EQ(withRatio.more, (gfx::Rect{147, 0, 50, 50}));
    EXPECT_EQ(withRatio.device.size, gfx::Size(0, 0));
    EXPECT_EQ(withRatio.close, (gfx::Rect{345, 10, 30, 30}));
    const auto without = lp::sheetHeaderLayout(lp::sheetEntries(22, 1, plain), 30, 390);
    EXPECT_EQ(without.ratio.width(), 0);
    EXPECT_EQ(without.more, (gfx::Rect{67, 0, 50, 50}));
    // Every entry of the free collage, left to right.
    const auto full = lp::sheetHeaderLayout(lp::sheetEntries(57, 0, flags), 30, 390);
    double x = 147;
    for (Entry e : {Entry::Device, Entry::Border, Entry::Corner, Entry::Scale, Entry::Rotate, Entry::Delete, Entry::More}) {
        EXPECT_EQ(full.frameOf(e), (gfx::Rect{x, 0, 50, 50})) << int(e);
        x += 50;
    }
}

TEST(SheetContentHeight, PanelsAndThePhotoPanelByDevice) {
    EXPECT_DOUBLE_EQ(lp::sheetContentHeight(Entry::Photo, 390, 844, false), 292.5);
    EXPECT_DOUBLE_EQ(lp::sheetContentHeight(Entry::Photo, 1024, 1366, true), 3 * 1024 / 5.0);
    EXPECT_DOUBLE_EQ(lp::sheetContentHeight(Entry::Photo, 1366, 1024, true), 3 * 1366 / 6.0);
    EXPECT_EQ(lp::sheetContentHeight(Entry::Ratio, 390, 844, false), 80);
    EXPECT_EQ(lp::sheetContentHeight(Entry::Device, 390, 844, false), 200);
    EXPECT_EQ(lp::sheetContentHeight(Entry::Border, 390, 844, false), 200);
    // The corner panel holds its preset row: it starts 135 below the sheet's top (80 + 35 + 20).
    EXPECT_EQ(lp::sheetContentHeight(Entry::Corner, 390, 844, false), 135);
    EXPECT_EQ(lp::sheetContentHeight(Entry::Scale, 390, 844, false), 65);
    EXPECT_EQ(lp::sheetContentHeight(Entry::Rotate, 390, 844, false), 115);
}

TEST(SheetPresets, AnglesAreOrdinalIndicatorTexts) {
    ASSERT_EQ(lp::angleTitles().size(), 6u);
    EXPECT_EQ(lp::angleTitles()[4], "330\u00BA");
    EXPECT_EQ(lp::angleValue("330\u00BA"), 330);
    EXPECT_EQ(lp::angleValue("0\u00BA"), 0);
    EXPECT_EQ(lp::cornerTitles().back(), "135");
    EXPECT_TRUE(lp::sheetReloadsBlurBg(75, 1));
    EXPECT_TRUE(lp::sheetReloadsBlurBg(20, 0));
    EXPECT_FALSE(lp::sheetReloadsBlurBg(20, 1));
}

TEST(ItemRatioLists, ListsAndTheLastEntryWithin002) {
    const gfx::Size view{390, 844};
    EXPECT_EQ(lp::itemRatioTitles(28, view).front(), "Auto");
    EXPECT_EQ(lp::itemRatioTitles(28, view).size(), 12u);
    EXPECT_EQ(lp::itemRatioTitles(57, view).front(), "2.35:1");
    EXPECT_EQ(lp::itemRatioTitles(30, view).size(), 14u);
    EXPECT_EQ(lp::itemRatioTitles(59, view).size(), 9u);
    EXPECT_EQ(lp::itemRatioTitles(54, view).back(), "390:844");
    EXPECT_EQ(lp::itemRatioTitles(55, view).back(), "390:844");
    EXPECT_EQ(lp::itemRatioTitles(88, view).front(), "5:1");
    EXPECT_EQ(lp::itemRatioTitles(90, view).back(), "1:4");

    struct Case { vl::LabType type; double q; std::int64_t marked; };
    const Case cases[] = {
        {28, 0, 0},            // "Auto" has no ratio: nothing within 0.02, entry 0
        {28, -1, 0},
        {28, 0.415, 11},       // "2:5" and "1:2.35" both within 0.02: the last
        {28, 1, 6},
        {28, 1.2, 0},
        {28, 16.0 / 9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q);
        EXPECT_EQ(lp::markedRatioIndex(lp::itemRatioTitles(c.type, view), c.q), c.marked);
    }
    EXPECT_DOUBLE_EQ(lp::ratioOfTitle("0.618:1"), double(0.618f) / 1.0f);
    EXPECT_EQ(lp::ratioOfTitle("Auto"), 0);
}

TEST(SpacingAndPadding, RangesDirectionAndLayouts) {
    for (vl::LabType t : {20, 23, 28, 55, 74, 81, 82, 89}) EXPECT_TRUE(lp::allowsNegativeSpacing(t)) << t;
    for (vl::LabType t : {21, 29, 57, 90}) EXPECT_FALSE(lp::allowsNegativeSpacing(t)) << t;
    for (vl::LabType t : {20, 55, 74}) EXPECT_TRUE(lp::hasSpacingDirection(t));
    EXPECT_FALSE(lp::hasSpacingDirection(28));
    vl::LabSettings s;
    EXPECT_FALSE(lp::fourSidePadding(s));
    s.allowPaper = true;
    EXPECT_TRUE(lp::fourSidePadding(s));
    s.allowPaper = false;
    s.allowPaddingAll = true;
    EXPECT_TRUE(lp::fourSidePadding(s));
    for (vl::LabType t : {11, 12, 20}) EXPECT_TRUE(lp::canvasAllowsClearColor(t));
    EXPECT_FALSE(lp::canvasAllowsClearColor(28));
    for (vl::LabType t : {8, 9, 57}) EXPECT_TRUE(lp::strokeOnSlots(t));
    for (vl::LabType t : {17, 38, 96}) EXPECT_FALSE(lp::strokeOnSlots(t));
}

TEST(CanvasPictures, EntriesKeepTheirSlotsAndTheLimit) {
    using Kind = lp::CanvasPicture::Kind;
    // Slots 1 and 3 hold library photos (slot 0 does not): the entries name slots 1 and 3.
    auto list = lp::canvasPictures(28, false, {1, 3});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].slotIndex, 1);
    EXPECT_EQ(list[1].slotIndex, 3);
    EXPECT_EQ(list[2].kind, Kind::Picker);
    EXPECT_EQ(list[2].name, "more-4");
    // Nine photos: five thumbnails and the picker.
    EXPECT_EQ(lp::canvasPictures(28, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}).size(), 6u);
    // No library photo: the picker alone; a template that takes no picture: nothing.
    EXPECT_EQ(lp::canvasPictures(28, false, {}).size(), 1u);
    EXPECT_TRUE(lp::canvasPictures(28, true, {0}).empty());
    // The framed photo (16): two walls, the photo (or the third wall), the picker.
    auto fresco = lp::canvasPictures(16, true, {});
    ASSERT_EQ(fresco.size(), 4u);
    EXPECT_EQ(fresco[0].name, "thumb-wall1");
    EXPECT_EQ(fresco[2].name, "thumb-wall3");
    EXPECT_EQ(fresco[2].kind, Kind::BlurredSlot);
    auto withPhoto = lp::canvasPictures(16, false, {0});
    ASSERT_EQ(withPhoto.size(), 4u);
    EXPECT_EQ(withPhoto[2].kind, Kind::BlurredSlot);
    EXPECT_TRUE(withPhoto[2].name.empty());
}

TEST(SlotRatioRules, LineupAndHero) {
    // Template 82 at "1:1" for its variants.
    struct Case { std::size_t k; long s; double expected; };
    const double f = double(1.3f);
    const Case cases[] = {{0, 0, 2}, {0, 6, 0.5}, {0, 2, 1}, {1, 2, f}, {3, 4, 2}, {1, 8, 1 / f}, {3, 11, 0.5},
                          {2, 3, 2}, {2, 9, 0.5}, {2, 0, 1}, {5, 0, 1}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(lp::lineupSlotRatio(c.k, c.s, 1), c.expected) << c.k << "/" << c.s;
    EXPECT_EQ(lp::lineupSlotRatio(0, 0, 0), 0);   // "Auto": no rule
    // Template 52, type 2, three slots at "1:1": 1.25, 1.5, 1.25.
    EXPECT_DOUBLE_EQ(lp::heroSlotRatio(2, 0, 3, 1), 1.25);
    EXPECT_DOUBLE_EQ(lp::heroSlotRatio(2, 1, 3, 1), 1.5);
    EXPECT_DOUBLE_EQ(lp::heroSlotRatio(2, 2, 3, 1), 1.25);
    EXPECT_DOUBLE_EQ(lp::heroSlotRatio(4, 1, 3, 1.5), 1);
    EXPECT_DOUBLE_EQ(lp::heroSlotRatio(0, 1, 3, 1.5), 1.5);
    EXPECT_TRUE(lp::twoStateVariant(51));
    EXPECT_FALSE(lp::twoStateVariant(17));
}

}  // namespace
