// The photo-library loader's overhead: the 1080 px thumbnails of 60 photos of 12 megapixels
// through vl::ImageManager (index look-up, request, upright redraw) against decoding the same 60
// thumbnails directly with gfx::decodeThumbnailFile at the size the loader delivers (1440 px on
// the long side for aspect fill into 1080 x 1080). Prints the ratio at the end; the target is at
// most 1.2.
//
// The fixture photos are made once into <build>/bench-fixtures/loader-photos (or
// $VL_BENCH_FIXTURES/loader-photos) by bench/tools/fixtures.sh.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/photos/library.h"
#include "toolkit/image_manager.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPhotos = 60;

fs::path fixtureRoot() {
    const char* env = std::getenv("VL_BENCH_FIXTURES");
    return fs::path(env && *env ? env : VL_BENCH_FIXTURE_DIR);
}

const std::vector<std::string>& photoFiles() {
    static const std::vector<std::string> files = [] {
        const fs::path dir = fixtureRoot() / "loader-photos";
        const std::string command = "bash -c '. \"" VL_BENCH_TOOLS_DIR "/fixtures.sh\" && make_photo_fixtures \"" +
                                    dir.string() + "\" " + std::to_string(kPhotos) + "'";
        std::vector<std::string> out;
        if (std::FILE* p = ::popen(command.c_str(), "r")) {
            char line[4096];
            while (std::fgets(line, sizeof line, p)) {
                std::string s(line);
                while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
                if (!s.empty()) out.push_back(s);
            }
            ::pclose(p);
        }
        return out;
    }();
    return files;
}

std::vector<photos::Asset> libraryAssets() {
    static const std::vector<photos::Asset> assets = [] {
        base::paths::setOverrideRoot(fixtureRoot() / "loader-home");
        (void)base::UserDefaults::standard().set(photos::PhotoLibrary::kAuthorizationKey,
                                                 base::Value(int(photos::AuthorizationStatus::Authorized)));
        auto& library = photos::PhotoLibrary::shared();
        std::vector<photos::Asset> list;
        if (!library.open(fixtureRoot() / "loader-photos", fixtureRoot() / "loader-index", false)) return list;
        library.rescanNow();
        for (const auto& a : library.fetchAssets()) list.push_back(a);
        return list;
    }();
    return assets;
}

void BM_LoaderThumbnails(benchmark::State& state) {
    if (photoFiles().size() != std::size_t(kPhotos)) return state.SkipWithError("no fixture photos");
    const auto& assets = libraryAssets();
    if (assets.size() != std::size_t(kPhotos)) return state.SkipWithError("the library did not index the photos");
    for (auto _ : state) {
        int delivered = 0;
        for (const auto& asset : assets) {
            vl::ImageManager::sharedInstance().getThumbImageFromPHAsset(
                asset, {1080, 1080}, true, [&](const gfx::ImagePtr& image, const std::string&, const std::string&) {
                    delivered += image != nullptr;
                    benchmark::DoNotOptimize(image);
                });
        }
        if (delivered != kPhotos) return state.SkipWithError("a thumbnail did not come");
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kPhotos);
}

void BM_DirectThumbnails(benchmark::State& state) {
    const auto& files = photoFiles();
    if (files.size() != std::size_t(kPhotos)) return state.SkipWithError("no fixture photos");
    for (auto _ : state) {
        for (const auto& file : files) {
            auto result = gfx::decodeThumbnailFile(file, 1440);
            if (!result) return state.SkipWithError(result.error().c_str());
            benchmark::DoNotOptimize(result->image);
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kPhotos);
}

BENCHMARK(BM_LoaderThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the mean real time of each run so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                times[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto loader = reporter.times.find("BM_LoaderThumbnails/real_time");
    const auto direct = reporter.times.find("BM_DirectThumbnails/real_time");
    if (loader != reporter.times.end() && direct != reporter.times.end() && direct->second > 0)
        std::printf("loader / direct decoding: %.3f x (target at most 1.2 x)\n", loader->second / direct->second);
    photos::PhotoLibrary::shared().close();
    benchmark::Shutdown();
    return 0;
}
