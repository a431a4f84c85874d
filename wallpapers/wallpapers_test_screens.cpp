/*
 * Registers named builders that open the wallpaper hub or the colour editor directly, each inside
 * a navigation controller. A builder refuses an argument by answering null, then prepares the
 * picture table, permission prompts and photo library before it creates its screen.
 */
#include "wallpapers/wallpapers_test_screens.h"

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "platform/base/log.h"
#include "platform/photos/library.h"
#include "platform/services/permission_prompt.h"
#include "platform/services/test_screens.h"
#include "platform/ui/make.h"
#include "wallpapers/color_wallpaper_view_controller.h"
#include "wallpapers/wallpaper_manager_view_controller.h"

namespace vl {

namespace {

void prepareLibrary(const std::filesystem::path& folder) {
    installPictureTable();
    services::installPermissionPrompts();
    auto& library = photos::PhotoLibrary::shared();
    // A given folder is always opened; without one, a library that is already open is kept and not
    // scanned again.
    if (!folder.empty() || !library.isOpen()) {
        // A failed open is only logged, so the screen still appears.
        if (base::Status s = library.open(folder, {}, false); !s) base::log::warning(s.error());
        library.rescanNow();
    }
}

}  // namespace

void registerWallpapersTestScreens() {
    using services::testing::registerTestScreen;
    registerTestScreen("wallpapers", [](const std::string& argument, const std::filesystem::path& folder)
                                         -> std::shared_ptr<ui::ViewController> {
        if (!argument.empty()) return nullptr;
        prepareLibrary(folder);
        return ui::makeController<BaseNavigationController>(ui::makeController<WallpaperManagerViewController>());
    });
    for (const char* name : {"wallpaper-color", "wallpaper-gradient"}) {
        // Compared as a std::string, since == on two char pointers would compare addresses. The
        // lambda below copies the result and doesn't depend on the loop variable.
        const bool gradient = std::string(name) == "wallpaper-gradient";
        registerTestScreen(name, [gradient](const std::string& argument, const std::filesystem::path& folder)
                                     -> std::shared_ptr<ui::ViewController> {
            if (!argument.empty()) return nullptr;
            prepareLibrary(folder);
            auto editor = ui::makeController<ColorWallpaperViewController>();
            editor->setGradient(gradient);
            return ui::makeController<BaseNavigationController>(editor);
        });
    }
}

}  // namespace vl
