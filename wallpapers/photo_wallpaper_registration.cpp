/*
 * Installs two factories that turn a layout number into a thumbnail paper or a photo editor. A
 * thumbnail comes with a function that lays it out, because the paper is made with an empty
 * rectangle and needs its frame first.
 */
#include "wallpapers/photo_wallpaper_registration.h"

#include "platform/ui/make.h"
#include "wallpapers/bubble_paper_view.h"
#include "wallpapers/collage_paper_view.h"
#include "wallpapers/fuse_paper_view.h"
#include "wallpapers/photo_wallpaper_view_controller.h"
#include "wallpapers/wallpaper_manager_view_controller.h"
#include "wallpapers/wallpaper_thumb_view.h"

namespace vl {

void registerPhotoWallpapers() {
    WallpaperThumbView::paperFactory() = [](long type) -> WallpaperThumbView::PaperThumbnail {
        if (type == 5) {
            // The unchecked cast holds because the function is returned together with the very
            // paper it expects.
            return {ui::make<FusePaperView>(gfx::Rect{}, true),
                    [](ui::View& paper) { static_cast<FusePaperView&>(paper).setupViews(); }};
        }
        if (type == 11) {
            return {ui::make<BubblePaperView>(gfx::Rect{}, true),
                    [](ui::View& paper) { static_cast<BubblePaperView&>(paper).setupViews(); }};
        }
        // Layout 5 lies inside this range, so its own test has to come earlier.
        if (type >= 2 && type <= 10) {
            return {ui::make<CollagePaperView>(gfx::Rect{}, type, true),
                    [](ui::View& paper) { static_cast<CollagePaperView&>(paper).setupViews(); }};
        }
        return {};
    };
    WallpaperManagerViewController::photoEditorFactory() = [](long type) -> std::shared_ptr<ui::ViewController> {
        if (type < 0 || type > kLastWallpaperType) return nullptr;
        auto editor = ui::makeController<PhotoWallpaperViewController>();
        editor->type = type;
        return editor;
    };
}

}  // namespace vl
