// Batch picture tool used by the side-by-side benchmarks: the same work libvips' command-line
// tools do, through our own codecs, on all cores.
//
//   vl_imagetool thumbnail SIZE QUALITY OUTDIR FILE...   reduced-size decode, fit SIZE, encode JPEG
//   vl_imagetool border WIDTH QUALITY OUTDIR FILE...     white border, encode JPEG, streamed in bands
//
// Every output keeps its source's metadata (as an export does). Thumbnails run one worker per CPU
// the process may use. A bordered photo keeps two threads (decoding and encoding its bands), so up
// to twice as many photos are in flight, which also keeps every CPU busy when the batch does not
// divide evenly among them; they are bounded by the bytes they hold (file, encoded output and
// bands) as well, so that a batch of large files never holds more than the budget. Prints failures and
// exits 1 when any file failed.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/metadata.h"

namespace {

std::string baseName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Bytes held by the photos in flight; a photo waits while its share would pass the budget (one
// photo always runs, however large).
class ByteBudget {
public:
    explicit ByteBudget(std::size_t limit) : limit_(limit) {}
    void acquire(std::size_t n) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return used_ == 0 || used_ + n <= limit_; });
        used_ += n;
    }
    void release(std::size_t n) {
        {
            std::lock_guard lock(m_);
            used_ -= n;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::size_t limit_, used_ = 0;
};

constexpr std::size_t kInFlightBytes = std::size_t(192) << 20;

// What one photo holds while it is bordered: its file, the encoded result (at most about as large
// again at full colour resolution) and the codecs' few bands of rows.
std::size_t bytesInFlight(std::uintmax_t fileSize) { return std::size_t(fileSize) * 2 + (std::size_t(2) << 20); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || (std::strcmp(argv[1], "thumbnail") != 0 && std::strcmp(argv[1], "border") != 0)) {
        std::fprintf(stderr, "usage: %s thumbnail SIZE QUALITY OUTDIR FILE...\n"
                             "       %s border WIDTH QUALITY OUTDIR FILE...\n", argv[0], argv[0]);
        return 2;
    }
    const bool thumbnail = std::strcmp(argv[1], "thumbnail") == 0;
    const int amount = std::atoi(argv[2]);
    const double quality = std::atof(argv[3]);
    const std::string outDir = argv[4];
    std::vector<std::string> files(argv + 5, argv + argc);
    if (amount < (thumbnail ? 1 : 0)) {
        std::fprintf(stderr, "invalid size %s\n", argv[2]);
        return 2;
    }

    std::atomic<std::size_t> next{0};
    std::atomic<int> failures{0};
    std::mutex printMutex;
    ByteBudget budget(kInFlightBytes);
    auto fail = [&](const std::string& path, const std::string& error) {
        std::lock_guard lock(printMutex);
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        ++failures;
    };
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            const std::string& path = files[i];
            const std::string target = outDir + "/" + baseName(path) + ".jpg";
            std::error_code ec;
            const std::uintmax_t fileSize = std::filesystem::file_size(path, ec);
            const std::size_t share = bytesInFlight(ec ? 0 : fileSize);
            budget.acquire(share);
            std::string error;
            bool ok = false;
            auto read = base::files::readFile(path, gfx::kMaxPictureFileBytes);
            if (!read) {
                error = read.error();
            } else if (thumbnail) {
                std::vector<std::uint8_t>& bytes = *read;
                gfx::DecodeOptions options;
                options.maxPixelSide = amount;
                gfx::DecodeResult r = gfx::decodeImage(bytes, options);
                if (r) {
                    base::Value properties = gfx::readProperties(bytes);
                    bytes = {};
                    base::Status written = gfx::writeImageFile(target, *r->image, gfx::ImageFileType::JPEG, quality, &properties);
                    ok = bool(written);
                    if (!ok) error = written.error();
                } else {
                    error = r.error();
                }
            } else {
                std::vector<std::uint8_t>& bytes = *read;
                base::Value properties = gfx::readProperties(bytes);
                std::vector<std::uint8_t> out = gfx::borderedJPEG(bytes, amount, {255, 255, 255, 255}, quality, &error);
                bytes = {};
                ok = !out.empty();
                if (ok) {
                    if (base::Status meta = gfx::writeProperties(out, &properties, {}); !meta) {
                        std::lock_guard lock(printMutex);
                        std::fprintf(stderr, "%s: metadata left out: %s\n", path.c_str(), meta.error().c_str());
                    }
                    base::Status written = base::files::writeFileAtomically(target, out);
                    ok = bool(written);
                    if (!ok) error = written.error();
                }
            }
            budget.release(share);
            if (!ok) fail(path, error);
        }
    };
    const std::size_t cpus = std::size_t(base::availableCPUCount()) * (thumbnail ? 1 : 2);
    const unsigned n = static_cast<unsigned>(std::max<std::size_t>(1, std::min(cpus, files.size())));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < n; ++t) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    return failures ? 1 : 0;
}
