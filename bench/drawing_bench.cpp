// Drawing in a bitmap context at export sizes: shadowed shapes (the shadow blur) and photos drawn
// much smaller than their pixels (the reduction before drawing), with and without a colour
// conversion on the way.
//
//   scripts/bench drawing_bench
//
// Prints, after the table, how much faster each drawing runs on all cores than on one.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "platform/gfx/context.h"
#include "platform/gfx/pixel_ops.h"

namespace {

// A photo-like picture: smooth gradients with noise, opaque.
gfx::BitmapPtr photo(int w, int h, gfx::ColorSpacePtr space) {
    gfx::BitmapPtr b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, std::move(space));
    std::mt19937 rng(1);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = reinterpret_cast<std::uint8_t*>(b->row(y));
        for (int x = 0; x < w; ++x, p += 4) {
            const unsigned n = rng() & 15;
            p[0] = static_cast<std::uint8_t>((x * 200 / w) + n);
            p[1] = static_cast<std::uint8_t>((y * 200 / h) + n);
            p[2] = static_cast<std::uint8_t>(((x + y) * 100 / (w + h)) + n);
            p[3] = 255;
        }
    }
    return b;
}

std::unique_ptr<gfx::BitmapContext> exportContext() {
    return gfx::BitmapContext::create(1080, 1920, gfx::AlphaInfo::PremultipliedFirst, gfx::ColorSpace::displayP3(),
                                      gfx::BitmapContext::Origin::TopLeft, 3.0);
}

void setThreads(const benchmark::State& state) { gfx::setPixelThreadCount(static_cast<int>(state.range(1))); }

// A rounded card of 300 x 400 points with a shadow of the given blur (points; sigma = blur / 2 at
// scale 3, so 10 -> 15 px and 30 -> 45 px).
void BM_ShadowedCard(benchmark::State& state) {
    setThreads(state);
    const double blur = static_cast<double>(state.range(0));
    auto ctx = exportContext();
    ctx->setFillColor(gfx::Color::p3(4, 178, 106));
    for (auto _ : state) {
        ctx->save();
        ctx->setShadow({0, 8}, blur, gfx::Color::black().withAlpha(0.5));
        ctx->fillPath(gfx::Path::roundedRect(gfx::Rect(30, 60, 300, 400), 24));
        ctx->restore();
        benchmark::DoNotOptimize(ctx->bitmap().data());
    }
    gfx::setPixelThreadCount(0);
}

// A 12 MP photo drawn into a 300 x 225 point rectangle (900 x 675 px) at high quality, in the
// context's own space or from sRGB (converted after reducing).
void BM_ReducedPhoto(benchmark::State& state) {
    setThreads(state);
    const bool srgb = state.range(0) != 0;
    static const gfx::ImagePtr p3 = gfx::Image::make(photo(4032, 3024, gfx::ColorSpace::displayP3()));
    static const gfx::ImagePtr sRGB = gfx::Image::make(photo(4032, 3024, gfx::ColorSpace::sRGB()));
    auto ctx = exportContext();
    ctx->setInterpolationQuality(gfx::InterpolationQuality::High);
    for (auto _ : state) {
        ctx->drawImage(gfx::Rect(20, 20, 300, 225), srgb ? sRGB : p3);
        benchmark::DoNotOptimize(ctx->bitmap().data());
    }
    gfx::setPixelThreadCount(0);
}

// Arguments: the drawing's parameter, then worker threads (0 = all cores, 1 = calling thread only).
BENCHMARK(BM_ShadowedCard)->ArgNames({"blur", "threads"})->ArgsProduct({{10, 30}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReducedPhoto)->ArgNames({"srgb", "threads"})->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per iteration so that main can print the ratios.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nall cores against one (time on one core / time on all cores):\n");
    for (const auto& [name, allCores] : reporter.seconds) {
        const std::string suffix = "/threads:0/real_time";
        if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        const std::string stem = name.substr(0, name.size() - suffix.size());
        auto one = reporter.seconds.find(stem + "/threads:1/real_time");
        if (one == reporter.seconds.end() || allCores <= 0) continue;
        std::printf("  %-32s %7.2f ms on all cores, %7.2f ms on one: ratio %.2f x\n", stem.c_str(), allCores * 1e3,
                    one->second * 1e3, one->second / allCores);
    }
    benchmark::Shutdown();
    return 0;
}
