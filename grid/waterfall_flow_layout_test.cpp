/*
 * Checks the layout's arithmetic without a collection view. A host with settable answers supplies
 * sizes and settings, a helper runs one preparation and returns the frames, and the tests compare
 * these and the content sizes with numbers worked out by hand. The cases cover both ways of
 * filling a waterfall, the width cap, single lines in both directions, cached queries and an empty
 * layout.
 */
#include "grid/waterfall_flow_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Answers each of the layout's questions from plain fields, so a test changes a field and prepares
// again. One spacing serves both rows and columns.
class Host : public vl::WaterFallFlowLayoutDelegate {
public:
    std::vector<gfx::Size> sizes;
    long columns = 1;
    double spacing = 0;
    gfx::EdgeInsets insets;
    long direction = 0;
    gfx::Size sizeForItemAtIndex(vl::WaterFallFlowLayout&, long index) override {
        // An index past the list gives an empty size, so a test that clears the sizes would notice
        // a second request by the changed frame.
        return index < long(sizes.size()) ? sizes[std::size_t(index)] : gfx::Size{};
    }
    std::optional<long> columnCountInWaterFallLayout(vl::WaterFallFlowLayout&) override { return columns; }
    std::optional<double> columnSpacingInWaterFallLayout(vl::WaterFallFlowLayout&) override { return spacing; }
    std::optional<double> rowSpacingInWaterFallLayout(vl::WaterFallFlowLayout&) override { return spacing; }
    std::optional<gfx::EdgeInsets> edgeInsetdInWaterFallLayout(vl::WaterFallFlowLayout&) override { return insets; }
    std::optional<long> scrollDirectionInWaterFallLayout(vl::WaterFallFlowLayout&) override { return direction; }
};

// The layout holds the host weakly, so the caller must keep it alive as long as the layout is
// asked anything. Frames come back in item order.
std::vector<gfx::Rect> prepare(vl::WaterFallFlowLayout& layout, const std::shared_ptr<Host>& host) {
    layout.setDelegate(host);
    layout.itemCountOverride = long(host->sizes.size());
    layout.prepareLayout();
    std::vector<gfx::Rect> frames;
    for (const auto& a : layout.attrsArray) frames.push_back(a.frame());
    return frames;
}

// The common width of 100 makes columns start at 0, 110 and 220 with a spacing of 10.
std::vector<gfx::Size> columnItems(std::vector<double> heights) {
    std::vector<gfx::Size> out;
    for (double h : heights) out.push_back({100, h});
    return out;
}

TEST(WaterFallFlowLayout, PlacesWaterfallItemsInTurnOrInTheShortestColumn) {
    struct Case {
        const char* name;
        bool sorted;
        std::vector<double> heights;
        std::vector<gfx::Rect> frames;
        double contentHeight;
    };
    // The fourth item tells the cases apart. In turn it goes to column 3 mod 3 = 0; by height, 50,
    // 80, 60 also picks column 0, while 80, 50, 50 picks column 1. Each time it starts at 50 + 10
    // = 60 and ends at 100.
    const Case cases[] = {
        {"in turn", true, {50, 80, 60, 40}, {{0, 0, 100, 50}, {110, 0, 100, 80}, {220, 0, 100, 60}, {0, 60, 100, 40}}, 100},
        {"shortest, lowest first", false, {50, 80, 60, 40}, {{0, 0, 100, 50}, {110, 0, 100, 80}, {220, 0, 100, 60}, {0, 60, 100, 40}}, 100},
        {"shortest, tie to the lower index", false, {80, 50, 50, 40}, {{0, 0, 100, 80}, {110, 0, 100, 50}, {220, 0, 100, 50}, {110, 60, 100, 40}}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = std::make_shared<Host>();
        host->sizes = columnItems(c.heights);
        host->columns = 3;
        host->spacing = 10;
        vl::WaterFallFlowLayout layout;
        layout.sorted = c.sorted;
        // Wide enough to keep the cap out of play: three columns and two gaps make 320.
        layout.screenWidth = 1000;
        EXPECT_EQ(prepare(layout, host), c.frames);
        EXPECT_DOUBLE_EQ(layout.contentHeight, c.contentHeight);
        EXPECT_DOUBLE_EQ(layout.contentWidth, 320);
    }
}

TEST(WaterFallFlowLayout, WaterfallWidthStopsAtTheScreenWidth) {
    auto host = std::make_shared<Host>();
    host->sizes = columnItems({50, 50, 50});
    host->columns = 3;
    host->spacing = 10;
    host->insets = {0, 0, 0, 15};
    vl::WaterFallFlowLayout layout;
    layout.sorted = true;
    // The columns end at 100, 210 and 320, so the second one already reaches the cap. The right
    // inset of 15 is added after capping.
    layout.screenWidth = 200;
    prepare(layout, host);
    EXPECT_DOUBLE_EQ(layout.collectionViewContentSize().width, 200 + 15);
}

TEST(WaterFallFlowLayout, SingleLinesFollowTheInsetsAndSpacing) {
    auto host = std::make_shared<Host>();
    host->sizes = {{100, 40}, {100, 60}};
    host->spacing = 10;
    // The order is top, left, bottom, right. The second cell starts at 5 + 40 + 10 = 55 and ends
    // at 115, and the bottom inset makes 120.
    host->insets = {5, 7, 5, 7};
    vl::WaterFallFlowLayout vertical;
    EXPECT_EQ(prepare(vertical, host), (std::vector<gfx::Rect>{{7, 5, 100, 40}, {7, 55, 100, 60}}));
    EXPECT_EQ(vertical.collectionViewContentSize(), (gfx::Size{114, 120}));

    host->direction = 1;
    host->sizes = {{40, 100}, {60, 80}};
    vl::WaterFallFlowLayout horizontal;
    EXPECT_EQ(prepare(horizontal, host), (std::vector<gfx::Rect>{{7, 5, 40, 100}, {57, 5, 60, 80}}));
    // The content height follows the last item.
    EXPECT_EQ(horizontal.collectionViewContentSize(), (gfx::Size{117 + 7, 85 + 5}));
}

TEST(WaterFallFlowLayout, AnswersRectanglesFromTheCache) {
    auto host = std::make_shared<Host>();
    host->sizes = columnItems({50, 80, 60});
    // Spacing stays 0, so item 2 returns to column 0 directly under item 0, at y 50. The lowest
    // edge is 110, well above the rectangle starting at 500.
    host->columns = 2;
    vl::WaterFallFlowLayout layout;
    layout.sorted = true;
    layout.screenWidth = 400;
    prepare(layout, host);
    host->sizes.clear();   // queries must not ask again
    EXPECT_EQ(layout.layoutAttributesForElementsInRect({0, 0, 400, 400}).size(), 3u);
    EXPECT_TRUE(layout.layoutAttributesForElementsInRect({0, 500, 400, 100}).empty());
    EXPECT_EQ(layout.layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(2, 0))->frame(), (gfx::Rect{0, 50, 100, 60}));
}

TEST(WaterFallFlowLayout, NoItemsGiveTheInsetsAlone) {
    auto host = std::make_shared<Host>();
    // Four different values, so that a mixed-up side would show: the width is the right inset, the
    // height the bottom one.
    host->insets = {1, 2, 3, 4};
    vl::WaterFallFlowLayout layout;
    EXPECT_TRUE(prepare(layout, host).empty());
    EXPECT_EQ(layout.collectionViewContentSize(), (gfx::Size{4, 3}));
}

}  // namespace
