/*
 * Tests the strip alone, inside a simulated phone window, with a test playing the host that owns
 * the list. The tests hand it lists of generated pictures, then read the visible cells, the
 * callbacks and the scroll offset. Between them they cover item size and numbering, the split of
 * work in a deletion, and scrolling to the end.
 */
#include "picker/photo_selected_view.h"

#include <gtest/gtest.h>

#include "picker/photo_cell.h"
#include "picker/picker_test_support.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using vl::MediaItem;
using vl::PhotoCell;
using vl::PhotoSelectedView;
using vl::testing::solidPicture;

// Varies red by 20 per picture, so the items differ: three pictures have 0, 20 and 40. The value
// fits a byte up to the thirteenth picture (240), and the tests make ten at most.
std::vector<MediaItem> pictures(int n) {
    std::vector<MediaItem> items;
    for (int i = 0; i < n; ++i) items.push_back(MediaItem::ofImage(solidPicture(8, 8, {uint8_t(20 * i), 90, 200, 255})));
    return items;
}

// The numbers the visible cells show, in order ("" for a hidden number).
std::vector<std::string> numbers(PhotoSelectedView& strip) {
    // Without this pass visibleCells() would still reflect the state before the last reload.
    strip.collectionView()->layoutIfNeeded();
    std::vector<std::string> out;
    for (const auto& base : strip.collectionView()->visibleCells()) {
        auto cell = std::static_pointer_cast<PhotoCell>(base);
        cell->layoutIfNeeded();
        out.push_back(cell->indexLabel()->isHidden() ? "" : cell->indexLabel()->text());
    }
    return out;
}

// The strip is made without a frame, so its items start with no size. resetFrame makes it 64 high
// but leaves the items alone; the reload that follows turns them into the 64 by 64 checked below.
TEST(PreviewStrip, SizesItemsAtTheNextReloadAndNumbersSeveral) {
    host::testing::Harness h("phone-390");
    auto strip = ui::make<PhotoSelectedView>();
    h.window()->addSubview(strip);
    auto list = vl::PickedMediaList::make(pictures(3));
    strip->resetFrame({50, 600, 300, 64});
    strip->reloadWithDataSource(list, false, false);
    EXPECT_EQ(numbers(*strip), (std::vector<std::string>{"1", "2", "3"}));
    for (const auto& cell : strip->collectionView()->visibleCells()) {
        EXPECT_EQ(cell->frame().size, (gfx::Size{64, 64}));
        EXPECT_FALSE(std::static_pointer_cast<PhotoCell>(cell)->deleteButton()->isHidden());
    }
    // One item left: no number.
    list->setItems(pictures(1));
    // Same list object, new content: the count falls from 3 to 1, and the remaining label has to
    // be hidden, not left at "1".
    strip->reloadWithDataSource(list, false, false);
    EXPECT_EQ(numbers(*strip), (std::vector<std::string>{""}));
}

// Splits a deletion into its two halves: the strip names the item, then the test removes it as a
// host would and asks for a redraw.
TEST(PreviewStrip, DeletionReportsTheItemAndTheHostsListShowsAtResetFrame) {
    host::testing::Harness h("phone-390");
    auto strip = ui::make<PhotoSelectedView>(gfx::Rect{0, 600, 390, 64});
    h.window()->addSubview(strip);
    auto list = vl::PickedMediaList::make(pictures(3));
    // Copied before anything is deleted, to compare with the reported item and to remove it from
    // the list later.
    const MediaItem second = list->at(1);
    strip->reloadWithDataSource(list, false, false);
    std::vector<MediaItem> deleted, tapped;
    strip->deleteBlock = [&](const MediaItem& item) { deleted.push_back(item); };
    strip->selectedBlock = [&](const MediaItem& item) { tapped.push_back(item); };
    h.runUntilIdle();

    auto cells = strip->collectionView()->visibleCells();
    ASSERT_EQ(cells.size(), 3u);
    // Taps the middle cell, so a report with a wrong row would name another item.
    h.tap(*std::static_pointer_cast<PhotoCell>(cells[1])->deleteButton());
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0], second);
    EXPECT_EQ(numbers(*strip).size(), 3u);   // the strip never edits the list itself

    list->remove(second);   // the host edits the very list the strip holds
    // The frame stays the same; the call is made for the reload it includes, after which the old
    // third item is numbered "2".
    strip->resetFrame(strip->frame());
    EXPECT_EQ(numbers(*strip), (std::vector<std::string>{"1", "2"}));

    // Below the delete button, which covers the top-right of the cell.
    h.tap(host::testing::Harness::toScreen(*strip->collectionView()->visibleCells()[0], {12, 52}));
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_EQ(tapped[0], list->at(0));
}

// Asks for the end of an empty list first, which has to leave the offset at 0, then of one wider
// than the strip.
TEST(PreviewStrip, ScrollsToTheEndOnlyWhenThereIsSomething) {
    host::testing::Harness h("phone-390");
    auto strip = ui::make<PhotoSelectedView>(gfx::Rect{0, 600, 200, 64});
    h.window()->addSubview(strip);
    strip->reloadWithDataSource(vl::PickedMediaList::make(), false, true);
    h.advance(1);
    EXPECT_EQ(strip->collectionView()->contentOffset().x, 0);

    strip->reloadWithDataSource(vl::PickedMediaList::make(pictures(10)), false, true);
    // Stops shortly after the scroll begins. A jump without animation would already be at its
    // final offset here, and the comparison below would fail.
    h.advance(0.05);
    const double early = strip->collectionView()->contentOffset().x;
    h.advance(1);
    const double settled = strip->collectionView()->contentOffset().x;
    EXPECT_LT(early, settled);              // animated
    // Ten items of 64 take 640 pt in a strip of 200, so the last one is fully in view from offset
    // 440; half a point is allowed for rounding.
    EXPECT_GE(settled, 640 - 200 - 0.5);   // the tenth item in view
}

}  // namespace
