// The full-screen photo picker in one process, offscreen, in real time, for picker_vs_vips.sh:
//
//   vl_pickerbench run LIBRARY INDEX_DIR [SCROLL_ASSETS]
//       presents the Grid editor's picker (four columns of 97.5 pt on phone-390 at scale 3,
//       thumbnails asked at 195 x 195 px) and prints, one "key value" a line:
//         first-screen SECONDS   presenting to the first frame in which every visible cell shows
//                                its final thumbnail (permission, album job, first batch, cells,
//                                render)
//         visible N              the cells of that frame
//         frames N / p99-ms / max-ms / over-one N / over-two N
//                                scrolling at 1,000 pt/s through the first SCROLL_ASSETS assets
//                                (1,300 by default), one frame per 1/60 s: the main thread's time
//                                for the scroll step, the layout and the screen render (1170 x 2532)
//         catch-up SECONDS / catch-up-cells N
//                                after the scroll stops, until every visible cell has its thumbnail
//         mean-step-ms / mean-render-ms
//                                the frames' time split: scroll step and layout, then the render
//         mean-frame-cpu-ms      the main thread's processor time per frame (what the frames cost
//                                apart from waiting for a core on a busy machine)
//         mean-process-cpu-ms    the whole process's processor time per frame: the main thread,
//                                the threads drawing bands of the screen, and the thumbnail and
//                                batch loaders working meanwhile
//         backdrop-captures-per-frame
//                                the blurred materials' backdrops drawn again per frame (those
//                                kept from the frame before are not counted)
//         rss-growth-kib N       peak resident memory growth from before the scroll to its end
//   With VL_PICKERBENCH_BANDS=N in the environment, the screen is drawn in N bands (1: in one piece)
//   instead of as many as the machine's cores suggest.
//   vl_pickerbench first-files LIBRARY INDEX_DIR COUNT
//       the files of the newest COUNT photos, one a line (the peer's input)
//   vl_pickerbench frames LIBRARY INDEX_DIR OUT_DIR
//       scrolls the same way and writes the screen, once every visible thumbnail has come, at a
//       few points of the way (frame-NN.png): what the frames look like, to compare builds by
//       their pixels

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "picker/photo_cell.h"
#include "picker/photo_list_view.h"
#include "picker/photo_picker_view_controller.h"
#include "platform/base/dispatch.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/host/harness.h"
#include "platform/photos/library.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/device_wiring.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The calling thread's processor time, in milliseconds.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// The whole process's processor time, in milliseconds.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

long maxRssKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s run LIBRARY INDEX_DIR [SCROLL_ASSETS]\n"
                 "       %s first-files LIBRARY INDEX_DIR COUNT\n"
                 "       %s frames LIBRARY INDEX_DIR OUT_DIR\n",
                 self, self, self);
    return 2;
}

bool openLibrary(const fs::path& library, const fs::path& index) {
    auto& photos = photos::PhotoLibrary::shared();
    if (base::Status s = photos.open(library, index, false); !s) {
        std::fprintf(stderr, "%s\n", s.error().c_str());
        return false;
    }
    if (photos.index()->assetCount() == 0) photos.rescanNow();
    return true;
}

int firstFiles(const fs::path& library, const fs::path& index, int count) {
    if (!openLibrary(library, index)) return 1;
    photos::FetchOptions options = photos::FetchOptions::newestFirst(std::size_t(count));
    options.predicate.mediaType = photos::MediaType::Image;
    for (const auto& a : photos::PhotoLibrary::shared().fetchAssets(options)) std::printf("%s\n", a.filePath.c_str());
    return 0;
}

// The page's cells inside the visible bounds, and whether each has its thumbnail.
struct Visible {
    std::size_t cells = 0, ready = 0;
};

Visible visibleCells(ui::CollectionView& cv) {
    Visible v;
    const gfx::Rect shown = cv.bounds();
    for (const auto& base : cv.visibleCells()) {
        auto cell = std::static_pointer_cast<vl::PhotoCell>(base);
        if (!cell->asset().isValid() || cell->frame().maxY() <= shown.minY() || cell->frame().minY() >= shown.maxY()) continue;
        ++v.cells;
        if (cell->cellImageView()->image()) ++v.ready;
    }
    return v;
}

// Runs the main queue in real time until every visible cell has its thumbnail.
bool waitForThumbnails(ui::CollectionView& cv, double limitSeconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(limitSeconds);
    for (;;) {
        base::MainLoop::drain();
        cv.layoutIfNeeded();
        const Visible v = visibleCells(cv);
        if (v.cells > 0 && v.ready == v.cells) return true;
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Frames on the way of the scroll, each written once its visible thumbnails have come.
int writeFrames(host::testing::Harness& h, ui::CollectionView& cv, double itemHeight, const fs::path& out) {
    std::error_code ec;
    fs::create_directories(out, ec);
    const double step = 1000.0 / 60.0;
    // Frame numbers of the scroll (1/60 s each) at which the screen is written.
    const std::vector<int> at = {0, 1, 7, 30, 61, 150, 333};
    int frame = 0, failures = 0;
    double y = cv.contentOffset().y;
    const double end = std::max(0.0, 1300.0 / 4 * itemHeight - cv.bounds().height());
    for (int k : at) {
        for (; frame < k && y < end; ++frame) {
            y = std::min(end, y + step);
            cv.setContentOffset({0, y});
            h.session().settle();
            (void)h.snapshot();
        }
        if (!waitForThumbnails(cv, 120)) ++failures;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%02d.png", k);
        if (base::Status s = h.snapshotToPNG((out / name).string()); !s) {
            std::fprintf(stderr, "%s\n", s.error().c_str());
            ++failures;
        }
        std::printf("%s\n", (out / name).c_str());
    }
    return failures == 0 ? 0 : 1;
}

int run(const fs::path& library, const fs::path& index, int scrollAssets, const fs::path& framesDir = {}) {
    // Settings and caches of this run stay in a folder of its own.
    const fs::path home = fs::temp_directory_path() / ("vl-pickerbench-" + std::to_string(::getpid()));
    base::paths::setOverrideRoot(home);
    (void)base::UserDefaults::standard().set(photos::PhotoLibrary::kAuthorizationKey,
                                             base::Value(int(photos::AuthorizationStatus::Authorized)));
    if (!openLibrary(library, index)) return 1;

    host::testing::Harness h("phone-390");
    if (const char* bands = std::getenv("VL_PICKERBENCH_BANDS")) h.renderer().setBandCount(std::atoi(bands));
    auto root = ui::makeController<ui::ViewController>();
    h.window()->setRootViewController(root);
    vl::WindowManager::sharedInstance().window = h.window();
    h.runUntilIdle();

    // First screen: from presenting to the frame in which every visible cell has its thumbnail.
    const auto t0 = Clock::now();
    auto picker = vl::PhotoPickerViewController::make();
    picker->setMaxCount(2147483647);
    picker->setMinCount(1);
    picker->setShowPreview(true);
    picker->setSelectedArray(vl::PickedMediaList::make());
    auto nav = ui::makeController<vl::BaseNavigationController>(picker);
    nav->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    root->presentViewController(nav, false);
    std::shared_ptr<ui::CollectionView> cv;
    while (!cv) {
        base::MainLoop::drain();
        auto pages = picker->listVCArray();
        if (!pages.empty() && !pages[0]->grid().dataSource().empty()) cv = pages[0]->collectionView();
        if (seconds(Clock::now() - t0) > 120) {
            std::fprintf(stderr, "the picker's first page never filled\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!waitForThumbnails(*cv, 120)) {
        std::fprintf(stderr, "the first screen's thumbnails never came\n");
        return 1;
    }
    (void)h.snapshot();
    const double firstScreen = seconds(Clock::now() - t0);
    const Visible first = visibleCells(*cv);
    std::printf("first-screen %.4f\nvisible %zu\n", firstScreen, first.cells);

    const double itemHeight = picker->listVCArray()[0]->grid().flowLayout()->itemSize().height;
    if (!framesDir.empty()) {
        const int status = writeFrames(h, *cv, itemHeight, framesDir);
        root->dismissViewControllerAnimated(false);
        h.runUntilIdle(5);
        photos::PhotoLibrary::shared().close();
        std::error_code ec;
        fs::remove_all(home, ec);
        return status;
    }

    // Scrolling at 1,000 pt/s, one frame per 1/60 s, through the first SCROLL_ASSETS assets.
    const long rows = (scrollAssets + 3) / 4;
    const double end = std::max(0.0, double(rows) * itemHeight - cv->bounds().height());
    const double step = 1000.0 / 60.0;
    const long rssBefore = maxRssKib();
    std::vector<double> frames;
    double stepMs = 0, renderMs = 0, cpuMs = 0;   // where the frames' time goes
    const double process0 = processCpuMs();
    const std::uint64_t captures0 = ui::backdropCaptureCount();
    auto next = Clock::now();
    for (double y = cv->contentOffset().y; y < end;) {
        next += std::chrono::microseconds(16667);
        const auto f0 = Clock::now();
        const double c0 = threadCpuMs();
        y = std::min(end, y + step);
        cv->setContentOffset({0, y});
        h.session().settle();
        const auto f1 = Clock::now();
        (void)h.snapshot();
        const auto f2 = Clock::now();
        cpuMs += threadCpuMs() - c0;
        stepMs += seconds(f1 - f0) * 1000;
        renderMs += seconds(f2 - f1) * 1000;
        frames.push_back(seconds(f2 - f0) * 1000);
        std::this_thread::sleep_until(next);
    }
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, std::size_t(double(sorted.size()) * 0.99))];
    const double worst = sorted.empty() ? 0 : sorted.back();
    const auto over = [&](double ms) { return std::count_if(frames.begin(), frames.end(), [ms](double f) { return f > ms; }); };
    std::printf("frames %zu\np99-ms %.3f\nmax-ms %.3f\nover-one %ld\nover-two %ld\n", frames.size(), p99, worst,
                long(over(1000.0 / 60)), long(over(2000.0 / 60)));
    const double n = std::max<double>(1, double(frames.size()));
    std::printf("mean-step-ms %.3f\nmean-render-ms %.3f\nmean-frame-cpu-ms %.3f\nmean-process-cpu-ms %.3f\n", stepMs / n,
                renderMs / n, cpuMs / n, (processCpuMs() - process0) / n);
    std::printf("backdrop-captures-per-frame %.2f\n", double(ui::backdropCaptureCount() - captures0) / n);
    std::printf("bands %d\n", h.renderer().lastBandCount());
    std::printf("loaded %zu\n", picker->listVCArray()[0]->grid().dataSource().size());

    // Catch-up after the scroll stops.
    const auto c0 = Clock::now();
    const bool caught = waitForThumbnails(*cv, 120);
    (void)h.snapshot();
    std::printf("catch-up %.4f\ncatch-up-cells %zu\n", caught ? seconds(Clock::now() - c0) : -1.0, visibleCells(*cv).cells);
    std::printf("rss-growth-kib %ld\n", maxRssKib() - rssBefore);

    root->dismissViewControllerAnimated(false);
    h.runUntilIdle(5);
    photos::PhotoLibrary::shared().close();
    std::error_code ec;
    fs::remove_all(home, ec);
    return caught ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "run") == 0) {
        host::testing::ensureGuiApplication();
        ui::installDeviceWiring();
        vl::installPictureTable();
        const int scroll = argc >= 5 ? std::atoi(argv[4]) : 1300;
        if (scroll < 1) return usage(argv[0]);
        return run(argv[2], argv[3], scroll);
    }
    if (argc >= 5 && std::strcmp(argv[1], "frames") == 0) {
        host::testing::ensureGuiApplication();
        ui::installDeviceWiring();
        vl::installPictureTable();
        return run(argv[2], argv[3], 1300, argv[4]);
    }
    if (argc >= 5 && std::strcmp(argv[1], "first-files") == 0) {
        const int count = std::atoi(argv[4]);
        if (count < 1) return usage(argv[0]);
        return firstFiles(argv[2], argv[3], count);
    }
    return usage(argv[0]);
}
