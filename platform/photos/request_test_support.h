#pragma once
// Fixtures for the request, change and video tests: a library over a fresh folder, pictures with
// a marked corner and an EXIF orientation, and waiting for asynchronous results.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/photos/library.h"

namespace photos::testing {

namespace fs = std::filesystem;

inline const gfx::RGBA8 kMarker{230, 30, 30, 255};
inline const gfx::RGBA8 kBackground{40, 90, 220, 255};

// A w x h picture, background blue with its top-left quadrant (as stored) red.
inline gfx::ImagePtr markedPicture(int w, int h, bool alpha = false) {
    auto b = gfx::Bitmap::create(w, h, alpha ? gfx::AlphaInfo::PremultipliedFirst : gfx::AlphaInfo::NoneSkipFirst,
                                 gfx::ColorSpace::sRGB());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, x < w / 2 && y < h / 2 ? kMarker : kBackground);
    return gfx::Image::make(b);
}

// JPEG bytes with an EXIF block that holds only the orientation (1..8).
// A smooth gradient with hard-edged blocks of `block` pixels, so that a misplaced, stretched or
// blurred picture shows.
inline gfx::ImagePtr blockedGradient(int w, int h, int block) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool on = (x / block + y / block) % 2 == 0;
            b->setPixel(x, y, {std::uint8_t(255 * x / w), std::uint8_t(255 * y / h), std::uint8_t(on ? 200 : 40), 255});
        }
    return gfx::Image::make(b);
}

inline base::Value::Data jpegWithOrientation(const gfx::Image& image, int orientation) {
    base::Value::Data jpeg = gfx::encodeJPEG(image, 0.95);
    const std::uint8_t o = static_cast<std::uint8_t>(orientation);
    const std::uint8_t app1[] = {0xFF, 0xE1, 0x00, 34, 'E', 'x', 'i', 'f', 0, 0,
                                 // TIFF, big-endian, first IFD at 8
                                 'M', 'M', 0x00, 0x2A, 0, 0, 0, 8,
                                 // one entry: Orientation (0x0112), SHORT, count 1, value
                                 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, o, 0, 0,
                                 // no next IFD
                                 0, 0, 0, 0};
    jpeg.insert(jpeg.begin() + 2, std::begin(app1), std::end(app1));
    return jpeg;
}

inline void writeBytes(const fs::path& path, const base::Value::Data& bytes) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(base::files::writeFileAtomically(path, bytes).ok()) << path;
}

// Roughly the colour: each channel within `tolerance` (JPEG and video coding move colours a little).
inline bool near(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 40) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A library over <tmp>/library with its own settings and index, authorised.
class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vl-photos-req-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        tmp = pattern;
        base::paths::setOverrideRoot(tmp / "home");
        root = tmp / "library";
        fs::create_directories(root);
        ASSERT_TRUE(base::UserDefaults::standard()
                        .set(PhotoLibrary::kAuthorizationKey, base::Value(int(AuthorizationStatus::Authorized)))
                        .ok());
    }
    void TearDown() override {
        library().queue().sync([] {});   // no notice of this test reaches the next one
        library().close();
        base::paths::setOverrideRoot({});
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    PhotoLibrary& library() { return PhotoLibrary::shared(); }

    // Opens the library over the files written so far and indexes them.
    void openLibrary() {
        ASSERT_TRUE(library().open(root, tmp / "index", false).ok());
        library().rescanNow();
    }

    Asset assetNamed(const std::string& filename) {
        FetchOptions all;
        all.includeHidden = true;
        for (const Asset& a : library().fetchAssets(all))
            if (a.filename == filename) return a;
        ADD_FAILURE() << "no asset " << filename;
        return {};
    }

    fs::path tmp, root;
};

// Waits (in real time, bounded) until `done` says so, with the lock that guards what it reads.
class Waiter {
public:
    void signal(const std::function<void()>& update = {}) {
        // Notified under the lock: the waiting test may return and destroy the waiter as soon as
        // it sees the count.
        std::lock_guard lock(mu_);
        if (update) update();
        ++count_;
        cv_.notify_all();
    }
    // True when `n` signals arrived within the time limit.
    bool waitFor(int n, double seconds = 30) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return count_ >= n; });
    }
    int count() {
        std::lock_guard lock(mu_);
        return count_;
    }
    std::mutex& mutex() { return mu_; }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    int count_ = 0;
};

// Runs a command and gives its standard output.
inline std::string runCommand(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

}  // namespace photos::testing
