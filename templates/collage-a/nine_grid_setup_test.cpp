// The nine grid's editor record: registered with the templates, one instance per type, sized by the
// same rule as canvasSizeForWidth.
#include <gtest/gtest.h>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "templates/collage-a/nine_grid_view.h"

namespace {

TEST(NineGridSetup, EachTypeHasItsOwnGridSizedByTheSharedRule) {
    vl::NineGridView::registerLabs();
    vl::LabInstances instances;
    vl::LabSetupContext c;
    c.minWidth = 390;
    c.maxContainerHeight = 500;
    c.viewWidth = 390;
    c.labType = 28;
    auto grid28 = std::dynamic_pointer_cast<vl::NineGridView>(instances.prepare(c));
    c.labType = 23;
    auto grid23 = std::dynamic_pointer_cast<vl::NineGridView>(instances.prepare(c));
    ASSERT_TRUE(grid28 && grid23);
    EXPECT_EQ(grid28->nodeArray.size(), 9u);
    EXPECT_EQ(grid23->nodeArray.size(), 4u);   // re-targeted to 23: not 28's cells
    grid28->setItemRatio(0.75);
    c.labType = 28;
    EXPECT_EQ(instances.prepare(c), grid28);
    const gfx::Size size = grid28->frame().size;
    EXPECT_EQ(size, grid28->canvasSizeForWidth(390, 500));
    // 388 / 3 / 0.75 x 3 + 2 = 519.3 > 500: capped to 500 high.
    EXPECT_DOUBLE_EQ(size.height, 500);
    EXPECT_DOUBLE_EQ(size.width, 3 * 0.75 * (500 - 2.0) / 3 + 2);
}

}  // namespace
