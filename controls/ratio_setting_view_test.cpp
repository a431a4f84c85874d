// The ratio strip: reading ratios from entry texts, item widths, centring of short lists, and real
// taps on its cells with and without the photo's own ratio.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "controls/ratio_setting_view.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using vl::RatioSettingView;

// The parser reads single precision and divides in double, so decimals such as 2.35 are expected
// as double(2.35f). Whole numbers like 16 and 9 are exact in float and need no such step.
TEST(RatioSettingView, ReadsRatiosFromEntryTexts) {
    struct Case {
        const char* text;
        bool bracketed;
        double ratio;
    } cases[] = {
        {"16:9", false, 16.0 / 9},     {"2.35:1", false, double(2.35f)},   {"0.618:1", false, double(0.618f)},
        {"1:2.35", false, 1 / double(2.35f)}, {" 3 : 2", false, 1.5},      {"A4(7:10)", true, 0.7},
        {"A4(10:7)", true, 10.0 / 7},  {"A4(7:10)", false, 0},             {"Auto", false, 0},
        {"Auto", true, 0},             {"4:3:2", false, 2},                {"x:1", false, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RatioSettingView::ratioFromText(c.text, c.bracketed), c.ratio) << c.text << " " << c.bracketed;
    // These two compare with plain decimals, so they do not lean on the float conversion used in
    // the table: 1 / 2.35 is about 0.4255.
    EXPECT_NEAR(RatioSettingView::ratioFromText("0.618:1", false), 0.618, 1e-6);
    EXPECT_NEAR(RatioSettingView::ratioFromText("1:2.35", false), 0.4255, 1e-4);
    // Infinity is passed on as it is; the tap handler is what filters it out.
    EXPECT_TRUE(std::isinf(RatioSettingView::ratioFromText("1:0", false)));
}

// Lays out the strip first, which sizes the collection view and sets its insets, and then the
// collection view, which places the items. The frames come back in list order.
std::vector<gfx::Rect> itemFrames(RatioSettingView& strip) {
    strip.layoutIfNeeded();
    strip.collectionView()->layoutIfNeeded();
    std::vector<gfx::Rect> out;
    for (long i = 0; i < long(strip.dataSource.size()); ++i)
        out.push_back(strip.collectionView()->layoutAttributesForItemAtIndexPath({0, i})->frame());
    return out;
}

TEST(RatioSettingView, WidthsAreMeasuredOncePerTextAndShortListsAreCentred) {
    auto strip = ui::make<RatioSettingView>(gfx::Rect{0, 0, 375, 35});
    strip->setupRatioArray({"1:1", "16:9", "1:1"}, 0, false);
    // Three entries but two different texts, so two measurements.
    EXPECT_EQ(strip->widthDict().size(), 2u);
    const double one = RatioSettingView::measureWidth("1:1");
    EXPECT_EQ(strip->widthDict().at("1:1"), one);
    EXPECT_GT(one, 40);
    auto frames = itemFrames(*strip);
    // The item size passes through float on its way to the layout, so the expected width does too.
    EXPECT_EQ(frames[0].width(), double(float(one)));
    EXPECT_EQ(frames[2].width(), frames[0].width());
    EXPECT_EQ(frames[1].height(), 35);
    // Slot 375 / 5 = 75; 3 x 75 < 375: 75 pt each side.
    EXPECT_EQ(strip->collectionView()->contentInset().left, 75);
    EXPECT_EQ(strip->collectionView()->contentInset().right, 75);
    EXPECT_EQ(frames[0].x(), 0);  // items sit at their measured widths from the inset

    // Eleven slots of 75 make 825, more than 375, so the side inset must drop to 15. Reusing the
    // same strip shows that the 75 of the short list does not linger.
    std::vector<std::string> eleven = {"Auto", "5:2", "16:9", "4:3", "1:1", "3:4", "9:16", "2:5", "1:4", "2.35:1", "A4(7:10)"};
    strip->setupRatioArray(eleven, 0, true);
    itemFrames(*strip);
    EXPECT_EQ(strip->collectionView()->contentInset().left, 15);
    EXPECT_GT(strip->collectionView()->contentSize().width, 375);

    // A list set directly is measured as its items are first sized.
    auto direct = ui::make<RatioSettingView>();
    direct->setFrame({0, 0, 390, 35});
    // Assigning the list bypasses setupRatioArray, so the cache can fill only through
    // sizeForItemAtIndexPath.
    direct->dataSource = {"Auto", "16:9", "10:7", "4:3", "1:1", "3:4", "7:10", "9:16"};
    direct->setSelectedIndex(3);
    frames = itemFrames(*direct);
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].width(), double(float(RatioSettingView::measureWidth(direct->dataSource[i]))));
    // Exactly the eight texts of this list: had the starting list been sized earlier, its "5:2",
    // "2:5" and "1:4" would be in the map as well.
    EXPECT_EQ(direct->widthDict().size(), 8u);
}

TEST(RatioSettingView, TheGridFormScrollsDownInWholeSlots) {
    struct Case {
        double width;
        double slot;
    } cases[] = {{390, 130}, {300, 100}, {100, 100}};  // 3.25 slots -> 3, 2.5 -> 3, 0.83 -> 1
    for (const Case& c : cases) {
        // The last argument reaches the constructor, since initView reads usedfor_ to choose the
        // scroll direction.
        auto grid = ui::make<RatioSettingView>(gfx::Rect{0, 0, c.width, 200}, true);
        EXPECT_TRUE(grid->usedfor());
        grid->layoutIfNeeded();
        EXPECT_EQ(grid->flowLayout()->scrollDirection(), ui::CollectionViewScrollDirection::Vertical);
        EXPECT_EQ(grid->flowLayout()->itemSize(), gfx::Size(c.slot, 45)) << c.width;
        // The slots already fill the width, so the grid has no side insets.
        EXPECT_EQ(grid->collectionView()->contentInset().left, 0);
    }
}

using Pick = std::tuple<std::int64_t, bool, double>;

// Puts a four-entry strip into a window and records each call of its block in picks. The entries
// cover a text without a colon, a plain ratio, a bracketed one and a second text without a ratio.
// The block captures this, so a fixture must not be copied or moved once built.
struct TapFixture {
    host::testing::Harness h{"phone-390"};
    std::shared_ptr<RatioSettingView> strip = ui::make<RatioSettingView>(gfx::Rect{0, 400, 390, 35});
    std::vector<Pick> picks;
    TapFixture(bool allowOriginal, std::int64_t selected) {
        h.window()->addSubview(strip);
        strip->setupRatioArray({"Auto", "16:9", "A4(7:10)", "Free"}, selected, allowOriginal);
        strip->ratioBlock = [this](std::int64_t i, bool fixed, double r) { picks.push_back({i, fixed, r}); };
        strip->layoutIfNeeded();
        strip->collectionView()->layoutIfNeeded();
    }
    void tap(long item) {
        auto cell = strip->collectionView()->cellForItemAtIndexPath({0, item});
        // A failed assertion leaves only tap(), so the calling test carries on after it.
        ASSERT_TRUE(cell) << item;
        h.tap(*cell);
        // Gives the animated scroll started by the tap time to run before the next cell is looked
        // up.
        h.advance(1);
    }
    bool marked(long item) {
        // A tap reloads the data, so the cells have to be laid out again before their mark is
        // read. An item without a cell counts as not marked.
        strip->collectionView()->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<vl::RatioCell>(strip->collectionView()->cellForItemAtIndexPath({0, item}));
        return cell && cell->cellSelected();
    }
};

// Entry 0 reports (0, false, -1) on both taps although it is chosen from the start, while another
// entry reports only when the choice changes.
TEST(RatioSettingView, TapsWithThePhotosOwnRatio) {
    TapFixture f(true, 0);
    EXPECT_TRUE(f.marked(0));
    f.tap(0);
    f.tap(0);
    EXPECT_EQ(f.picks, (std::vector<Pick>{{0, false, -1}, {0, false, -1}}));
    f.picks.clear();
    f.tap(1);
    f.tap(1);  // the chosen fixed ratio again: nothing
    EXPECT_EQ(f.picks, (std::vector<Pick>{{1, true, 16.0 / 9}}));
    EXPECT_TRUE(f.marked(1));
    EXPECT_FALSE(f.marked(0));
    f.picks.clear();
    f.tap(2);  // a named ratio is read from its brackets
    f.tap(3);  // no ratio: marked, passed with the flag off
    EXPECT_EQ(f.picks, (std::vector<Pick>{{2, true, 0.7}, {3, false, 0}}));
    EXPECT_EQ(f.strip->selectedIndex(), 3);
    EXPECT_TRUE(f.marked(3));
}

// Entry 0 has no special role here: "Auto" is parsed like the rest, finds no colon and reports
// ratio 0, not -1.
TEST(RatioSettingView, TapsWithoutThePhotosOwnRatio) {
    TapFixture f(false, 1);
    f.tap(1);  // the chosen entry: nothing at all
    EXPECT_TRUE(f.picks.empty());
    f.tap(0);
    f.tap(2);
    f.tap(3);
    EXPECT_EQ(f.picks, (std::vector<Pick>{{0, false, 0}, {2, true, 0.7}, {3, false, 0}}));
    EXPECT_EQ(f.strip->selectedIndex(), 3);
    EXPECT_TRUE(f.marked(3));
    EXPECT_FALSE(f.marked(1));
}

}  // namespace
