// Codec speed on a 12-megapixel photo: a 1080 px thumbnail by scaled decoding against decoding
// whole and resizing (the first must be at least 3 x faster), plus whole decoding, encoding and
// metadata reading for reference. The photo is made once with ImageMagick (see tools/fixtures.sh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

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
        std::vector<std::uint8_t> b;
        std::string error;
        if (!gfx::readFileBytes(dir + "/photo01.jpg", &b, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        return b;
    }();
    return bytes;
}

void BM_ThumbnailScaledDecode(benchmark::State& state) {
    const auto& bytes = photo();
    for (auto _ : state) {
        gfx::DecodeResult r = gfx::decodeThumbnail(bytes, kThumbnailSide);
        if (!r.image) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.image);
    }
}

void BM_ThumbnailWholeDecodeThenResize(benchmark::State& state) {
    const auto& bytes = photo();
    for (auto _ : state) {
        gfx::DecodeResult r = gfx::decodeImage(bytes);
        if (!r.image) state.SkipWithError(r.error.c_str());
        gfx::ConstBitmapPtr small = gfx::downscaleForThumbnail(r.image->bitmap(), kThumbnailSide);
        benchmark::DoNotOptimize(small);
    }
}

void BM_DecodeWhole(benchmark::State& state) {
    const auto& bytes = photo();
    for (auto _ : state) benchmark::DoNotOptimize(gfx::decodeImage(bytes).image);
}

void BM_EncodeJPEG(benchmark::State& state) {
    gfx::ImagePtr image = gfx::decodeImage(photo()).image;
    gfx::ImagePtr p3 = gfx::Image::make(image->bitmap()->convertedTo(gfx::ColorSpace::displayP3()));
    const double quality = state.range(0) / 100.0;
    for (auto _ : state) benchmark::DoNotOptimize(gfx::encodeJPEG(*p3, quality));
}

void BM_EncodeJPEGConvertingFromSRGB(benchmark::State& state) {
    gfx::ImagePtr image = gfx::decodeImage(photo()).image;
    for (auto _ : state) benchmark::DoNotOptimize(gfx::encodeJPEG(*image, 0.92));
}

void BM_EncodePNG(benchmark::State& state) {
    gfx::ImagePtr image = gfx::decodeImage(photo()).image;
    gfx::ImagePtr p3 = gfx::Image::make(image->bitmap()->convertedTo(gfx::ColorSpace::displayP3()));
    for (auto _ : state) benchmark::DoNotOptimize(gfx::encodePNG(*p3));
}

void BM_ReadProperties(benchmark::State& state) {
    const auto& bytes = photo();
    for (auto _ : state) benchmark::DoNotOptimize(gfx::readProperties(bytes));
}

BENCHMARK(BM_ThumbnailScaledDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbnailWholeDecodeThenResize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeWhole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeJPEG)->Arg(92)->Arg(85)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeJPEGConvertingFromSRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePNG)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadProperties)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Keeps each benchmark's time per iteration so that main can print the ratio.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0) {
                seconds[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    photo();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto scaled = reporter.seconds.find("BM_ThumbnailScaledDecode/real_time");
    auto whole = reporter.seconds.find("BM_ThumbnailWholeDecodeThenResize/real_time");
    if (scaled != reporter.seconds.end() && whole != reporter.seconds.end() && scaled->second > 0) {
        double ratio = whole->second / scaled->second;
        std::printf("\n1080 px thumbnail of a 12 MP JPEG: scaled decoding %.1f ms, whole decoding and resizing %.1f ms\n",
                    scaled->second * 1e3, whole->second * 1e3);
        std::printf("ratio %.2f x (required: at least 3 x) %s\n", ratio, ratio >= 3 ? "PASS" : "FAIL");
    }
    benchmark::Shutdown();
    return 0;
}
