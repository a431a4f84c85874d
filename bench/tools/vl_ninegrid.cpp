// Nine-grid export tool used by nine_grid_vs_montage.sh, and the export of any template for
// template_exports.sh.
//
//   vl_ninegrid export LIBRARY INDEX_DIR OUT.jpg WIDTH SPACING
//       opens the photo library (indexing it when its index is new), puts its nine newest photos
//       into a nine grid (lab type 28) on a 390 x 390 pt canvas with SPACING pt between the cells,
//       exports it WIDTH px wide as the editor does (prepare on the main thread, render on a global
//       queue) and saves it as JPEG with its metadata; prints "seconds S" from the fetched assets
//       to the file on disk.
//   vl_ninegrid floor OUT.jpg SIDE PHOTO...
//       the least any nine-grid export must do: decodes the photos at half scale in parallel, then
//       encodes one SIDE x SIDE JPEG.
//   vl_ninegrid types
//       prints every registered lab type that the editor sets up and exports, one a line.
//   vl_ninegrid template LIBRARY INDEX_DIR OUT.jpg TYPE WIDTH
//       sets the template of TYPE up as the editor does for a 390-point editor width and a
//       600-point height limit, fills its slots from the library's twelve newest photos (cycled;
//       adding templates get nine photos), exports it WIDTH px as the editor does (prepare on the
//       main thread, render on a global queue, then save with its metadata) and prints
//       "seconds S" (the export to the file on disk), "size W H", "above KiB" (the peak resident
//       memory above the tool's resident memory just before the export) and "decodes N" (the
//       pictures decoded for it, streamed ones included).
// export and floor print their peak resident memory (getrusage) on stderr.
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

#include "app/shell/picture_table.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/metadata.h"
#include "platform/host/harness.h"
#include "platform/photos/library.h"
#include "platform/ui/device.h"
#include "platform/ui/device_wiring.h"
#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/ui/make.h"
#include "templates/collage-a/collage_a.h"
#include "templates/collage-b/collage_b.h"
#include "templates/effects/effects.h"
#include "templates/collage-a/nine_grid_view.h"
#include "toolkit/save_function.h"

namespace fs = std::filesystem;

namespace {

int usage(const char* argv0) {
    std::fprintf(stderr,
                 "usage: %s export LIBRARY INDEX_DIR OUT.jpg WIDTH SPACING\n"
                 "       %s floor OUT.jpg SIDE PHOTO...\n"
                 "       %s types\n"
                 "       %s template LIBRARY INDEX_DIR OUT.jpg TYPE WIDTH\n",
                 argv0, argv0, argv0, argv0);
    return 2;
}

long peakKiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void printPeakMemory() { std::fprintf(stderr, "peak resident memory: %ld KiB\n", peakKiB()); }

// What the program sets up before any template is made: the GUI application object (offscreen
// here), without which text is not laid out and captions would be measured empty, the main
// thread, the default device profile wired into the screen and the image renderers, and the
// pictures drawn at start-up (the double masks' shapes among them).
void startAsTheProgramDoes() {
    host::testing::ensureGuiApplication();
    base::MainLoop::markCurrentThreadAsMain();
    ui::installDeviceWiring();
    ui::DeviceProfile::selectDefault();
    vl::installPictureTable();
}

// Every template group the application registers.
void registerTemplateGroups() {
    vl::registerCollageA();
    vl::registerCollageB();
    vl::registerEffects();
}

// The types the editor sets up and exports: a template with a set-up (the catalogue's tiles have
// neither).
std::vector<vl::LabType> exportTypes() {
    std::vector<vl::LabType> types;
    for (vl::LabType t : vl::LabRegistry::shared().labTypes())
        if (vl::LabSetupRegistry::shared().hasSetup(t)) types.push_back(t);
    return types;
}

// Renders the prepared job on a global queue, then saves it with its metadata; empty on success.
std::string renderAndSave(const vl::LabExportJob& job, const std::string& out, gfx::Size* size) {
    vl::LabExportJPEG result;
    std::string failure;
    base::DispatchGroup group;
    group.async(base::DispatchQueue::global(), [&] {
        result = job.renderJPEG(gfx::kDefaultJPEGQuality);
        if (result.bytes.empty()) {
            failure = "nothing rendered: " + result.error;
            return;
        }
        if (base::Status meta = gfx::writeProperties(result.bytes, result.imageInfo ? &*result.imageInfo : nullptr, {});
            !meta)
            std::fprintf(stderr, "metadata left out: %s\n", meta.error().c_str());
        if (const base::Status written = base::files::writeFileAtomically(out, result.bytes); !written)
            failure = written.error();
    });
    group.wait();
    if (failure.empty() && result.missingPhotoCount > 0)
        failure = std::to_string(result.missingPhotoCount) + " photos missing";
    if (size) *size = job.size();
    return failure;
}

// The library opened (indexed when its index is new) and its `count` newest photos; none when it
// cannot be opened.
std::vector<photos::Asset> newestPhotos(const fs::path& root, const fs::path& indexDir, std::size_t count) {
    auto& library = photos::PhotoLibrary::shared();
    if (auto s = library.open(root, indexDir, false); !s) {
        std::fprintf(stderr, "%s\n", s.error().c_str());
        return {};
    }
    if (library.index()->assetCount() == 0) library.rescanNow();
    photos::FetchOptions options = photos::FetchOptions::newestFirst(count);
    options.predicate.mediaType = photos::MediaType::Image;
    return library.fetchAssets(options).objects();
}

int exportGrid(const fs::path& root, const fs::path& indexDir, const std::string& out, double width, long spacing) {
    base::MainLoop::markCurrentThreadAsMain();
    auto& library = photos::PhotoLibrary::shared();
    const auto assets = newestPhotos(root, indexDir, 9);
    if (assets.size() < 9) {
        std::fprintf(stderr, "the library has %zu photos, not 9\n", assets.size());
        return 1;
    }

    const auto t0 = std::chrono::steady_clock::now();
    auto grid = ui::make<vl::NineGridView>(gfx::Rect{}, 28, false);
    grid->allowLoadImage = false;
    grid->editSettings([&](vl::LabSettings& s) { s.itemSpacing = spacing; });
    grid->setFrame({gfx::Point{}, grid->canvasSizeForWidth(390, 10000)});
    for (std::size_t i = 0; i < 9; ++i) grid->nodeArray[i]->setupWithPhoto(assets[i], grid->nodeArray[i]->targetRatio);
    grid->setupViews();

    // The export is encoded in bands as it is drawn, then saved with its metadata.
    vl::LabExportJob job = grid->exportJob(width);
    if (const std::string failure = renderAndSave(job, out, nullptr); !failure.empty()) {
        std::fprintf(stderr, "export failed: %s\n", failure.c_str());
        return 1;
    }
    // From the fetched assets to the file on disk.
    std::printf("seconds %.4f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    printPeakMemory();
    library.close();
    return 0;
}

int exportTemplate(const fs::path& root, const fs::path& indexDir, const std::string& out, vl::LabType type, double width) {
    startAsTheProgramDoes();
    auto& library = photos::PhotoLibrary::shared();
    const auto assets = newestPhotos(root, indexDir, 12);
    if (assets.empty()) {
        std::fprintf(stderr, "the library has no photos\n");
        return 1;
    }
    registerTemplateGroups();

    // The editor's set-up, then its photos: the slots filled in order from the photos cycled; a
    // template that adds slots one by one gets nine (the free collage keeps its items, the number
    // collage its cells), and the set-up runs again as after the editor's picker.
    vl::LabInstances instances;
    vl::LabSetupContext context;
    context.labType = type;
    context.minWidth = context.viewWidth = 390;
    context.maxContainerHeight = 600;
    vl::LabBaseViewPtr lab = instances.prepare(context);
    if (!lab) {
        std::fprintf(stderr, "lab type %ld has no set-up\n", type);
        return 1;
    }
    lab->allowLoadImage = false;
    const vl::LabSetupPtr setup = vl::LabSetupRegistry::shared().setupFor(type);
    if (lab->settings().allowAdd && type != 57) {
        const std::size_t before = lab->nodeArray.size();
        const double r = lab->settings().itemRatio;
        for (std::size_t i = before; i < 9; ++i) {
            auto node = std::make_shared<vl::LabNode>();
            node->nid += std::int64_t(i);
            node->setupWithPhoto(assets[i % assets.size()], r);
            lab->nodeArray.push_back(node);
        }
        if (setup && setup->hooks.addNodes && lab->nodeArray.size() > before)
            setup->hooks.addNodes(*lab, lab->nodeArray.size() - before);
        lab->reloadData();
    }
    for (std::size_t i = 0; i < lab->nodeArray.size(); ++i)
        if (const vl::LabNodePtr& node = lab->nodeArray[i]; node && node->emptyNode())
            node->setupWithPhoto(assets[i % assets.size()], node->targetRatio);
    lab = instances.prepare(context);
    if (!lab) return 1;

    const long idle = peakKiB();
    const std::uint64_t decodes = gfx::decodeCount();
    const auto t0 = std::chrono::steady_clock::now();
    vl::LabExportJob job = lab->exportJob(width);
    gfx::Size size;
    if (const std::string failure = renderAndSave(job, out, &size); !failure.empty()) {
        std::fprintf(stderr, "export of lab type %ld failed: %s\n", type, failure.c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("seconds %.4f\nsize %d %d\nabove %ld\ndecodes %llu\n", seconds, int(size.width), int(size.height),
                std::max(0L, peakKiB() - idle), static_cast<unsigned long long>(gfx::decodeCount() - decodes));
    library.close();
    return 0;
}

int floorWork(const std::string& out, int side, const std::vector<std::string>& photos) {
    // The half-scale pictures' centres are copied into a 3 x 3 grid (a memory copy, no resampling)
    // so that the encoder sees photographic content.
    auto bitmap = gfx::Bitmap::create(side, side, gfx::AlphaInfo::NoneSkipFirst);
    if (!bitmap) return 1;
    const int cell = side / 3;
    std::vector<std::thread> threads;
    std::vector<int> ok(photos.size(), 0);
    for (std::size_t i = 0; i < photos.size() && i < 9; ++i)
        threads.emplace_back([&, i] {
            auto bytes = base::files::readFile(photos[i], gfx::kMaxPictureFileBytes);
            if (!bytes) return;
            gfx::DecodeResult r = gfx::decodeThumbnail(*bytes, 2016);   // 4032 x 3024 at half scale
            if (!r) return;
            const gfx::Bitmap& b = *r->image->bitmap();
            const int w = std::min(cell, b.width()), h = std::min(cell, b.height());
            const int sx = (b.width() - w) / 2, sy = (b.height() - h) / 2;
            const int dx = int(i % 3) * cell, dy = int(i / 3) * cell;
            for (int y = 0; y < h; ++y) std::memcpy(bitmap->row(dy + y) + dx, b.row(sy + y) + sx, std::size_t(w) * 4);
            ok[i] = 1;
        });
    for (auto& t : threads) t.join();
    for (int v : ok)
        if (!v) return 1;
    const auto bytes = gfx::encodeJPEG(*gfx::Image::make(bitmap), gfx::kDefaultJPEGQuality);
    if (bytes.empty() || !base::files::writeFileAtomically(out, bytes)) return 1;
    printPeakMemory();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "export") == 0)
        return exportGrid(argv[2], argv[3], argv[4], std::atof(argv[5]), std::atol(argv[6]));
    if (argc == 2 && std::strcmp(argv[1], "types") == 0) {
        startAsTheProgramDoes();
        registerTemplateGroups();
        for (vl::LabType t : exportTypes()) std::printf("%ld\n", t);
        return 0;
    }
    if (argc == 7 && std::strcmp(argv[1], "template") == 0)
        return exportTemplate(argv[2], argv[3], argv[4], std::atol(argv[5]), std::atof(argv[6]));
    if (argc >= 5 && std::strcmp(argv[1], "floor") == 0)
        return floorWork(argv[2], std::atoi(argv[3]), std::vector<std::string>(argv + 4, argv + argc));
    return usage(argv[0]);
}
