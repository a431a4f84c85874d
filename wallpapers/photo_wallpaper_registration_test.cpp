// The hub's photo papers and editor, as registered at start-up: thumbnail papers of layouts 2 to
// 11 in the tiles (a picture of the hub's collage tiles is written), and the editor of each type.
#include <gtest/gtest.h>

#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "wallpapers/bubble_paper_view.h"
#include "wallpapers/collage_paper_view.h"
#include "wallpapers/fuse_paper_view.h"
#include "wallpapers/paper_test_support.h"
#include "wallpapers/photo_wallpaper_registration.h"
#include "wallpapers/photo_wallpaper_view_controller.h"
#include "wallpapers/wallpaper_manager_view_controller.h"
#include "wallpapers/wallpaper_thumb_view.h"

namespace {

// Registers the factories, then goes through them as a tile does and by direct calls, checking the
// concrete class behind each layout number.
TEST(PhotoWallpaperRegistration, TilesShowPapersAndOpenTheEditor) {
    host::testing::Harness h("phone-390");
    // Has to come before the first tile, which is expected to hold its paper as soon as it is
    // made.
    vl::registerPhotoWallpapers();
    for (long type = 2; type <= 11; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        auto tile = ui::make<vl::WallpaperThumbView>(gfx::Rect{0, 0, 120, 300}, type);
        ASSERT_TRUE(tile->paperView());
        // Layout 5 sits in the middle of the collage range; the cast fails here if the factory's
        // range test ever catches it first.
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
            // The collage class serves several layouts, so the class alone proves little and the
            // number it was given is compared too.
            EXPECT_EQ(collage->type(), type);
            EXPECT_TRUE(collage->thumb());
        }
        auto editor = std::dynamic_pointer_cast<vl::PhotoWallpaperViewController>(
            vl::WallpaperManagerViewController::photoEditorFactory()(type));
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->type, type);
    }
    // Just past the last layout, 11, the editor factory must return null.
    EXPECT_FALSE(vl::WallpaperManagerViewController::photoEditorFactory()(12));
    // Layout 1 is the other edge: it has an editor but no thumbnail paper.
    EXPECT_FALSE(vl::WallpaperThumbView::paperFactory()(1).view);
    // The factories are shared by the whole process; emptying them keeps this registration from
    // leaking into later tests.
    vl::WallpaperThumbView::paperFactory() = {};
    vl::WallpaperManagerViewController::photoEditorFactory() = {};
}

}  // namespace
