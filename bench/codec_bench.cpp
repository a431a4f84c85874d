// Codec speed on a 12-megapixel photo: a 1080 px thumbnail by scaled decoding against decoding
// whole and resizing (the first must be at least 3 x faster), plus whole decoding, encoding and
// metadata reading for reference. The photo is made once with ImageMagick (see tools/fixtures.sh).
//
// After the table the program prints the ratio, the time of decoding at 1/8 (nearly all of which
// is the entropy decoding every scale pays, so it bounds what scaled decoding can gain), and the
// thumbnail's quality against the accurate path (PSNR against whole decoding and area reduction).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/metadata.h"

namespace {

constexpr int kThumbnailSide = 1080;

const std::vector<std::uint8_t>& photo() {
    static const std::vector<std::uint8_t> bytes = [] {
        const char* env = std::getenv("VL_BENCH_FIXTURES");
        std::string dir = env && *env ? env : VL_BENCH_FIXTURE_DIR;
        std::string command = "bash -c 'source \"" VL_BENCH_TOOLS_DIR "/fixtures.sh\" && make_photo_fixtures \"" + dir +
                              "\" 1' >/dev/null";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not make the fixture photo in %s\n", dir.c_str());
        auto b = base::files::readFile(dir + "/scene01.jpg", gfx::kMaxPictureFileBytes);
        if (!b) {
            std::fprintf(stderr, "%s\n", b.error().c_str());
            std::exit(1);
        }
        return *b;
    }();
    return bytes;
}

void BM_ThumbnailScaledDecode(benchmark::State& state) {
    const auto& bytes = photo();
    for (auto _ : state) {
        gfx::DecodeResult r = gfx::decodeThumbnail(bytes, kThumbnailSide);
        if (!r) state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r->image);
    }
}

void BM_ThumbnailWholeDecodeThenResize(benchmark::State& state) {
    const auto& bytes = photo();
    for (auto _ : state) {
        gfx::DecodeResult r = gfx::decodeImage(bytes);
        if (!r) state.SkipWithError(r.error().c_str());
        gfx::ConstBitmapPtr small = gfx::downscaleForThumbnail(r->image->bitmap(), kThumbnailSide);
        benchmark::DoNotOptimize(small);
    }
}

// Decoding at the smallest scale (504 x 378): the floor under every scaled decode.
void BM_DecodeAtOneEighth(benchmark::State& state) {
    const auto& bytes = photo();
    for (auto _ : state) benchmark::DoNotOptimize(gfx::decodeThumbnail(bytes, 4032 / 8)->image);
}

void BM_DecodeWhole(benchmark::State& state) {
    const auto& bytes = photo();
    for (auto _ : state) benchmark::DoNotOptimize(gfx::decodeImage(bytes)->image);
}

void BM_EncodeJPEG(benchmark::State& state) {
    gfx::ImagePtr image = gfx::decodeImage(photo())->image;
    gfx::ImagePtr p3 = gfx::Image::make(image->bitmap()->convertedTo(gfx::ColorSpace::displayP3()));
    const double quality = state.range(0) / 100.0;
    for (auto _ : state) benchmark::DoNotOptimize(gfx::encodeJPEG(*p3, quality));
}

void BM_EncodeJPEGConvertingFromSRGB(benchmark::State& state) {
    gfx::ImagePtr image = gfx::decodeImage(photo())->image;
    for (auto _ : state) benchmark::DoNotOptimize(gfx::encodeJPEG(*image, 0.92));
}

void BM_EncodePNG(benchmark::State& state) {
    gfx::ImagePtr image = gfx::decodeImage(photo())->image;
    gfx::ImagePtr p3 = gfx::Image::make(image->bitmap()->convertedTo(gfx::ColorSpace::displayP3()));
    for (auto _ : state) benchmark::DoNotOptimize(gfx::encodePNG(*p3));
}

void BM_ReadProperties(benchmark::State& state) {
    const auto& bytes = photo();
    for (auto _ : state) benchmark::DoNotOptimize(gfx::readProperties(bytes));
}

BENCHMARK(BM_ThumbnailScaledDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbnailWholeDecodeThenResize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeAtOneEighth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeWhole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeJPEG)->Arg(92)->Arg(85)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeJPEGConvertingFromSRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePNG)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadProperties)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Peak signal-to-noise ratio of the colour bytes of two bitmaps of the same size, in dB.
double psnr(const gfx::Bitmap& a, const gfx::Bitmap& b) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.byteCount(); i += 4)
        for (int c = 0; c < 3; ++c, ++n) {
            const double d = double(a.data()[i + c]) - double(b.data()[i + c]);
            sum += d * d;
        }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    photo();
    vlbench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double scaled = reporter.time("BM_ThumbnailScaledDecode/real_time");
    const double whole = reporter.time("BM_ThumbnailWholeDecodeThenResize/real_time");
    const double floor = reporter.time("BM_DecodeAtOneEighth/real_time");
    if (scaled > 0 && whole > 0) {
        const double ratio = whole / scaled;
        std::printf("\n1080 px thumbnail of a 12 MP JPEG: scaled decoding %.1f ms, whole decoding and resizing %.1f ms\n",
                    scaled * 1e3, whole * 1e3);
        std::printf("ratio %.2f x (required: at least 3 x) %s\n", ratio, ratio >= 3 ? "PASS" : "FAIL");
        if (floor > 0) {
            std::printf("decoding at 1/8 takes %.1f ms (the entropy decoding every scale pays): no scaled decode of this\n"
                        "file can beat %.2f x\n", floor * 1e3, whole / floor);
        }
    }
    gfx::DecodeResult thumb = gfx::decodeThumbnail(photo(), kThumbnailSide);
    gfx::DecodeResult full = gfx::decodeImage(photo());
    if (thumb && full) {
        gfx::ConstBitmapPtr reference = gfx::downscaleForThumbnail(full->image->bitmap(), kThumbnailSide);
        const double q = psnr(*thumb->image->bitmap(), *reference);
        std::printf("thumbnail quality: PSNR %.1f dB against whole decoding and area reduction (required: above 40) %s\n",
                    q, q > 40 ? "PASS" : "FAIL");
    }
    benchmark::Shutdown();
    return 0;
}
