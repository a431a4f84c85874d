// Video frame tool used by frame_grab_vs_ffmpeg.sh: the frame generator run as the video frames
// screen runs it (times at an interval over a range, pictures at most 1920 x 1080, one batch).
//
//   vl_framegrab grab VIDEO START END INTERVAL drop|keep
//       answers the times START, START + INTERVAL, ... up to END (the interval read in single
//       precision, as the options popup gives it), dropping each picture as it arrives or keeping
//       them all until the batch ends; prints the frame count, the wall time and, with keep, the
//       kept pictures' bytes ("kept_bytes N").
//   vl_framegrab dump VIDEO OUT_DIR SECONDS...
//       writes the frame at each time as OUT_DIR/SECONDS.ppm (8-bit RGB, the pixels as decoded).
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/media/image_generator.h"
#include "platform/media/video_asset.h"

namespace fs = std::filesystem;

namespace {

int usage(const char* argv0) {
    std::fprintf(stderr,
                 "usage: %s grab VIDEO START END INTERVAL drop|keep\n"
                 "       %s dump VIDEO OUT_DIR SECONDS...\n",
                 argv0, argv0);
    return 2;
}

std::shared_ptr<media::AssetImageGenerator> openGenerator(const char* path, std::int32_t* timescale) {
    auto asset = media::VideoAsset::assetWithURL(path);
    if (!asset) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, asset.error().c_str());
        return nullptr;
    }
    *timescale = media::VideoComposition::videoCompositionWithPropertiesOfAsset(**asset).frameDuration.timescale;
    auto generator = media::AssetImageGenerator::assetImageGeneratorWithAsset(*asset);
    generator->appliesPreferredTrackTransform = true;
    generator->maximumSize = {1920, 1080};
    return generator;
}

// Runs one batch and calls `sink` with each answer, on the generator's queue; returns the number
// of failed times.
int runBatch(media::AssetImageGenerator& generator, std::vector<media::Time> times,
             const std::function<void(std::size_t index, const gfx::ImagePtr&)>& sink) {
    std::mutex mutex;
    std::condition_variable done;
    const std::size_t total = times.size();
    std::size_t answered = 0;
    int failures = 0;
    generator.generateImagesAsynchronously(
        std::move(times), [&](media::Time, gfx::ImagePtr image, media::Time, media::ImageGeneratorResult result,
                              const std::string& error) {
            std::lock_guard lock(mutex);
            if (result == media::ImageGeneratorResult::Succeeded && image) {
                sink(answered, image);
            } else {
                ++failures;
                std::fprintf(stderr, "frame %zu failed: %s\n", answered, error.c_str());
            }
            if (++answered == total) done.notify_all();
        });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return answered == total; });
    return failures;
}

int grab(const char* path, double start, double end, double interval, bool keep) {
    std::int32_t timescale = 0;
    auto generator = openGenerator(path, &timescale);
    if (!generator) return 1;
    // The screen's time list: a running sum of the interval from the start, while within the end.
    std::vector<media::Time> times;
    for (double t = start; t <= end; t += interval) times.push_back(media::Time::withSeconds(t, timescale));
    if (times.empty()) {
        std::fprintf(stderr, "no times between %g and %g\n", start, end);
        return 2;
    }
    std::vector<gfx::ImagePtr> kept;
    std::size_t keptBytes = 0;
    gfx::Size size;
    const auto t0 = std::chrono::steady_clock::now();
    const int failures = runBatch(*generator, times, [&](std::size_t, const gfx::ImagePtr& image) {
        size = image->pixelSize();
        if (keep) {
            keptBytes += std::size_t(size.width) * std::size_t(size.height) * 4;
            kept.push_back(image);
        }
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("frames %zu size %gx%g wall %.3f s\n", times.size() - std::size_t(failures), size.width, size.height,
                seconds);
    if (keep) std::printf("kept_bytes %zu\n", keptBytes);
    return failures == 0 ? 0 : 1;
}

bool writePPM(const fs::path& file, const gfx::Image& image) {
    const gfx::Size size = image.pixelSize();
    const int w = int(size.width), h = int(size.height);
    std::vector<unsigned char> rgb(std::size_t(w) * std::size_t(h) * 3);
    std::size_t i = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const gfx::RGBA8 p = image.pixelAt(x, y);
            rgb[i++] = p.r;
            rgb[i++] = p.g;
            rgb[i++] = p.b;
        }
    }
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << w << ' ' << h << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    return bool(out);
}

int dump(const char* path, const fs::path& dir, const std::vector<std::string>& seconds) {
    std::int32_t timescale = 0;
    auto generator = openGenerator(path, &timescale);
    if (!generator) return 1;
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::vector<media::Time> times;
    for (const auto& s : seconds) times.push_back(media::Time::withSeconds(std::atof(s.c_str()), timescale));
    bool written = true;
    const int failures = runBatch(*generator, times, [&](std::size_t index, const gfx::ImagePtr& image) {
        const fs::path file = dir / (seconds[index] + ".ppm");
        if (!writePPM(file, *image)) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            written = false;
        }
    });
    return failures == 0 && written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(argv[0]);
    const std::string command = argv[1];
    if (command == "grab" && argc == 7) {
        const std::string mode = argv[6];
        if (mode != "drop" && mode != "keep") return usage(argv[0]);
        return grab(argv[2], std::atof(argv[3]), std::atof(argv[4]), double(std::strtof(argv[5], nullptr)),
                    mode == "keep");
    }
    if (command == "dump" && argc >= 5) return dump(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
    return usage(argv[0]);
}
