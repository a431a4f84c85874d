// The Grid editor's export in one process, offscreen, for grid_vs_montage.sh:
//
//   vl_grid export LIBRARY INDEX_DIR LAYOUT COUNT
//       opens the Grid editor on phone-390 with the library's first COUNT photos by file name
//       (never the exports of earlier runs; each photo keeping its own ratio; default settings: resolution 3024, no spacing or paddings),
//       LAYOUT 1 for the vertical strip or 2 to 9 for a waterfall of that many columns, taps Next and
//       then Album, and prints, one "key value" a line:
//         seconds S        from the Album tap to the library's answer (prepare on the main thread,
//                          render on "renderQueue", the JPEG with metadata written and added)
//         size WxH         the output's pixels, as planned by the export
//         bitmap-bytes N   the output bitmap's bytes (4 a pixel)
//         budget N         the export's memory budget in bytes
//         asset FILE       the new asset's file
//       and its peak resident memory (getrusage) on stderr.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "controls/gradient_bg_button.h"
#include "grid/main_view_controller.h"
#include "panels/save_sheet_view.h"
#include "platform/base/dispatch.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/image.h"
#include "platform/host/harness.h"
#include "platform/photos/library.h"
#include "platform/ui/device_wiring.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s export LIBRARY INDEX_DIR LAYOUT COUNT\n", self);
    return 2;
}

int run(const fs::path& libraryDir, const fs::path& indexDir, long layout, std::size_t count) {
    const fs::path home = fs::temp_directory_path() / ("vl-gridbench-" + std::to_string(::getpid()));
    base::paths::setOverrideRoot(home);
    (void)base::UserDefaults::standard().set(photos::PhotoLibrary::kAuthorizationKey,
                                             base::Value(int(photos::AuthorizationStatus::Authorized)));
    auto& library = photos::PhotoLibrary::shared();
    if (base::Status s = library.open(libraryDir, indexDir, false); !s) {
        std::fprintf(stderr, "%s\n", s.error().c_str());
        return 1;
    }
    if (library.index()->assetCount() == 0) library.rescanNow();
    // The library's photos by file name, without the exports earlier runs added to it.
    photos::FetchOptions options;
    options.predicate.mediaType = photos::MediaType::Image;
    std::vector<std::pair<std::string, photos::Asset>> named;
    for (const photos::Asset& asset : library.fetchAssets(options).objects()) {
        const fs::path file = library.assetFilePath(asset);
        if (file.parent_path().filename() == "Vistaloom") continue;
        named.emplace_back(file.filename().string(), asset);
    }
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<photos::Asset> assets;
    for (std::size_t i = 0; i < named.size() && i < count; ++i) assets.push_back(named[i].second);
    if (assets.size() < count) {
        std::fprintf(stderr, "the library has %zu photos, not %zu\n", assets.size(), count);
        return 1;
    }
    const std::size_t before = library.fetchAssets().count();

    host::testing::Harness h("phone-390");
    auto editor = ui::makeController<vl::MainViewController>();
    auto nav = ui::makeController<vl::BaseNavigationController>(editor);
    h.window()->setRootViewController(nav);
    vl::WindowManager::sharedInstance().window = h.window();
    h.runUntilIdle();
    std::vector<vl::GridPhotoSource> photos(assets.begin(), assets.end());
    editor->appendPhotos(photos);
    h.session().settle();
    editor->gridTypePicked(vl::GridType(layout));
    h.session().settle();
    const vl::GridExportJob plan = editor->prepareExport();
    editor->saveAction(editor->nextButton.get());
    h.session().settle();
    if (!editor->saveSheetView) {
        std::fprintf(stderr, "no save sheet\n");
        return 1;
    }

    rusage atTap{};
    ::getrusage(RUSAGE_SELF, &atTap);
    const auto t0 = Clock::now();
    editor->saveSheetView->saveBlock(vl::SaveSheetSaveTypeAlbum);
    while (editor->finishedSaves < 1) {
        base::MainLoop::drain();
        h.session().settle();
        if (std::chrono::duration<double>(Clock::now() - t0).count() > 600) {
            std::fprintf(stderr, "the save never finished\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (editor->lastSaveStatus != vl::SaveSheetStatusSaved || library.fetchAssets().count() != before + 1) {
        std::fprintf(stderr, "the album save failed (status %ld)\n", editor->lastSaveStatus);
        return 1;
    }
    auto newest = library.fetchAssets(photos::FetchOptions::newestFirst(1));
    const fs::path file = library.assetFilePath(newest.firstObject().value());
    const std::uint64_t bytes = std::uint64_t(plan.scale.outWidth) * std::uint64_t(plan.scale.outHeight) * 4;
    const bool phone = true;
    const std::uint64_t budget = vl::gridExportBudget(phone, ui::Screen::main().scale(), false);
    std::printf("seconds %.4f\nsize %dx%d\nbitmap-bytes %llu\nbudget %llu\nasset %s\n", seconds, plan.scale.outWidth,
                plan.scale.outHeight, static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(budget),
                file.c_str());

    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    std::fprintf(stderr, "peak resident memory: %ld KiB (%ld KiB before the export); pixel blocks kept: %zu KiB\n",
                 u.ru_maxrss, atTap.ru_maxrss, gfx::PixelStoragePool::keptBytes() >> 10);
    nav.reset();
    editor.reset();
    h.runUntilIdle(5);
    library.close();
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "export") == 0) {
        const long layout = std::atol(argv[4]);
        const long count = std::atol(argv[5]);
        if (layout < 0 || layout > 9 || count < 1) return usage(argv[0]);
        host::testing::ensureGuiApplication();
        ui::installDeviceWiring();
        vl::installPictureTable();
        return run(argv[2], argv[3], layout, std::size_t(count));
    }
    return usage(argv[0]);
}
