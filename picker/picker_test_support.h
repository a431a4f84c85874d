#pragma once
// What the picker's tests share: plain pictures and the accent colour as measured on screen.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/base/dispatch.h"

#include "platform/gfx/image.h"

namespace vl::testing {

// A w x h picture of one colour, in the working space (Display P3), so that its bytes come back
// unchanged from a snapshot.
inline gfx::ImagePtr solidPicture(int w, int h, gfx::RGBA8 color) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::displayP3());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, color);
    return gfx::Image::make(b);
}

// The selection green, in whichever space the snapshot holds it.
inline bool isAccentGreen(gfx::RGBA8 p) { return p.g > 140 && p.r < 90 && p.b > 50 && p.b < 160; }

// A photo decoded from an untagged file is converted from sRGB: only its hue is compared.
inline bool greenDominates(gfx::RGBA8 p) { return p.g > p.r + 80 && p.g > p.b + 80; }

// Runs the main queue in real time (the test clock stays) until `done` holds; false on timeout.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        base::MainLoop::drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vl::testing
