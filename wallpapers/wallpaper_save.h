#pragma once
// The save of both wallpaper editors: the save sheet over the editor, the picture rendered on a
// global queue and added to the photo library as a new asset, and the outcome handed back on the
// main queue (the picture, or nullptr when rendering or saving failed; the library save shows its
// own toast then).
//
//   showWallpaperSheet(*view(), sheet_, [weak] { if (auto s = weak.lock()) s->sheet_ = nullptr; });
//   renderAndSaveWallpaper([state] { return render(state); }, [weak](gfx::ImagePtr image) {
//       if (auto s = weak.lock()) { finishWallpaperSave(s->sheet_, image); s->button->setEnabled(true); }
//   });

#include <functional>
#include <memory>

#include "platform/gfx/image.h"

namespace ui {
class View;
}

namespace vl {

class WallpaperSheetView;

// Puts the sheet over `host` with its bounds as frame and shows it, making one when `sheet` is
// empty (an existing one is only laid out again). `dropSheet` runs once the sheet has closed.
void showWallpaperSheet(ui::View& host, std::shared_ptr<WallpaperSheetView>& sheet, std::function<void()> dropSheet);

// Runs `render` on a global queue and saves its picture to the photo library; `completion` runs on
// the main queue with the picture once the library stored it, with nullptr otherwise.
void renderAndSaveWallpaper(std::function<gfx::ImagePtr()> render, std::function<void(gfx::ImagePtr image)> completion);

// The sheet's answer to a save: the result with the picture, or its own closing after a failure.
// Nothing without a sheet (the user closed it meanwhile).
void finishWallpaperSave(const std::shared_ptr<WallpaperSheetView>& sheet, const gfx::ImagePtr& image);

}  // namespace vl
