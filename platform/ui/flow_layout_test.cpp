// The flow layout's frames for known item sizes (from the delegate), vertical and horizontal, with
// spacings, section insets, headers, content insets and the line rules; rectangle queries; and the
// frames as drawn.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/collection_view.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/make.h"

namespace {

using gfx::Rect;
using gfx::Size;

// Sizes from a table; everything else from the layout's own settings.
struct SizedItems : ui::CollectionViewDataSource, ui::CollectionViewDelegateFlowLayout {
    std::vector<Size> sizes;
    long numberOfItemsInSection(ui::CollectionView&, long) override { return long(sizes.size()); }
    ui::CollectionViewCellPtr cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override {
        auto cell = cv.dequeueReusableCell("Cell", ip);
        // A colour per item, so that a snapshot shows where each one went.
        cell->setBackgroundColor(gfx::Color::p3(int(20 + 10 * ip.item), 0, 200));
        return cell;
    }
    std::optional<Size> sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&, const ui::IndexPath& ip) override {
        return sizes.at(std::size_t(ip.item));
    }
};

struct Fixture {
    std::shared_ptr<ui::CollectionViewFlowLayout> layout = std::make_shared<ui::CollectionViewFlowLayout>();
    std::shared_ptr<ui::CollectionView> cv;
    std::shared_ptr<SizedItems> items = std::make_shared<SizedItems>();

    explicit Fixture(Rect frame) {
        cv = ui::make<ui::CollectionView>(frame, layout);
        cv->registerClass<ui::CollectionViewCell>("Cell");
        cv->setDataSource(items);
        cv->setDelegate(items);
    }
    std::vector<Rect> frames() {
        cv->reloadData();
        cv->layoutIfNeeded();
        std::vector<Rect> out;
        for (long i = 0; i < long(items->sizes.size()); ++i) out.push_back(cv->layoutAttributesForItemAtIndexPath({0, i})->frame());
        return out;
    }
};

TEST(FlowLayout, VerticalLinesBreakJustifyAndCentre) {
    Fixture f({0, 0, 320, 600});
    f.layout->setSectionInset({10, 15, 10, 15});   // 290 pt across
    f.layout->setMinimumLineSpacing(10);
    f.layout->setMinimumInteritemSpacing(5);
    struct Case {
        const char* name;
        std::vector<Size> sizes;
        std::vector<Rect> expected;
        Size content;
    };
    const Case cases[] = {
        {"mixed sizes: full lines justified, items centred in their line, last line left-aligned",
         {{100, 50}, {100, 60}, {100, 50}, {60, 40}, {200, 40}, {80, 40}},
         {{15, 15, 100, 50}, {205, 10, 100, 60},     // gap (290 - 200) = 90; line 60 high
          {15, 80, 100, 50}, {245, 85, 60, 40},      // next line 10 below; gap 130
          {15, 140, 200, 40}, {220, 140, 80, 40}},   // last line: minimum spacing from the left
         {320, 190}},
        {"a lone item in a full line is centred; alone in the last line it is left",
         {{250, 30}, {250, 30}, {100, 30}},
         {{35, 10, 250, 30}, {35, 50, 250, 30}, {15, 90, 100, 30}},
         {320, 130}},
        {"a grid's last line keeps the columns",
         {{90, 90}, {90, 90}, {90, 90}, {90, 90}, {90, 90}, {90, 90}, {90, 90}, {90, 90}},
         {{15, 10, 90, 90}, {115, 10, 90, 90}, {215, 10, 90, 90},
          {15, 110, 90, 90}, {115, 110, 90, 90}, {215, 110, 90, 90},
          {15, 210, 90, 90}, {115, 210, 90, 90}},
         {320, 310}},
        {"an item wider than the line still gets a line of its own",
         {{400, 20}, {50, 20}},
         {{15, 10, 400, 20}, {15, 40, 50, 20}},
         {320, 70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.items->sizes = c.sizes;
        EXPECT_EQ(f.frames(), c.expected);
        EXPECT_EQ(f.cv->contentSize(), c.content);
    }
}

TEST(FlowLayout, HorizontalFillsColumnsTopToBottom) {
    Fixture f({0, 0, 320, 200});
    f.layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    f.layout->setSectionInset({10, 20, 10, 20});   // 180 pt down
    f.layout->setMinimumLineSpacing(10);
    f.layout->setMinimumInteritemSpacing(5);
    f.items->sizes.assign(5, {50, 80});
    EXPECT_EQ(f.frames(), (std::vector<Rect>{{20, 10, 50, 80}, {20, 110, 50, 80},
                                             {80, 10, 50, 80}, {80, 110, 50, 80},
                                             {140, 10, 50, 80}}));
    EXPECT_EQ(f.cv->contentSize(), (Size{20 + 50 * 3 + 10 * 2 + 20, 200}));
    // A strip of varying widths, one item per column: each centred down the column except the last.
    f.items->sizes = {{60, 100}, {30, 150}, {90, 100}};
    EXPECT_EQ(f.frames(), (std::vector<Rect>{{20, 50, 60, 100}, {90, 25, 30, 150}, {130, 10, 90, 100}}));
}

TEST(FlowLayout, HeadersFootersAndContentInsetsTakeTheirRoom) {
    Fixture f({0, 0, 320, 600});
    f.layout->setHeaderReferenceSize({0, 40});
    f.layout->setFooterReferenceSize({0, 20});
    f.layout->setSectionInset({5, 0, 5, 0});
    f.layout->setMinimumInteritemSpacing(0);
    f.layout->setMinimumLineSpacing(0);
    f.cv->setContentInset({0, 20, 0, 20});   // 280 pt across
    f.items->sizes.assign(3, {140, 50});
    EXPECT_EQ(f.frames(), (std::vector<Rect>{{0, 45, 140, 50}, {140, 45, 140, 50}, {0, 95, 140, 50}}));
    EXPECT_EQ(f.layout->layoutAttributesForSupplementaryViewOfKind(ui::kCollectionElementKindSectionHeader, {0, 0})->frame(),
              (Rect{0, 0, 280, 40}));
    EXPECT_EQ(f.layout->layoutAttributesForSupplementaryViewOfKind(ui::kCollectionElementKindSectionFooter, {0, 0})->frame(),
              (Rect{0, 150, 280, 20}));
    EXPECT_EQ(f.cv->contentSize(), (Size{280, 170}));
    // A rectangle query returns what overlaps it, edges that only touch excluded.
    auto in = f.layout->layoutAttributesForElementsInRect({0, 95, 280, 10});
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].indexPath, (ui::IndexPath{0, 2}));
    EXPECT_EQ(f.layout->layoutAttributesForElementsInRect({0, 0, 280, 1000}).size(), 5u);
    // No item at an index the section does not have.
    EXPECT_FALSE(f.layout->layoutAttributesForItemAtIndexPath({0, 3}));
    EXPECT_FALSE(f.layout->layoutAttributesForItemAtIndexPath({1, 0}));
}

TEST(FlowLayout, CellsAreDrawnInTheirFrames) {
    Fixture f({0, 0, 320, 200});
    f.cv->setBackgroundColor(gfx::Color::whiteColor());
    f.layout->setSectionInset({10, 15, 10, 15});
    f.layout->setMinimumInteritemSpacing(5);
    f.items->sizes = {{100, 50}, {100, 60}, {100, 50}};
    const auto frames = f.frames();
    auto img = f.cv->snapshotImage(1);
    ASSERT_TRUE(img);
    for (long i = 0; i < 2; ++i) {
        const Rect r = frames[std::size_t(i)];
        const gfx::RGBA8 p = img->pixelAt(int(r.midX()), int(r.midY()));
        EXPECT_EQ(p.r, 20 + 10 * i);
        EXPECT_EQ(p.b, 200);
    }
    // The justified gap between the first two items shows the background.
    EXPECT_EQ(img->pixelAt(160, 30).g, 255);
    // Above the shorter first item, inside its line: background too.
    EXPECT_EQ(img->pixelAt(60, 12).g, 255);
    EXPECT_LT(img->pixelAt(250, 12).g, 10);
}

}  // namespace
