// Pixel work kept on the calling thread: the same results, and only on the thread that asked.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/gfx/calling_thread.h"
#include "platform/gfx/pixel_ops.h"

namespace {

// The pixels come from a linear congruential sequence seeded with 1, whose unsigned arithmetic
// wraps, so each call with the same size gives the same picture. Alpha is 255 throughout, which
// keeps the colours valid as premultiplied values.
gfx::BitmapPtr noise(int w, int h) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::PremultipliedFirst);
    unsigned v = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            v = v * 1103515245u + 12345u;
            b->setPixel(x, y, {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), 255});
        }
    return b;
}

// The sizes must match before memcmp runs, because the length compared is taken from the first
// bitmap alone.
bool same(const gfx::Bitmap& a, const gfx::Bitmap& b) {
    return a.width() == b.width() && a.height() == b.height() && std::memcmp(a.data(), b.data(), a.byteCount()) == 0;
}

TEST(CallingThreadPixelWork, KeepsTheThreadsWorkOnItAndGivesTheSameResults) {
    gfx::setPixelThreadCount(4);
    const gfx::BitmapPtr src = noise(900, 700);
    const gfx::BitmapPtr pooled = gfx::gaussianBlur(*src, 6, gfx::BlurEdges::Extend);
    ASSERT_TRUE(pooled);
    EXPECT_FALSE(gfx::CallingThreadPixelWork::active());
    const auto before = gfx::CallingThreadPixelWork::keptCount();
    {
        gfx::CallingThreadPixelWork keep;
        EXPECT_TRUE(gfx::CallingThreadPixelWork::active());
        {
            // The inner scope saves true and puts true back, so its end must leave the outer scope
            // in force.
            gfx::CallingThreadPixelWork nested;
        }
        EXPECT_TRUE(gfx::CallingThreadPixelWork::active());
        // Another thread is not affected.
        bool otherActive = true;
        // The flag is per thread and starts as false in a new one; join() makes otherActive ready
        // to read.
        std::thread([&] { otherActive = gfx::CallingThreadPixelWork::active(); }).join();
        EXPECT_FALSE(otherActive);

        const gfx::BitmapPtr kept = gfx::gaussianBlur(*src, 6, gfx::BlurEdges::Extend);
        ASSERT_TRUE(kept);
        EXPECT_TRUE(same(*kept, *pooled));
        EXPECT_GT(gfx::CallingThreadPixelWork::keptCount(), before);
    }
    EXPECT_FALSE(gfx::CallingThreadPixelWork::active());
    const auto after = gfx::CallingThreadPixelWork::keptCount();
    // With no scope alive, the same blur must leave the counter where it was.
    gfx::gaussianBlur(*src, 6, gfx::BlurEdges::Extend);
    EXPECT_EQ(gfx::CallingThreadPixelWork::keptCount(), after);
    gfx::setPixelThreadCount(0);
}

}  // namespace
