// Batch picture tool used by the side-by-side benchmarks: the same work libvips' command-line
// tools do, through our own codecs, on all cores.
//
//   vl_imagetool thumbnail SIZE QUALITY OUTDIR FILE...   reduced-size decode, fit SIZE, encode JPEG
//   vl_imagetool border WIDTH QUALITY OUTDIR FILE...     whole decode, white border, encode JPEG
//
// Every output keeps its source's metadata (as an export does). Prints failures and exits 1 when
// any file failed.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/metadata.h"

namespace {

std::string baseName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// A copy of the (upright) picture with a white border of `border` pixels on every side, drawn into
// the working space as an export context would: pixels are converted while being placed.
gfx::ImagePtr withBorder(const gfx::Image& image, int border) {
    gfx::ImagePtr upright = image.orientation() == gfx::Orientation::Up ? nullptr : image.upright();
    const gfx::Bitmap& src = upright ? *upright->bitmap() : *image.bitmap();
    const int w = src.width() + 2 * border, h = src.height() + 2 * border;
    // Every pixel is written below, so the bitmap needs no clearing first.
    gfx::BitmapPtr out = gfx::Bitmap::createUninitialized(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    if (!out) return nullptr;
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = out->row(y);
        if (y < border || y >= h - border) {
            std::fill(row, row + w, 0xFFFFFFFFu);
            continue;
        }
        std::fill(row, row + border, 0xFFFFFFFFu);
        std::memcpy(row + border, src.row(y - border), static_cast<std::size_t>(src.width()) * 4);
        std::fill(row + border + src.width(), row + w, 0xFFFFFFFFu);
    }
    // The picture's rows (with the white side borders, which stay white) in one conversion.
    gfx::convertPixels(reinterpret_cast<std::uint8_t*>(out->row(border)), static_cast<std::size_t>(w) * src.height(),
                       gfx::PixelOrder::BGRA, false, *src.colorSpace(), *gfx::ColorSpace::displayP3());
    return gfx::Image::make(out, image.scale());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || (std::strcmp(argv[1], "thumbnail") != 0 && std::strcmp(argv[1], "border") != 0)) {
        std::fprintf(stderr, "usage: %s thumbnail SIZE QUALITY OUTDIR FILE...\n"
                             "       %s border WIDTH QUALITY OUTDIR FILE...\n", argv[0], argv[0]);
        return 2;
    }
    const bool thumbnail = std::strcmp(argv[1], "thumbnail") == 0;
    const int amount = std::atoi(argv[2]);
    const double quality = std::atof(argv[3]);
    const std::string outDir = argv[4];
    std::vector<std::string> files(argv + 5, argv + argc);
    if (amount < (thumbnail ? 1 : 0)) {
        std::fprintf(stderr, "invalid size %s\n", argv[2]);
        return 2;
    }

    std::atomic<std::size_t> next{0};
    std::atomic<int> failures{0};
    std::mutex printMutex;
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            const std::string& path = files[i];
            std::string error;
            gfx::ImagePtr out;
            base::Value properties;
            if (auto bytes = base::files::readFile(path, gfx::kMaxPictureFileBytes)) {
                gfx::DecodeOptions options;
                options.maxPixelSide = thumbnail ? amount : 0;
                gfx::DecodeResult r = gfx::decodeImage(*bytes, options);
                if (r) {
                    properties = gfx::readProperties(*bytes);
                    *bytes = {};
                    out = thumbnail ? r->image : withBorder(*r->image, amount);
                    r->image.reset();   // one full-size bitmap at a time
                    if (!out) error = "out of memory";
                } else {
                    error = r.error();
                }
            } else {
                error = bytes.error();
            }
            std::string target = outDir + "/" + baseName(path) + ".jpg";
            if (out) {
                if (base::Status written = gfx::writeImageFile(target, *out, gfx::ImageFileType::JPEG, quality, &properties);
                    !written) {
                    error = written.error();
                    out = nullptr;
                }
            }
            if (!out) {
                std::lock_guard lock(printMutex);
                std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
                ++failures;
            }
        }
    };
    unsigned n = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), static_cast<unsigned>(files.size())));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < n; ++t) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    return failures ? 1 : 0;
}
