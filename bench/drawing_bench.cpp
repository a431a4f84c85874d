// Drawing in a bitmap context at export sizes: shadowed shapes (the shadow blur) and photos drawn
// much smaller than their pixels (the reduction before drawing), with and without a colour
// conversion on the way.
//
//   scripts/bench drawing_bench
//
// Prints, after the table, how much faster each drawing runs on all cores than on one.

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "platform/gfx/context.h"
#include "platform/gfx/pixel_ops.h"

namespace {

using vlbench::syntheticPhoto;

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
    static const gfx::ImagePtr p3 = gfx::Image::make(syntheticPhoto(4032, 3024, gfx::ColorSpace::displayP3()));
    static const gfx::ImagePtr sRGB = gfx::Image::make(syntheticPhoto(4032, 3024, gfx::ColorSpace::sRGB()));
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

}  // namespace

int main(int argc, char** argv) { return vlbench::runPrintingThreadRatios(argc, argv); }
