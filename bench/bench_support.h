#pragma once
// What the benchmark programs share: a synthetic photo-like bitmap, a reporter that keeps each
// benchmark's time so that a program can print its ratios after the table, and the ratio of
// all cores against one core for the benchmarks run both ways.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "platform/gfx/image.h"

namespace vlbench {

// A photo-like picture: smooth gradients with noise, opaque.
inline gfx::BitmapPtr syntheticPhoto(int w, int h, gfx::ColorSpacePtr space = gfx::ColorSpace::displayP3()) {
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

// The console table, plus each benchmark's real time per iteration by name.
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
    // Seconds per iteration of a benchmark, 0 when it did not run.
    double time(const std::string& name) const {
        auto it = seconds.find(name);
        return it == seconds.end() ? 0 : it->second;
    }
};

// For every benchmark run with a "threads" argument of 0 (all cores) and 1 (one core): the time
// on one core over the time on all cores.
inline void printThreadRatios(const RecordingReporter& reporter) {
    const std::string all = "threads:0", one = "threads:1";
    bool header = false;
    for (const auto& [name, allCores] : reporter.seconds) {
        const std::size_t at = name.find(all);
        if (at == std::string::npos || allCores <= 0) continue;
        const double oneCore = reporter.time(std::string(name).replace(at, all.size(), one));
        if (oneCore <= 0) continue;
        if (!header) std::printf("\nall cores against one (time on one core / time on all cores):\n");
        header = true;
        std::string stem = name.substr(0, at);
        if (!stem.empty() && stem.back() == '/') stem.pop_back();
        std::printf("  %-34s %8.2f ms on all cores, %8.2f ms on one: ratio %.2f x\n", stem.c_str(), allCores * 1e3,
                    oneCore * 1e3, oneCore / allCores);
    }
}

// A benchmark program's whole main: runs the benchmarks, then prints the thread ratios.
inline int runPrintingThreadRatios(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printThreadRatios(reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace vlbench
