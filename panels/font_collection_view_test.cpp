// The font list on the offscreen screen: its sources, the framed family, the rows a height gives in
// both variants, picks by real taps, the default family by language, the mapped design families
// drawn in their own faces (measured on pixels), and only the visible families being configured.
#include "panels/font_collection_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "panels/panel_test_support.h"
#include "platform/base/locale.h"
#include "platform/gfx/font.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "toolkit/user_default_store.h"

namespace {

using vl::FontCollectionView;
using vl::FontNameCell;

class FontListTest : public vl::testing::PanelTest {};

std::vector<std::shared_ptr<FontNameCell>> visibleFontCells(FontCollectionView& list) {
    std::vector<std::shared_ptr<FontNameCell>> cells;
    for (const auto& cell : list.collectionView()->visibleCells()) {
        if (auto f = std::dynamic_pointer_cast<FontNameCell>(cell)) cells.push_back(f);
    }
    return cells;
}

// Null when the list has no cell for the item or the cell is of another type. Ask only for items
// in view, because several tests use the result unchecked.
std::shared_ptr<FontNameCell> cellAt(FontCollectionView& list, long item) {
    return std::dynamic_pointer_cast<FontNameCell>(
        list.collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(item, 0)));
}

// Each case starts with no stored name and checks both the returned family and the value written
// to the store. The parts after the loop store a value first and check what becomes of it.
TEST_F(FontListTest, DefaultFamilyFollowsTheFirstLanguageAndIsWrittenOnlyWhenAbsent) {
    struct Case {
        std::vector<std::string> languages;
        const char* expected;
    };
    // Only the first language counts, so English before Chinese gives HelveticaNeue. A bare "zh"
    // without a script also gives HelveticaNeue, while the Hans and Hant forms give PingFang SC.
    const Case cases[] = {
        {{"en-US"}, "HelveticaNeue"},
        {{"zh-Hans-CN", "en-US"}, "PingFang SC"},
        {{"zh-Hant-TW"}, "PingFang SC"},
        {{"zh"}, "HelveticaNeue"},
        {{"en-GB", "zh-Hans-CN"}, "HelveticaNeue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages.front());
        // The null value makes the key absent again; without it, the name stored by the case
        // before would be returned.
        vl::UserDefaultStore::setObject(base::Value(), vl::kStoreKeyFontName);
        base::Locale::setPreferredLanguages(c.languages);
        EXPECT_EQ(FontCollectionView::defaultFontName(), c.expected);
        EXPECT_EQ(vl::UserDefaultStore::objectForKey(vl::kStoreKeyFontName), base::Value(c.expected));
    }
    // A stored name is used as it stands, whatever the language, and never rewritten.
    vl::UserDefaultStore::setObject(base::Value("Not Installed Family"), vl::kStoreKeyFontName);
    // With Chinese first the default would be PingFang SC, so another answer can only come from
    // the store.
    base::Locale::setPreferredLanguages({"zh-Hans-CN"});
    EXPECT_EQ(FontCollectionView::defaultFontName(), "Not Installed Family");
    // A stored value that is no name is left alone.
    vl::UserDefaultStore::setObject(base::Value(7), vl::kStoreKeyFontName);
    // The language is still Chinese from above, so the fallback is PingFang SC; the 7 must survive
    // the call.
    EXPECT_EQ(FontCollectionView::defaultFontName(), "PingFang SC");
    EXPECT_EQ(vl::UserDefaultStore::objectForKey(vl::kStoreKeyFontName), base::Value(7));
}

TEST_F(FontListTest, HeightGivesWholeRowsInBothVariants) {
    auto& h = harness();
    struct Case {
        bool thumb;
        double height;
        double listHeight;
        long rows;
    };
    // 250 / 60 gives 4 rows and 4 * 60 + 5 = 245; 120 / 50 gives 2 rows and 105. In the last case
    // one row takes 65 pt in a 60 pt view, so the list starts at -2.5 and reaches past both edges.
    for (const Case& c : {Case{false, 250, 245, 4}, Case{true, 120, 105, 2}, Case{false, 60, 65, 1}}) {
        SCOPED_TRACE(c.height);
        auto list = ui::make<FontCollectionView>(gfx::Rect{0, 100, 390, c.height}, c.thumb);
        h.window()->addSubview(list);
        list->layoutIfNeeded();
        const gfx::Rect frame = list->collectionView()->frame();
        EXPECT_DOUBLE_EQ(frame.height(), c.listHeight);
        EXPECT_DOUBLE_EQ(frame.minY(), (c.height - c.listHeight) / 2);
        EXPECT_DOUBLE_EQ(frame.width(), 390);
        const double itemHeight = c.thumb ? 50 : 60;
        // Item `rows` opens the second column; the column above it holds exactly `rows` items.
        auto last = list->collectionView()->layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(c.rows - 1, 0));
        auto next = list->collectionView()->layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(c.rows, 0));
        ASSERT_TRUE(last && next);
        // Items run down a column before the next one starts: with 4 rows of 60 pt, item 3 is at y
        // 180 and item 4 at the top of x 120.
        EXPECT_EQ(last->frame(), gfx::Rect(0, itemHeight * double(c.rows - 1), 120, itemHeight));
        EXPECT_EQ(next->frame(), gfx::Rect(120, 0, 120, itemHeight));
        list->removeFromSuperview();
    }
}

TEST_F(FontListTest, SourcesSwitchByValueAndKeepTheFramedFamily) {
    auto& h = harness();
    auto list = ui::make<FontCollectionView>(gfx::Rect{0, 100, 390, 250});
    h.window()->addSubview(list);
    list->layoutIfNeeded();
    EXPECT_EQ(list->allSource(), gfx::Font::familyNames());
    EXPECT_EQ(list->showSuit(), vl::FontSuitAll);
    // This family is in the English list at index 1 and not in the Chinese one, so the loop shows
    // that the name outlives a list without it.
    list->setFontName("Helvetica Neue");

    struct Case {
        long suit;
        std::size_t count;
        const char* first;
    };
    const std::string firstFamily = gfx::Font::familyNames().front();
    // 7 stands for a value with no list of its own, which selects every family. The empty string
    // marks that the first entry is looked up in the font database and not fixed here.
    for (const Case& c : {Case{1, 10, "PingFang SC"}, Case{2, 10, "Helvetica"}, Case{7, list->allSource().size(), ""}}) {
        SCOPED_TRACE(c.suit);
        list->setShowSuit(c.suit);
        EXPECT_EQ(list->collectionView()->numberOfItemsInSection(0), long(c.count));
        EXPECT_EQ(list->dataSource().front(), *c.first ? std::string(c.first) : firstFamily);
        EXPECT_EQ(list->fontName(), "Helvetica Neue");
    }
    list->setShowSuit(2);
    list->layoutIfNeeded();
    EXPECT_EQ(list->dataSource()[3], "DIN Alternate");
    auto framed = cellAt(*list, 1);
    ASSERT_TRUE(framed);
    EXPECT_TRUE(framed->isCellSelected());
    EXPECT_EQ(framed->contentView()->layer()->borderWidth(), 1);
    EXPECT_FALSE(cellAt(*list, 0)->isCellSelected());

    // The same source again does not reload: a cell's text stays as it was left.
    framed->cellSubtitleLabel()->setText("left alone");
    // A reload would write the family name over the text set by hand, so that text serves as a
    // probe.
    list->setShowSuit(2);
    EXPECT_EQ(cellAt(*list, 1)->cellSubtitleLabel()->text(), "left alone");
    list->setShowSuit(1);
    EXPECT_EQ(cellAt(*list, 0)->cellSubtitleLabel()->text(), "PingFang SC");
    EXPECT_EQ(cellAt(*list, 3)->cellSubtitleLabel()->text(), "?|\u00ae\u03c0???\u00b6");
}

TEST_F(FontListTest, TappingTheFramedFamilyCallsNothingAndAnotherCallsOnce) {
    auto& h = harness();
    auto list = ui::make<FontCollectionView>(gfx::Rect{0, 100, 390, 250});
    h.window()->addSubview(list);
    list->setShowSuit(vl::FontSuitEnglish);
    list->setFontName("Futura");
    std::vector<std::string> picked;
    list->selectedBlock = [&](const std::string& name) { picked.push_back(name); };
    list->layoutIfNeeded();

    h.tap(*cellAt(*list, 2));  // Futura, framed
    h.advance(0.5);
    EXPECT_TRUE(picked.empty());
    // With 4 rows, item 5 is the second entry of the second column, at (120, 60).
    h.tap(*cellAt(*list, 5));  // Avenir, second column
    h.advance(0.5);
    EXPECT_EQ(picked, std::vector<std::string>{"Avenir"});
    EXPECT_EQ(list->fontName(), "Avenir");
    EXPECT_TRUE(cellAt(*list, 5)->isCellSelected());
    EXPECT_FALSE(cellAt(*list, 2)->isCellSelected());
    EXPECT_TRUE(list->collectionView()->indexPathsForSelectedItems().empty());
}

TEST_F(FontListTest, AllFamiliesConfigureOnlyTheCellsOnScreen) {
    auto& h = harness();
    auto list = ui::make<FontCollectionView>(gfx::Rect{0, 100, 390, 250});
    h.window()->addSubview(list);
    list->layoutIfNeeded();
    const std::size_t families = list->allSource().size();
    // Enough families that creating a cell for each would go far past the limit of 16 checked
    // next.
    ASSERT_GT(families, 40u);
    // 4 rows by at most 4 columns across 390 pt.
    EXPECT_LE(list->collectionView()->numberOfCellsCreated(), 16u);
    std::set<std::string> shown;
    for (const auto& cell : visibleFontCells(*list)) shown.insert(cell->cellSubtitleLabel()->text());
    EXPECT_LE(shown.size(), 16u);
    // Three whole columns of 4 fit into 390 pt (3 * 120 = 360), so the first 12 families must be
    // shown; only 30 pt of the fourth column are in view.
    for (std::size_t i = 0; i < 12; ++i) EXPECT_TRUE(shown.count(list->allSource()[i])) << list->allSource()[i];
    EXPECT_FALSE(shown.count(list->allSource().back()));
}

// The sample drawn by one cell, as pixels.
gfx::ImagePtr sampleOf(host::testing::Harness& h, FontCollectionView& list, long item) {
    auto cell = cellAt(list, item);
    return cell->cellTitleLabel()->snapshotImage(2);
}

// Both images must have the same size, as the size of a sets the loop and b is read at the same
// positions. Here they come from title labels of 120 by 20 pt each.
long differingPixels(const gfx::Image& a, const gfx::Image& b) {
    long n = 0;
    const auto size = a.pixelSize();
    for (int y = 0; y < int(size.height); ++y) {
        for (int x = 0; x < int(size.width); ++x) {
            if (a.pixelAt(x, y) != b.pixelAt(x, y)) ++n;
        }
    }
    return n;
}

TEST_F(FontListTest, MappedFamiliesDrawInTheirOwnFacesAndUnknownOnesFallBack) {
    auto& h = harness();
    // Two rows of 50 pt put the ten entries in 5 columns, 600 pt of the 1300, so cellAt finds each
    // without scrolling.
    auto list = ui::make<FontCollectionView>(gfx::Rect{0, 100, 1300, 120}, true);  // every entry on screen
    h.window()->addSubview(list);
    list->setShowSuit(vl::FontSuitEnglish);
    list->layoutIfNeeded();
    // English: "Helvetica" (0), "orange juice" (8), "Marker Felt" (9).
    auto helvetica = sampleOf(h, *list, 0);
    auto orange = sampleOf(h, *list, 8);
    auto marker = sampleOf(h, *list, 9);
    // The samples all show the same text, so a difference comes from the face; the margin of 200
    // pixels rules out a few stray ones.
    EXPECT_GT(differingPixels(*helvetica, *orange), 200);
    EXPECT_GT(differingPixels(*helvetica, *marker), 200);
    EXPECT_GT(differingPixels(*orange, *marker), 200);
    EXPECT_TRUE(gfx::Font::named("orange juice", 16));
    EXPECT_EQ(gfx::Font::named("orange juice", 16)->face().family, "Lobster Two");
    EXPECT_EQ(gfx::Font::named("Marker Felt", 16)->face().family, "Comic Neue");

    list->setShowSuit(vl::FontSuitChinese);
    list->layoutIfNeeded();
    struct Case {
        long item;
        const char* family;  // empty: no font, falls back
    };
    // Item 0 is not checked here. An empty family means that named must give no font and both
    // labels fall back.
    const Case cases[] = {{1, "IPAexMincho"}, {2, "IPAexMincho"}, {3, ""}, {4, "LXGW WenKai"}, {5, ""},
                          {6, ""}, {7, "AR PL UKai CN"}, {8, "AR PL UMing CN"}, {9, "LXGW WenKai"}};
    const gfx::Font labelDefault;
    for (const Case& c : cases) {
        const std::string& name = list->dataSource()[std::size_t(c.item)];
        SCOPED_TRACE(name);
        auto cell = cellAt(*list, c.item);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->cellSubtitleLabel()->text(), name);  // stored and shown unchanged
        auto font = gfx::Font::named(name, 16);
        if (*c.family) {
            ASSERT_TRUE(font);
            EXPECT_EQ(font->face().family, c.family);
            // The font keeps the name it was asked for, though its face has another family.
            EXPECT_EQ(cell->cellTitleLabel()->font().fontName(), name);
        } else {
            EXPECT_FALSE(font);
            EXPECT_EQ(cell->cellTitleLabel()->font(), labelDefault);
            EXPECT_EQ(cell->cellSubtitleLabel()->font(), labelDefault);
        }
    }
    // The three unmapped entries draw alike, in the labels' default font; a mapped one does not.
    EXPECT_EQ(differingPixels(*sampleOf(h, *list, 5), *sampleOf(h, *list, 6)), 0);
    // Guards the zero above: if the samples were blank, this pair would match too.
    EXPECT_GT(differingPixels(*sampleOf(h, *list, 5), *sampleOf(h, *list, 1)), 200);
}

}  // namespace
