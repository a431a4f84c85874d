// Photo-library tool used by photos_thumbnails_vs_vips.sh.
//
//   vl_photostool make-library LIBRARY COUNT PHOTO...
//       fills LIBRARY with COUNT photos (hard links to the given files, spread over 20 folders)
//   vl_photostool make-video PATH.mp4
//       writes a small test video (to put videos into a library)
//   vl_photostool first-screen LIBRARY INDEX_DIR COUNT SIDE [--list] [--rescan] [--videos]
//       opens the library (indexing it when its index is new, or with --rescan), fetches the newest
//       COUNT photos and requests their thumbnails asynchronously at SIDE x SIDE pixels, aspect
//       fill, high quality, as a photo grid's first screen does; prints the time from the fetch to
//       the last thumbnail and the thumbnails' size. With --list it prints the photos' files
//       instead, one a line, and requests nothing. With --videos the videos count too.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/photos/image_manager.h"
#include "platform/photos/library.h"
#include "platform/photos/video.h"

namespace fs = std::filesystem;

namespace {

int usage(const char* argv0) {
    std::fprintf(stderr,
                 "usage: %s make-library LIBRARY COUNT PHOTO...\n"
                 "       %s first-screen LIBRARY INDEX_DIR COUNT SIDE [--list] [--rescan] [--videos]\n",
                 argv0, argv0);
    return 2;
}

int makeLibrary(const fs::path& library, int count, const std::vector<fs::path>& photos) {
    std::error_code ec;
    for (int i = 0; i < count; ++i) {
        const fs::path folder = library / ("DCIM-" + std::to_string(100 + i % 20));
        fs::create_directories(folder, ec);
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%05d.jpg", i);
        const fs::path link = folder / name;
        if (fs::exists(link, ec)) continue;
        fs::create_hard_link(photos[std::size_t(i) % photos.size()], link, ec);
        if (ec) {
            std::fprintf(stderr, "cannot link %s: %s\n", link.c_str(), ec.message().c_str());
            return 1;
        }
    }
    return 0;
}

int firstScreen(const fs::path& root, const fs::path& indexDir, int count, int side, bool list, bool rescan,
                bool videos) {
    auto& library = photos::PhotoLibrary::shared();
    if (auto s = library.open(root, indexDir, false); !s) {
        std::fprintf(stderr, "%s\n", s.error().c_str());
        return 1;
    }
    if (rescan || library.index()->assetCount() == 0) library.rescanNow();

    const auto t0 = std::chrono::steady_clock::now();
    photos::FetchOptions options = photos::FetchOptions::newestFirst(std::size_t(count));
    if (!videos) options.predicate.mediaType = photos::MediaType::Image;
    const auto assets = library.fetchAssets(options).objects();
    if (int(assets.size()) < count) {
        std::fprintf(stderr, "the library has %zu photos, not %d\n", assets.size(), count);
        return 1;
    }
    if (list) {
        for (const auto& a : assets) std::printf("%s\n", a.filePath.c_str());
        return 0;
    }

    std::mutex mu;
    std::condition_variable cv;
    int done = 0, failed = 0;
    gfx::Size size;
    photos::ImageRequestOptions o;
    o.deliveryMode = photos::ImageRequestDeliveryMode::HighQualityFormat;
    o.networkAccessAllowed = true;
    for (const auto& asset : assets) {
        photos::ImageManager::defaultManager().requestImage(
            asset, {double(side), double(side)}, photos::ImageContentMode::AspectFill, o,
            [&](const gfx::ImagePtr& image, const base::Value& info) {
                std::lock_guard lock(mu);
                if (image)
                    size = image->pixelSize();
                else
                    ++failed, std::fprintf(stderr, "no thumbnail: %s\n", info.toJSON().c_str());
                ++done;
                cv.notify_all();
            });
    }
    {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return done == count; });
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("first screen: %d thumbnails of %dx%d in %.1f ms\n", count, int(size.width), int(size.height), ms);
    library.close();
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "make-video") == 0) {
        const base::Status s = photos::testing::writeTestVideo(argv[2]);
        if (!s) std::fprintf(stderr, "%s\n", s.error().c_str());
        return s ? 0 : 1;
    }
    if (argc >= 5 && std::strcmp(argv[1], "make-library") == 0) {
        std::vector<fs::path> photos(argv + 4, argv + argc);
        return makeLibrary(argv[2], std::atoi(argv[3]), photos);
    }
    if (argc >= 6 && std::strcmp(argv[1], "first-screen") == 0) {
        bool list = false, rescan = false, videos = false;
        for (int i = 6; i < argc; ++i) {
            if (std::strcmp(argv[i], "--list") == 0) list = true;
            else if (std::strcmp(argv[i], "--rescan") == 0) rescan = true;
            else if (std::strcmp(argv[i], "--videos") == 0) videos = true;
            else return usage(argv[0]);
        }
        const int count = std::atoi(argv[4]), side = std::atoi(argv[5]);
        if (count < 1 || side < 1) return usage(argv[0]);
        return firstScreen(argv[2], argv[3], count, side, list, rescan, videos);
    }
    return usage(argv[0]);
}
