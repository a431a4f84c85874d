/*
 * Registers a test screen that opens the photo editor on a chosen layout. The argument is parsed
 * first, then the picture library is prepared, and the editor is pushed onto a navigation stack;
 * once visible it reports its name and slot count.
 */
#include "wallpapers/photo_wallpaper_test_screens.h"

#include <string>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "platform/base/log.h"
#include "platform/photos/library.h"
#include "platform/services/permission_prompt.h"
#include "platform/services/test_screens.h"
#include "platform/ui/make.h"
#include "wallpapers/photo_wallpaper_view_controller.h"

namespace vl {

namespace {

void prepareLibrary(const std::filesystem::path& folder) {
    installPictureTable();
    services::installPermissionPrompts();
    auto& library = photos::PhotoLibrary::shared();
    // Without a folder, a library that is already open is left as it is. A failed open is only
    // logged, so the editor still appears.
    if (!folder.empty() || !library.isOpen()) {
        if (base::Status s = library.open(folder, {}, false); !s) base::log::warning(s.error());
        library.rescanNow();
    }
}

// The layout number of "0" to "11"; -1 for anything else.
int layoutNumber(const std::string& argument) {
    // Two characters at most keep n below 100, so the sum cannot overflow.
    if (argument.empty() || argument.size() > 2) return -1;
    int n = 0;
    for (char c : argument) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    // Gives each layout a single spelling: "7" passes and "07" does not.
    if (argument.size() == 2 && argument[0] == '0') return -1;
    return n <= int(kLastWallpaperType) ? n : -1;
}

class PhotoWallpaperTestScreen : public PhotoWallpaperViewController {
public:
    void viewDidAppear(bool animated) override {
        // The base class goes first, so the report describes the editor after its own appearance
        // work.
        PhotoWallpaperViewController::viewDidAppear(animated);
        services::testing::reportTestScreen("wallpaper:" + std::to_string(type),
                                            "slots " + std::to_string(nodeArray().size()));
    }
};

}  // namespace

void registerPhotoWallpaperTestScreens() {
    services::testing::registerTestScreen(
        "wallpaper", [](const std::string& argument, const std::filesystem::path& folder) -> std::shared_ptr<ui::ViewController> {
            const int type = layoutNumber(argument);
            // A bad argument returns before the library is touched.
            if (type < 0) return nullptr;
            prepareLibrary(folder);
            auto editor = ui::makeController<PhotoWallpaperTestScreen>();
            // Set before the push, so the editor knows its layout by the time it is shown.
            editor->type = type;
            auto home = ui::makeController<BaseViewController>();
            auto nav = ui::makeController<BaseNavigationController>(home);
            nav->pushViewController(editor, false);
            return nav;
        });
}

}  // namespace vl
