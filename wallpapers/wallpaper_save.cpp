/*
 * Carries a wallpaper save from the sheet's appearance to its result. The editor shows the sheet,
 * has the picture rendered off the main thread and stored, then passes the outcome to the sheet,
 * which may have been closed by then.
 */
#include "wallpapers/wallpaper_save.h"

#include "platform/base/dispatch.h"
#include "platform/ui/make.h"
#include "platform/ui/view.h"
#include "toolkit/save_function.h"
#include "wallpapers/wallpaper_sheet_view.h"

namespace vl {

void showWallpaperSheet(ui::View& host, std::shared_ptr<WallpaperSheetView>& sheet, std::function<void()> dropSheet) {
    // An existing sheet keeps its first closeBlock, and dropSheet is then unused.
    if (!sheet) {
        sheet = ui::make<WallpaperSheetView>(gfx::Rect{});
        sheet->closeBlock = std::move(dropSheet);
    }
    if (sheet->superview() != &host) host.addSubview(sheet);
    host.bringSubviewToFront(sheet);
    // Frame and layout come before show(), which computes the slide's target from the bounds.
    sheet->setFrame(host.bounds());
    sheet->setupViews();
    sheet->show();
}

void renderAndSaveWallpaper(std::function<gfx::ImagePtr()> render, std::function<void(gfx::ImagePtr image)> completion) {
    base::DispatchQueue::global().async([render = std::move(render), completion = std::move(completion)] {
        gfx::ImagePtr image = render ? render() : nullptr;
        if (!image) {
            base::DispatchQueue::main().async([completion] {
                if (completion) completion(nullptr);
            });
            return;
        }
        // The callback holds the image, so the picture handed to completion lives until the
        // library answers.
        PublicFunction::saveWithImage(image, [image, completion](bool success) {
            if (completion) completion(success ? image : nullptr);
        });
    });
}

void finishWallpaperSave(const std::shared_ptr<WallpaperSheetView>& sheet, const gfx::ImagePtr& image) {
    if (!sheet) return;
    if (image) sheet->updateWithImage(image);
    else sheet->saveFailed();
}

}  // namespace vl
