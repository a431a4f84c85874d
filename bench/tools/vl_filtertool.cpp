// The filter catalogue from the command line, for bench/filters_vs_vips.sh:
//   vl_filtertool strip CROP.jpg           the strip's 18 looks on the crop, then on its 150 x 150
//                                          px reduction; prints the one-time picture decode and
//                                          both runs in seconds
//                                          (VL_FILTERTOOL_DETAIL set: each look's time too)
//   vl_filtertool look TYPE IN.jpg OUT.rgb one look on a JPEG, upright raw R, G, B bytes out
//   vl_filtertool bake TYPE OUT.png        the identity Hald picture (level 8) through the look's
//                                          colour part, for a -hald-clut peer
//   vl_filtertool lut TYPE OUT.png         a 256 x 1 ramp through the look (the per-channel curves
//                                          of a curves look, for a maplut peer)
//   vl_filtertool diff A.rgb B.rgb         mean and largest difference of two raw pictures
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/filters/look_pictures.h"
#include "platform/filters/pipeline.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/pixel_ops.h"
#include "toolkit/filter_helper.h"
#include "toolkit/photo_filter_view.h"

namespace {

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

gfx::ImagePtr decode(const std::string& path) {
    auto r = gfx::decodeFile(path);
    if (!r) {
        std::fprintf(stderr, "vl_filtertool: %s: %s\n", path.c_str(), r.error().c_str());
        std::exit(1);
    }
    return r->image;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// The picture upright as raw R, G, B bytes, converted a band of rows at a time on the pixel threads
// into one reused buffer and written band after band (a whole 12 MP copy would be 36 MB of fresh
// memory to fault in before the write).
bool writeRGB(std::FILE* f, const gfx::ImagePtr& image) {
    if (!f) return false;
    auto up = image->upright();
    const gfx::Bitmap& b = *up->bitmap();
    constexpr std::size_t kBandBytes = std::size_t{4} << 20;
    const std::size_t rowBytes = std::size_t(b.width()) * 3;
    const int bandRows = int(std::max<std::size_t>(1, kBandBytes / rowBytes));
    std::vector<std::uint8_t> band(rowBytes * std::size_t(bandRows));
    bool ok = true;
    for (int y0 = 0; y0 < b.height() && ok; y0 += bandRows) {
        const int rows = std::min(b.height() - y0, bandRows);
        filters::forBands(rows, b.width(), [&](int r0, int r1) {
            for (int r = r0; r < r1; ++r) {
                const std::uint32_t* row = b.row(y0 + r);
                std::uint8_t* o = band.data() + rowBytes * std::size_t(r);
                for (int x = 0; x < b.width(); ++x, o += 3) {
                    o[0] = std::uint8_t(row[x] >> 16);
                    o[1] = std::uint8_t(row[x] >> 8);
                    o[2] = std::uint8_t(row[x]);
                }
            }
        });
        const std::size_t n = rowBytes * std::size_t(rows);
        ok = std::fwrite(band.data(), 1, n, f) == n;
    }
    return std::fclose(f) == 0 && ok;
}

gfx::ImagePtr identityHald() {
    auto b = gfx::Bitmap::create(512, 512, gfx::AlphaInfo::NoneSkipFirst);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const int i = y * 512 + x;
            auto byte = [](int v) { return std::uint32_t(std::lround(v * 255.0 / 63)); };
            b->row(y)[x] = 0xff000000u | (byte(i % 64) << 16) | (byte((i / 64) % 64) << 8) | byte(i / 4096);
        }
    return gfx::Image::make(b);
}

const char* kPictures[] = {"inkwellMap", "blackboard1024", "overlayMap", "riseMap", "amaroMap", "hudsonBackground",
                           "hudsonMap", "lomoMap", "vignetteMap", "nashvilleMap", "1977map", "1977blowout",
                           "edgeBurn", "hefeMap", "hefeGradientMap", "hefeSoftLight", "hefeMetal",
                           "lookup-tressolin", "lookup-pembrisk", "lookup-soft-elegance-1",
                           "lookup-soft-elegance-2", "effect-chrome", "effect-fade", "effect-process",
                           "effect-transfer"};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vl_filtertool strip|look|bake|lut|diff ...\n");
        return 2;
    }
    const std::string cmd = argv[1];
    if (cmd == "strip") {
        auto t0 = std::chrono::steady_clock::now();
        for (const char* p : kPictures) (void)filters::lookPicture(p);
        const double decodeTime = seconds(t0);
        auto crop = decode(argv[2]);
        int made = 0;
        t0 = std::chrono::steady_clock::now();
        for (vl::FilterType t : vl::PhotoFilterView::filteredTypeOrder())
            if (vl::FilterHelper::filterImageWithType(t, crop)) ++made;
        const double big = seconds(t0);
        auto small = gfx::resizeImage(crop, {150, 150}, 1);
        t0 = std::chrono::steady_clock::now();
        for (vl::FilterType t : vl::PhotoFilterView::filteredTypeOrder()) (void)vl::FilterHelper::filterImageWithType(t, small);
        const double little = seconds(t0);
        std::printf("%.4f %.4f %.4f %d\n", decodeTime, big, little, made);
        if (std::getenv("VL_FILTERTOOL_DETAIL")) {
            for (const gfx::ImagePtr& image : {crop, small}) {
                std::fprintf(stderr, "%dx%d:", image->bitmapWidth(), image->bitmapHeight());
                for (vl::FilterType t : vl::PhotoFilterView::filteredTypeOrder()) {
                    t0 = std::chrono::steady_clock::now();
                    (void)vl::FilterHelper::filterImageWithType(t, image);
                    std::fprintf(stderr, " %lld:%.1fms", static_cast<long long>(t), seconds(t0) * 1000);
                }
                std::fprintf(stderr, "\n");
            }
        }
        return 0;
    }
    if (cmd == "look" && argc == 5) {
        const vl::FilterType type = std::atoll(argv[2]);
        const bool detail = std::getenv("VL_FILTERTOOL_DETAIL") != nullptr;
        // While the photo decodes (on this thread alone), another opens the output, which empties
        // an old file of that name (freeing its pages takes a while), and starts the pixel threads.
        std::FILE* output = nullptr;
        std::thread early([&] {
            output = std::fopen(argv[4], "wb");
            filters::forBands(64, 4096, [](int, int) {});
        });
        auto t0 = std::chrono::steady_clock::now();
        auto in = decode(argv[3]);
        const double tDecode = seconds(t0);
        early.join();
        t0 = std::chrono::steady_clock::now();
        auto out = vl::FilterHelper::filterImageWithType(type, in);
        const double tLook = seconds(t0);
        if (!out) {
            if (output) std::fclose(output);
            return 1;
        }
        t0 = std::chrono::steady_clock::now();
        const bool ok = writeRGB(output, out);
        if (detail)
            std::fprintf(stderr, "decode %.1f ms, look %.1f ms, write %.1f ms\n", tDecode * 1000, tLook * 1000,
                         seconds(t0) * 1000);
        return ok ? 0 : 1;
    }
    if ((cmd == "bake" || cmd == "lut") && argc == 4) {
        const vl::FilterType type = std::atoll(argv[2]);
        gfx::ImagePtr src;
        if (cmd == "bake") {
            src = identityHald();
        } else {
            auto b = gfx::Bitmap::create(256, 1, gfx::AlphaInfo::NoneSkipFirst);
            for (int x = 0; x < 256; ++x) b->row(0)[x] = 0xff000000u | std::uint32_t(x) * 0x010101u;
            src = gfx::Image::make(b);
        }
        auto out = vl::FilterHelper::filterImageWithType(type, src);
        if (!out) out = src;   // a type without a look: the identity
        return writeFile(argv[3], gfx::encodePNG(*out)) ? 0 : 1;
    }
    if (cmd == "diff" && argc == 4) {
        std::ifstream a(argv[2], std::ios::binary), b(argv[3], std::ios::binary);
        std::vector<char> x((std::istreambuf_iterator<char>(a)), {}), y((std::istreambuf_iterator<char>(b)), {});
        if (x.size() != y.size() || x.empty()) {
            std::printf("sizes differ: %zu %zu\n", x.size(), y.size());
            return 1;
        }
        double sum = 0;
        int worst = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const int d = std::abs(int(std::uint8_t(x[i])) - int(std::uint8_t(y[i])));
            sum += d;
            worst = std::max(worst, d);
        }
        std::printf("%.3f %d\n", sum / double(x.size()), worst);
        return 0;
    }
    std::fprintf(stderr, "vl_filtertool: unknown command %s\n", cmd.c_str());
    return 2;
}
