// Nine-grid export tool used by nine_grid_vs_montage.sh.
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
// Both print their peak resident memory (getrusage) on stderr.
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

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/metadata.h"
#include "platform/photos/library.h"
#include "platform/ui/make.h"
#include "templates/collage-a/nine_grid_view.h"
#include "toolkit/save_function.h"

namespace fs = std::filesystem;

namespace {

int usage(const char* argv0) {
    std::fprintf(stderr,
                 "usage: %s export LIBRARY INDEX_DIR OUT.jpg WIDTH SPACING\n"
                 "       %s floor OUT.jpg SIDE PHOTO...\n",
                 argv0, argv0);
    return 2;
}

void printPeakMemory() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    std::fprintf(stderr, "peak resident memory: %ld KiB\n", u.ru_maxrss);
}

int exportGrid(const fs::path& root, const fs::path& indexDir, const std::string& out, double width, long spacing) {
    base::MainLoop::markCurrentThreadAsMain();
    auto& library = photos::PhotoLibrary::shared();
    if (auto s = library.open(root, indexDir, false); !s) {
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

    const auto t0 = std::chrono::steady_clock::now();
    auto grid = ui::make<vl::NineGridView>(gfx::Rect{}, 28, false);
    grid->allowLoadImage = false;
    grid->editSettings([&](vl::LabSettings& s) { s.itemSpacing = spacing; });
    grid->setFrame({gfx::Point{}, grid->canvasSizeForWidth(390, 10000)});
    for (std::size_t i = 0; i < 9; ++i) grid->nodeArray[i]->setupWithPhoto(assets[i], grid->nodeArray[i]->targetRatio);
    grid->setupViews();

    // The export is encoded in bands as it is drawn, then saved with its metadata.
    vl::LabExportJob job = grid->exportJob(width);
    vl::LabExportJPEG result;
    bool saved = false;
    base::DispatchGroup group;
    group.async(base::DispatchQueue::global(), [&] {
        result = job.renderJPEG(gfx::kDefaultJPEGQuality);
        if (result.bytes.empty()) return;
        if (base::Status meta = gfx::writeProperties(result.bytes, result.imageInfo ? &*result.imageInfo : nullptr, {});
            !meta)
            std::fprintf(stderr, "metadata left out: %s\n", meta.error().c_str());
        const base::Status written = base::files::writeFileAtomically(out, result.bytes);
        saved = bool(written);
        if (!saved) result.error = written.error();
    });
    group.wait();
    if (!result.ok() || !saved) {
        std::fprintf(stderr, "export failed (%ld photos missing) %s\n", result.missingPhotoCount, result.error.c_str());
        return 1;
    }
    // From the fetched assets to the file on disk.
    std::printf("seconds %.4f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    printPeakMemory();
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
    if (argc >= 5 && std::strcmp(argv[1], "floor") == 0)
        return floorWork(argv[2], std::atoi(argv[3]), std::vector<std::string>(argv + 4, argv + argc));
    return usage(argv[0]);
}
