/*
 * Lets paper tests check layout and rendered pixels within a tolerance, and keep the rendered
 * picture as a PNG for viewing.
 */
#pragma once
// Helpers of the paper tests: solid pictures, pictures written under the build folder, and
// rectangle comparisons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gfx/codec.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

namespace vl::testing {

inline gfx::ImagePtr solidPicture(gfx::RGBA8 colour, int w = 60, int h = 80) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, colour);
    return gfx::Image::make(b);
}

inline void expectRect(const gfx::Rect& got, const gfx::Rect& want, double eps = 1e-6) {
    EXPECT_NEAR(got.x(), want.x(), eps);
    EXPECT_NEAR(got.y(), want.y(), eps);
    EXPECT_NEAR(got.width(), want.width(), eps);
    EXPECT_NEAR(got.height(), want.height(), eps);
}

// Writes the picture to <build>/test-output/wallpapers/<name>.
inline void writePicture(const gfx::ImagePtr& image, const std::string& name) {
    // A fatal assertion returns from this helper alone, which is why it returns void; the calling
    // test is marked failed but carries on.
    ASSERT_TRUE(image);
    const std::filesystem::path dir = std::filesystem::path(VL_BUILD_ROOT) / "test-output" / "wallpapers";
    std::filesystem::create_directories(dir);
    const auto bytes = gfx::encodePNG(*image);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Compares each colour channel on its own, limits included, and ignores alpha: 240 with a
// tolerance of 4 accepts 236 to 244.
inline bool near(gfx::RGBA8 p, int r, int g, int b, int tol = 12) {
    return std::abs(int(p.r) - r) <= tol && std::abs(int(p.g) - g) <= tol && std::abs(int(p.b) - b) <= tol;
}

}  // namespace vl::testing
