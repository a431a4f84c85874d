// The stitch's export (lab type 6) in one process, offscreen, for stitch_vs_vips.sh:
//
//   vl_stitch export LIBRARY INDEX_DIR OUT.jpg COUNT
//       opens the photo library (indexing it when its index is new), stitches its first COUNT
//       photos by file name downwards (each untrimmed, keeping its own ratio) on the editor's
//       390-point canvas as the editor sets the stitch up, then exports it as the editor saves to
//       the album: prepare on the main thread (3024 px across, scaled down to the editor's pixel
//       cap when longer), render and encode on a global queue, the metadata written in, then the
//       file saved. Prints, one "key value" a line:
//         seconds S        from the prepare to the file on disk
//         size W H         the output's pixels, as the export reported them
//         natural W H      the stitch's size before the pixel cap
//         bitmap-bytes N   one output bitmap's bytes (4 a pixel)
//         above KiB        the peak resident memory above the tool's just before the export
//         decodes N        pictures decoded by the export
//       and its peak resident memory (getrusage) on stderr.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/picture_table.h"
#include "editor/lab_export_render.h"
#include "editor/lab_setup.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/library.h"
#include "platform/ui/device.h"
#include "platform/ui/device_wiring.h"
#include "templates/collage-b/collage_b.h"
#include "templates/collage-b/stack_lab_view.h"

namespace fs = std::filesystem;

namespace {

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s export LIBRARY INDEX_DIR OUT.jpg COUNT\n", self);
    return 2;
}

long peakKiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The library's first `count` photos by file name, without the exports earlier runs added to it.
std::vector<photos::Asset> photosByName(photos::PhotoLibrary& library, std::size_t count) {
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
    return assets;
}

int run(const fs::path& libraryDir, const fs::path& indexDir, const std::string& out, std::size_t count) {
    const fs::path home = fs::temp_directory_path() / ("vl-stitchbench-" + std::to_string(::getpid()));
    base::paths::setOverrideRoot(home);
    (void)base::UserDefaults::standard().set(photos::PhotoLibrary::kAuthorizationKey,
                                             base::Value(int(photos::AuthorizationStatus::Authorized)));
    auto& library = photos::PhotoLibrary::shared();
    if (base::Status s = library.open(libraryDir, indexDir, false); !s) {
        std::fprintf(stderr, "%s\n", s.error().c_str());
        return 1;
    }
    if (library.index()->assetCount() == 0) library.rescanNow();
    const std::vector<photos::Asset> assets = photosByName(library, count);
    if (assets.size() < count) {
        std::fprintf(stderr, "the library has %zu photos, not %zu\n", assets.size(), count);
        return 1;
    }
    vl::registerCollageB();

    // The editor's set-up on the default phone: the picked photos appended untrimmed, the
    // containers built with picture loading on around the re-layout (the screen's 1080 px
    // previews are left out: the export fetches its own pictures).
    vl::LabInstances instances;
    vl::LabSetupContext context;
    context.labType = vl::StackLabView::kLabType;
    context.minWidth = context.viewWidth = 390;
    context.maxContainerHeight = 600;
    vl::LabBaseViewPtr lab = instances.prepare(context);
    if (!lab) {
        std::fprintf(stderr, "the stitch has no set-up\n");
        return 1;
    }
    for (const photos::Asset& asset : assets) {
        auto node = vl::LabNode::make();
        node->setupWithPhoto(asset, lab->settings().itemRatio);
        lab->nodeArray.push_back(node);
    }
    lab->allowLoadImage = true;
    lab = instances.prepare(context);
    if (!lab) return 1;
    lab->allowLoadImage = false;
    auto* stitch = dynamic_cast<vl::StackLabView*>(lab.get());
    if (!stitch || stitch->containerViewArray.size() != count) {
        std::fprintf(stderr, "the stitch holds no %zu photos\n", count);
        return 1;
    }
    gfx::Size natural = {vl::StackLabView::kExportSide, 0};
    {
        const gfx::Size content = stitch->contentSize();
        if (content.width > 0) natural.height = std::trunc(vl::StackLabView::kExportSide * content.height / content.width);
    }

    const long idle = peakKiB();
    const std::uint64_t decodes0 = gfx::decodeCount();
    const auto t0 = std::chrono::steady_clock::now();
    vl::LabExportSnapshot snap = vl::prepareLabExport(*lab, 3024, {}, {}, 3);
    if (!snap.valid()) {
        std::fprintf(stderr, "no export: %s\n", snap.error.c_str());
        return 1;
    }
    std::string failure;
    base::DispatchGroup group;
    group.async(base::DispatchQueue::global(base::QueuePriority::High), [&] {
        vl::LabExportEncoded encoded = vl::renderLabExportJPEG(snap);
        if (!encoded.ok()) {
            failure = encoded.error;
            return;
        }
        if (const base::Status written = base::files::writeFileAtomically(out, encoded.bytes); !written)
            failure = written.error();
    });
    group.wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!failure.empty()) {
        std::fprintf(stderr, "the export failed: %s\n", failure.c_str());
        return 1;
    }
    const std::uint64_t decodes = gfx::decodeCount() - decodes0;
    const gfx::Size size = snap.pixelSize;
    std::printf("seconds %.4f\nsize %d %d\nnatural %d %d\nbitmap-bytes %llu\nabove %ld\ndecodes %llu\n", seconds,
                int(size.width), int(size.height), int(natural.width), int(natural.height),
                static_cast<unsigned long long>(size.width * size.height * 4), std::max(0L, peakKiB() - idle),
                static_cast<unsigned long long>(decodes));
    std::fprintf(stderr, "peak resident memory: %ld KiB\n", peakKiB());
    snap = {};
    lab.reset();
    instances.clear();
    base::MainLoop::drain();
    library.close();
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "export") == 0) {
        const long count = std::atol(argv[5]);
        if (count < 1) return usage(argv[0]);
        host::testing::ensureGuiApplication();
        base::MainLoop::markCurrentThreadAsMain();
        ui::installDeviceWiring();
        ui::DeviceProfile::selectDefault();
        vl::installPictureTable();
        return run(argv[2], argv[3], argv[4], std::size_t(count));
    }
    return usage(argv[0]);
}
