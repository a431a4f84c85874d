#pragma once
// Helpers the graphics tests share: a photo-like test picture, running other people's tools
// (exiftool, ImageMagick) on the files the tests write, and a temporary folder that is removed
// afterwards.

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/gfx/image.h"

namespace gfx::test {

// A photo-like picture in `space`: smooth gradients, hard edges and noise from `seed`.
inline gfx::BitmapPtr photoLikeBitmap(int w, int h, const gfx::ColorSpacePtr& space, unsigned seed) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, space);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = reinterpret_cast<std::uint8_t*>(b->row(y));
        for (int x = 0; x < w; ++x, p += 4) {
            const int noise = int(rng() % 24);
            p[0] = std::uint8_t(std::min(255, x * 255 / w / 2 + noise));
            p[1] = std::uint8_t(((x / 17 + y / 13) % 2) ? 230 : 20);
            p[2] = std::uint8_t(std::min(255, y * 255 / h + noise / 2));
            p[3] = 255;
        }
    }
    return b;
}

// The standard output of a shell command (its errors dropped), without trailing newlines.
inline std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A new folder under /tmp, removed with everything in it when the object goes.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char t[] = "/tmp/vl-gfx-test-XXXXXX";
        path = ::mkdtemp(t);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return (path / name).string(); }
};

}  // namespace gfx::test
