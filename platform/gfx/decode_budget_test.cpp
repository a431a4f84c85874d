// The process-wide budget of decoded bytes: what it lets through at once, and every decode held to it.
#include "platform/gfx/decode_budget.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/gfx/codec.h"

namespace gfx {
namespace {

using Bytes = std::vector<std::uint8_t>;

void putChunk(Bytes& png, const char* type, const Bytes& body) {
    const std::uint32_t n = std::uint32_t(body.size());
    for (int s : {24, 16, 8, 0}) png.push_back(std::uint8_t(n >> s));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    const std::uint32_t crc = std::uint32_t(::crc32(0, png.data() + start, uInt(png.size() - start)));
    for (int s : {24, 16, 8, 0}) png.push_back(std::uint8_t(crc >> s));
}

// A grey PNG of side x side pixels, all black: a few hundred kilobytes that decode to side^2 * 4
// bytes (14000: 190 KB for 784 MB).
Bytes pngBomb(int side) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    for (std::uint32_t v : {std::uint32_t(side), std::uint32_t(side)}) {
        for (int s : {24, 16, 8, 0}) ihdr.push_back(std::uint8_t(v >> s));
    }
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});   // 8-bit grey, no interlace
    putChunk(png, "IHDR", ihdr);
    z_stream z{};
    deflateInit(&z, 9);
    const Bytes row(std::size_t(side) + 1, 0);   // filter byte and the row
    Bytes idat, out(1 << 16);
    for (int y = 0; y <= side; ++y) {
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = y < side ? uInt(row.size()) : 0;
        const int flush = y < side ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            idat.insert(idat.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);
    putChunk(png, "IDAT", idat);
    putChunk(png, "IEND", {});
    return png;
}

TEST(DecodeBudget, HoldsRequestsToTheCapacityAndLetsAnOversizedOneRunAlone) {
    DecodeBudget budget(100);
    {
        auto a = budget.acquire(60);
        std::thread waiter([&] {
            auto b = budget.acquire(60);   // waits for a
            EXPECT_LE(budget.inFlight(), 100u);
            auto nested = budget.acquire(80);   // a holder never waits for itself
        });
        std::thread big([&] { auto c = budget.acquire(250); });
        a.release();
        waiter.join();
        big.join();
    }
    // b and its nested ticket together (140), and the oversized one alone (250): never 60 + 60 or
    // 250 + anything.
    EXPECT_EQ(budget.peakInFlight(), 250u);
    EXPECT_EQ(budget.inFlight(), 0u);

    budget.resetPeak();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 50; ++k) auto t = budget.acquire(30);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_LE(budget.peakInFlight(), 90u);
    EXPECT_EQ(budget.inFlight(), 0u);

    // Moving a ticket moves the bytes it holds, once.
    auto moved = budget.acquire(40);
    DecodeBudget::Ticket other = std::move(moved);
    EXPECT_EQ(budget.inFlight(), 40u);
    other = DecodeBudget::Ticket();
    EXPECT_EQ(budget.inFlight(), 0u);
}

TEST(DecodeBudget, TwelvePNGBombsNeverHoldMoreThanTheBudget) {
    // The first screen of a library of twelve 14000 x 14000 PNGs: twelve thumbnail decodes at once.
    const Bytes bomb = pngBomb(14000);
    ASSERT_LT(bomb.size(), 256u * 1024);
    DecodeBudget& budget = DecodeBudget::shared();
    const std::uint64_t saved = budget.capacity();
    const std::uint64_t oneBitmap = std::uint64_t(14000) * 14000 * 4;
    budget.setCapacity(std::uint64_t(1) << 30);
    budget.resetPeak();
    std::vector<std::thread> threads;
    std::vector<std::string> errors(12);
    for (int i = 0; i < 12; ++i) {
        threads.emplace_back([&, i] {
            DecodeResult r = decodeThumbnail(bomb, 256);
            if (!r) errors[i] = r.error().empty() ? "no reason" : r.error();
            else if (r->image->bitmapWidth() != 256) errors[i] = "wrong size";
        });
    }
    for (auto& t : threads) t.join();
    budget.setCapacity(saved);
    for (const std::string& e : errors) EXPECT_EQ(e, "");
    EXPECT_EQ(budget.peakInFlight(), oneBitmap);   // 784 MB: two would not fit in 1 GiB
    EXPECT_EQ(budget.inFlight(), 0u);
}

}  // namespace
}  // namespace gfx
