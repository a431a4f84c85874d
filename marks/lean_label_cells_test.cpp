// The diagonal text watermark fills its grid with the shared LabelCell.
#include <gtest/gtest.h>

#include "controls/label_cell.h"
#include "marks/watermark_styles.h"
#include "toolkit/watermark_registry.h"

namespace {

TEST(LeanWatermark, TilesTheTitleInSharedLabelCells) {
    vl::registerWatermarkStyles();
    auto view = std::dynamic_pointer_cast<vl::LeanWatermarkView>(
        vl::WatermarkStyleRegistry::shared().makeStyleView(vl::WatermarkTypeLean, {0, 0, 300, 300}));
    ASSERT_TRUE(view);
    view->watermarkString = "Vistaloom";
    view->thumb = false;
    view->setupWithTintColor(gfx::Color::displayP3(1, 1, 1));
    view->setupViews();
    view->layoutIfNeeded();
    view->collectionView->layoutIfNeeded();
    const auto cells = view->collectionView->visibleCells();
    ASSERT_FALSE(cells.empty());
    for (const auto& cell : cells) {
        auto labelCell = std::dynamic_pointer_cast<vl::LabelCell>(cell);
        ASSERT_TRUE(labelCell);
        EXPECT_EQ(labelCell->cellLabel()->text(), "Vistaloom");
        EXPECT_EQ(labelCell->cellLabel()->frame().size, labelCell->bounds().size);
        EXPECT_EQ(labelCell->cellLabel()->textAlignment(), gfx::TextAlignment::Center);
    }
}

}  // namespace
