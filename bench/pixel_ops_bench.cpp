// Pixel operations at the sizes the application meets: a 12 MP photo reduced to a 1080 px
// thumbnail, and the blurs of a 1080 x 1440 background.
//
//   scripts/bench pixel_ops_bench
//
// Each benchmark runs on all cores and, with the "/threads:1" variant, on the calling thread only.

#include <benchmark/benchmark.h>

#include <random>

#include "platform/gfx/pixel_ops.h"

namespace {

// A photo-like picture: smooth gradients with noise, opaque.
gfx::BitmapPtr photo(int w, int h) {
    gfx::BitmapPtr b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst);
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

void setThreads(const benchmark::State& state) { gfx::setPixelThreadCount(static_cast<int>(state.range(0))); }

void BM_Resize12MPTo1080(benchmark::State& state) {
    setThreads(state);
    static const gfx::BitmapPtr src = photo(4032, 3024);
    for (auto _ : state) benchmark::DoNotOptimize(gfx::resize(*src, 1080, 810));
    gfx::setPixelThreadCount(0);
}

void BM_BoxBlurKernel21(benchmark::State& state) {
    setThreads(state);
    static const gfx::BitmapPtr src = photo(1080, 1440);
    for (auto _ : state) benchmark::DoNotOptimize(gfx::boxBlur(*src, 21));
    gfx::setPixelThreadCount(0);
}

void BM_GaussianSigma10(benchmark::State& state) {
    setThreads(state);
    static const gfx::BitmapPtr src = photo(1080, 1440);
    for (auto _ : state) benchmark::DoNotOptimize(gfx::gaussianBlur(*src, 10));
    gfx::setPixelThreadCount(0);
}

// A 12 MP photo with orientation Right (the usual camera-held-upright file) redrawn upright.
void BM_UprightSideways12MP(benchmark::State& state) {
    setThreads(state);
    static const gfx::ImagePtr src = gfx::Image::make(photo(4032, 3024), 1, gfx::Orientation::Right);
    for (auto _ : state) benchmark::DoNotOptimize(src->upright());
    gfx::setPixelThreadCount(0);
}

// Argument: worker threads (0 = all cores, 1 = calling thread only).
BENCHMARK(BM_UprightSideways12MP)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Resize12MPTo1080)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxBlurKernel21)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianSigma10)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
