// The template editor in one process, offscreen, for editor_vs_nine_grid.sh:
//
//   vl_editor run LIBRARY INDEX_DIR
//       opens the editor for the nine grid (lab type 28) on phone-390, picks the library's nine
//       newest photos one after another in the photo popup (each pick fills the grid live), closes
//       the popup, taps Next and then Album, and prints, one "key value" a line:
//         seconds S          from the first pick to the new asset's file on disk
//         picks S            of which the nine picks with their live fills
//         album-tapped S     and the popup's close, Next and the sheet, up to the Album tap
//         saved-reported S   until the library's answer reached the save sheet
//         asset FILE       that file
//       and its peak resident memory (getrusage) on stderr. With VL_TRACE_THUMBS set, every picture
//       request of the editor is printed on stderr ("thumb SECONDS FILE WxH sync|async"). The editor's clock is the harness's:
//       animations end when the run lets them, so the time is the work, not the animations.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "controls/gradient_bg_button.h"
#include "editor/laboratory_view_controller.h"
#include "panels/save_sheet_view.h"
#include "picker/picked_media.h"
#include "platform/base/dispatch.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/host/harness.h"
#include "platform/photos/library.h"
#include "platform/ui/device_wiring.h"
#include "platform/ui/window.h"
#include "templates/collage-a/nine_grid_view.h"
#include "toolkit/image_manager.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s run LIBRARY INDEX_DIR\n", self);
    return 2;
}

int run(const fs::path& libraryDir, const fs::path& indexDir) {
    const fs::path home = fs::temp_directory_path() / ("vl-editorbench-" + std::to_string(::getpid()));
    base::paths::setOverrideRoot(home);
    (void)base::UserDefaults::standard().set(photos::PhotoLibrary::kAuthorizationKey,
                                             base::Value(int(photos::AuthorizationStatus::Authorized)));
    auto& library = photos::PhotoLibrary::shared();
    if (base::Status s = library.open(libraryDir, indexDir, false); !s) {
        std::fprintf(stderr, "%s\n", s.error().c_str());
        return 1;
    }
    if (library.index()->assetCount() == 0) library.rescanNow();
    photos::FetchOptions options = photos::FetchOptions::newestFirst(9);
    options.predicate.mediaType = photos::MediaType::Image;
    const auto assets = library.fetchAssets(options).objects();
    if (assets.size() < 9) {
        std::fprintf(stderr, "the library has %zu photos, not 9\n", assets.size());
        return 1;
    }
    const std::size_t before = library.fetchAssets().count();

    vl::NineGridView::registerLabs();
    host::testing::Harness h("phone-390");
    auto homeScreen = ui::makeController<vl::BaseViewController>();
    auto nav = ui::makeController<vl::BaseNavigationController>(homeScreen);
    h.window()->setRootViewController(nav);
    vl::WindowManager::sharedInstance().window = h.window();
    h.runUntilIdle();
    auto editor = ui::makeController<vl::LaboratoryViewController>();
    editor->setLabType(28);
    nav->pushViewController(editor, false);
    h.runUntilIdle();
    if (!editor->photoContainerView) {
        std::fprintf(stderr, "the photo popup did not open\n");
        return 1;
    }

    const auto t0 = Clock::now();
    if (std::getenv("VL_TRACE_THUMBS"))
        vl::ImageManager::sharedInstance().setThumbRequestObserver([t0](const photos::Asset& a, gfx::Size size, bool sync) {
            std::fprintf(stderr, "thumb %.4f %s %.0fx%.0f %s\n", std::chrono::duration<double>(Clock::now() - t0).count(),
                         a.filename.c_str(), size.width, size.height, sync ? "sync" : "async");
        });
    std::vector<vl::MediaItem> picked;
    for (const auto& asset : assets) {
        picked.push_back(vl::MediaItem::ofAsset(asset));
        editor->didPickPhotos(vl::PickedMediaList::make(picked));
        h.session().settle();
    }
    const double picks = std::chrono::duration<double>(Clock::now() - t0).count();
    editor->closePhotoPopup();
    h.advance(0.5);
    h.session().settle();
    editor->saveAction(editor->nextButton().get());
    h.session().settle();
    if (!editor->saveSheetView()) {
        std::fprintf(stderr, "no save sheet\n");
        return 1;
    }
    const double tapped = std::chrono::duration<double>(Clock::now() - t0).count();
    editor->saveSheetView()->saveBlock(vl::SaveSheetSaveTypeAlbum);
    // The asset's file: the first new picture file under the library folder.
    auto picturesNow = [&] {
        std::set<fs::path> files;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(libraryDir, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec) && it->path().extension() == ".jpg") files.insert(it->path());
        return files;
    };
    const std::set<fs::path> existing = picturesNow();
    auto fileOnDisk = [&] {
        for (const fs::path& f : picturesNow()) {
            std::error_code ec;
            if (!existing.count(f) && fs::file_size(f, ec) > 0 && !ec) return true;
        }
        return false;
    };
    double onDisk = -1;
    while (editor->finishedSaves < 1) {
        base::MainLoop::drain();
        h.session().settle();
        if (onDisk < 0 && fileOnDisk()) onDisk = std::chrono::duration<double>(Clock::now() - t0).count();
        if (std::chrono::duration<double>(Clock::now() - t0).count() > 300) {
            std::fprintf(stderr, "the save never finished\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double reported = std::chrono::duration<double>(Clock::now() - t0).count();
    const double seconds = onDisk >= 0 ? onDisk : reported;
    if (editor->lastSaveStatus != vl::SaveSheetStatusSaved || library.fetchAssets().count() != before + 1) {
        std::fprintf(stderr, "the album save failed (status %ld)\n", editor->lastSaveStatus);
        return 1;
    }
    auto newest = library.fetchAssets(photos::FetchOptions::newestFirst(1));
    const fs::path file = library.assetFilePath(newest.firstObject().value());
    std::printf("seconds %.4f\npicks %.4f\nalbum-tapped %.4f\nsaved-reported %.4f\nasset %s\n", seconds, picks,
                tapped, reported, file.c_str());

    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    std::fprintf(stderr, "peak resident memory: %ld KiB\n", u.ru_maxrss);
    nav.reset();
    h.runUntilIdle(5);
    library.close();
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "run") == 0) {
        host::testing::ensureGuiApplication();
        ui::installDeviceWiring();
        vl::installPictureTable();
        return run(argv[2], argv[3]);
    }
    return usage(argv[0]);
}
