// Photo library indexing: 10,000 small photos (with Exif dates, some with GPS, in 20 album folders)
// indexed from cold (no index database; the files themselves are in the page cache after the first
// run), reported as photos per second; and a rescan of the same folder with nothing changed, which
// must open no file at all (the "files_read" counter stays 0).
//
// The photos are generated once into <build>/bench-fixtures/photos-10k (or $VL_BENCH_FIXTURES).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/value.h"
#include "platform/gfx/codec.h"
#include "platform/photos/library.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPhotos = 10000;
constexpr int kFolders = 20;

fs::path fixtureRoot() {
    const char* env = std::getenv("VL_BENCH_FIXTURES");
    return fs::path(env && *env ? env : VL_BENCH_FIXTURE_DIR);
}

// The folder of photos, made on first use; a marker file (hidden, so never indexed) records that
// it is complete.
const fs::path& photoFolder() {
    static const fs::path folder = [] {
        fs::path dir = fixtureRoot() / "photos-10k";
        fs::path marker = dir / ".complete";
        if (fs::exists(marker)) return dir;
        fs::remove_all(dir);
        gfx::BitmapPtr b = gfx::Bitmap::create(64, 48, gfx::AlphaInfo::NoneSkipFirst);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) b->setPixel(x, y, {std::uint8_t(x * 4), std::uint8_t(y * 5), 128, 255});
        gfx::ImagePtr image = gfx::Image::make(b);
        for (int i = 0; i < kPhotos; ++i) {
            fs::path sub = dir / ("album-" + std::to_string(i % kFolders));
            fs::create_directories(sub);
            base::Value props = base::Value(base::Value::Dictionary{});
            char when[32];
            std::snprintf(when, sizeof when, "20%02d:%02d:%02d %02d:%02d:%02d", 10 + i % 15, 1 + i % 12, 1 + i % 28,
                          i % 24, i % 60, (i * 7) % 60);
            props["{Exif}"] = base::Value(base::Value::Dictionary{{"DateTimeOriginal", base::Value(when)}});
            props["{TIFF}"] = base::Value(base::Value::Dictionary{{"Make", base::Value("Bench")}});
            if (i % 3 == 0) {
                props["{GPS}"] = base::Value(base::Value::Dictionary{{"Latitude", base::Value(30.0 + i % 50 * 0.1)},
                                                                     {"LatitudeRef", base::Value("N")},
                                                                     {"Longitude", base::Value(100.0 + i % 70 * 0.1)},
                                                                     {"LongitudeRef", base::Value("E")}});
            }
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%05d.JPG", i);
            if (base::Status written = gfx::writeImageFile((sub / name).string(), *image, gfx::ImageFileType::JPEG, 0.8, &props);
                !written) {
                std::fprintf(stderr, "cannot make the fixture photos: %s\n", written.error().c_str());
                std::exit(1);
            }
        }
        std::ofstream(marker) << kPhotos << "\n";
        return dir;
    }();
    return folder;
}

fs::path indexFolder() { return fixtureRoot() / "photos-10k-index"; }

void BM_IndexFromCold(benchmark::State& state) {
    const fs::path& folder = photoFolder();
    auto& library = photos::PhotoLibrary::shared();
    std::size_t indexed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        library.close();
        fs::remove_all(indexFolder());
        state.ResumeTiming();
        if (auto s = library.open(folder, indexFolder(), false); !s) {
            state.SkipWithError(s.error().c_str());
            break;
        }
        photos::ScanReport report = library.rescanNow();
        indexed = report.added;
        if (indexed != std::size_t(kPhotos)) {
            state.SkipWithError("not every photo was indexed");
            break;
        }
    }
    library.close();
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(indexed));
    state.counters["photos_per_second"] =
        benchmark::Counter(double(indexed) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RescanUnchanged(benchmark::State& state) {
    const fs::path& folder = photoFolder();
    auto& library = photos::PhotoLibrary::shared();
    library.close();
    if (auto s = library.open(folder, indexFolder(), false); !s) {
        state.SkipWithError(s.error().c_str());
        return;
    }
    library.rescanNow();
    std::size_t readsBefore = photos::testing::fileReadCount();
    for (auto _ : state) {
        photos::ScanReport report = library.rescanNow();
        if (report.unchanged != std::size_t(kPhotos)) state.SkipWithError("the rescan saw changes");
        benchmark::DoNotOptimize(report);
    }
    state.counters["files_read"] = double(photos::testing::fileReadCount() - readsBefore);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kPhotos);
    library.close();
}

BENCHMARK(BM_IndexFromCold)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RescanUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
