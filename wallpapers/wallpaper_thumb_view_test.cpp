// The hub's photo tiles: thumbnail papers of layouts 2 to 11, each of its own class and type.
#include <gtest/gtest.h>

#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "wallpapers/bubble_paper_view.h"
#include "wallpapers/collage_paper_view.h"
#include "wallpapers/fuse_paper_view.h"
#include "wallpapers/paper_test_support.h"
#include "wallpapers/wallpaper_thumb_view.h"

namespace {

// Checks the factory's choice of class for each type that has a paper; types 0 and 1 never ask for
// one, so the loop starts at 2.
TEST(WallpaperTiles, PhotoTilesShowThumbnailPapersOfTheirLayout) {
    host::testing::Harness h("phone-390");
    for (long type = 2; type <= 11; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        auto tile = ui::make<vl::WallpaperThumbView>(gfx::Rect{0, 0, 120, 300}, type);
        ASSERT_TRUE(tile->paperView());
        // Types 5 and 11 have classes of their own; the other eight share CollagePaperView. A
        // wrong class makes the cast null, and the assertion stops before it is used.
        if (type == 5) {
            auto fuse = std::dynamic_pointer_cast<vl::FusePaperView>(tile->paperView());
            ASSERT_TRUE(fuse);
            EXPECT_TRUE(fuse->thumb());
        } else if (type == 11) {
            auto bubbles = std::dynamic_pointer_cast<vl::BubblePaperView>(tile->paperView());
            ASSERT_TRUE(bubbles);
            EXPECT_TRUE(bubbles->thumb());
        } else {
            auto collage = std::dynamic_pointer_cast<vl::CollagePaperView>(tile->paperView());
            ASSERT_TRUE(collage);
            // The class alone can't tell the eight collage layouts apart, so the paper's own type
            // is compared too.
            EXPECT_EQ(collage->type(), type);
            EXPECT_TRUE(collage->thumb());
        }
    }
}

}  // namespace
