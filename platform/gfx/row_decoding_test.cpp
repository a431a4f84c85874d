// Decoding in rows on a thread of its own: the whole decoder's picture, rows handed out only once
// they are in, and broken data reported to whoever waits.
#include "platform/gfx/row_decoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

#include "platform/base/files.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/metadata.h"
#include "platform/gfx/test_support.h"

namespace {

using gfx::ColorSpace;

gfx::BitmapPtr photo(int w, int h, const gfx::ColorSpacePtr& space) { return gfx::test::photoLikeBitmap(w, h, space, 11); }

// A JPEG file with camera data, written as the app writes photos.
std::vector<std::uint8_t> cameraFile(const gfx::BitmapPtr& bitmap, double quality, int orientation) {
    base::Value::Dictionary tiff, top;
    tiff["Make"] = base::Value("Row Camera");
    top["{TIFF}"] = base::Value(std::move(tiff));
    const base::Value properties(std::move(top));
    const std::string path = ::testing::TempDir() + "/row_decoding_" + std::to_string(orientation) + ".jpg";
    EXPECT_TRUE(gfx::writeImageFile(path, *gfx::Image::make(bitmap, 1, gfx::orientationFromExif(orientation)),
                                    gfx::ImageFileType::JPEG, quality, &properties));
    auto bytes = base::files::readFile(path);
    std::remove(path.c_str());
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

TEST(RowDecoding, GivesTheWholeDecodersPictureAndProperties) {
    // 4:4:4 and 4:2:0 (smooth upsampling), sides no multiple of a block, waited for row by row
    // from another thread while the rows come.
    for (double q : {0.92, 0.8}) {
        SCOPED_TRACE(q);
        const auto jpeg = cameraFile(photo(333, 217, ColorSpace::sRGB()), q, 1);
        ASSERT_FALSE(jpeg.empty());
        gfx::DecodeOptions options;
        options.readProperties = true;
        options.scale = 2;
        const gfx::DecodeResult whole = gfx::decodeImage(jpeg, options);
        ASSERT_TRUE(whole) << whole.error();
        const std::uint64_t decodes = gfx::decodeCount();
        auto bytes = jpeg;
        std::string why;
        auto rows = gfx::RowDecoding::start(std::move(bytes), options, &why);
        ASSERT_TRUE(rows) << why;
        EXPECT_EQ(gfx::decodeCount(), decodes + 1);
        const gfx::Image& image = *rows->image();
        const gfx::Bitmap& want = *whole->image->bitmap();
        ASSERT_EQ(image.bitmapWidth(), want.width());
        ASSERT_EQ(image.bitmapHeight(), want.height());
        EXPECT_EQ(image.scale(), 2);
        EXPECT_EQ(image.orientation(), whole->image->orientation());
        EXPECT_TRUE(image.bitmap()->colorSpace()->isSame(*want.colorSpace()));
        EXPECT_EQ(image.bitmap()->alphaInfo(), want.alphaInfo());
        EXPECT_EQ(rows->properties(), whole->properties);
        std::thread reader([&] {
            for (int y = 0; y < want.height(); ++y) {
                ASSERT_TRUE(rows->waitForRows(y + 1));
                ASSERT_GE(rows->rowsDecoded(), y + 1);
                ASSERT_EQ(std::memcmp(image.bitmap()->row(y), want.row(y), std::size_t(want.width()) * 4), 0) << "row " << y;
            }
        });
        reader.join();
        EXPECT_TRUE(rows->finish());
        EXPECT_TRUE(rows->waitForRows(want.height() + 100));   // past the last row: the last row
    }
    // A turned photo keeps its orientation; its pixels are the stored ones.
    const auto turned = cameraFile(photo(64, 48, ColorSpace::sRGB()), 0.9, 6);
    const gfx::DecodeResult whole = gfx::decodeImage(turned);
    ASSERT_TRUE(whole) << whole.error();
    auto bytes = turned;
    auto rows = gfx::RowDecoding::start(std::move(bytes));
    ASSERT_TRUE(rows);
    ASSERT_TRUE(rows->finish());
    EXPECT_EQ(rows->image()->orientation(), whole->image->orientation());
    EXPECT_EQ(std::memcmp(rows->image()->bitmap()->data(), whole->image->bitmap()->data(),
                          whole->image->bitmap()->byteCount()),
              0);
}

// Decoding in parts: each thread of its own from a row of blocks on, the later ones passing over
// the rows above theirs. The parts meet without a seam (smooth upsampling reaches across them).
struct PartCount {
    explicit PartCount(int n) { gfx::RowDecoding::setPartCountForTesting(n); }
    ~PartCount() { gfx::RowDecoding::setPartCountForTesting(0); }
};

TEST(RowDecoding, PartsGiveTheWholeDecodersPictureAndEachBandAsItsRowsCome) {
    for (int parts : {2, 3, 4}) {
        for (double q : {0.92, 0.8}) {   // 4:4:4, and 4:2:0 with blocks of 16 rows
            SCOPED_TRACE(::testing::Message() << parts << " parts, quality " << q);
            const auto jpeg = cameraFile(photo(301, 389, ColorSpace::sRGB()), q, 1);
            const gfx::DecodeResult whole = gfx::decodeImage(jpeg);
            ASSERT_TRUE(whole) << whole.error();
            const gfx::Bitmap& want = *whole->image->bitmap();
            const PartCount count(parts);
            auto bytes = jpeg;
            auto rows = gfx::RowDecoding::start(std::move(bytes));
            ASSERT_TRUE(rows);
            const gfx::Bitmap& got = *rows->image()->bitmap();
            // Readers of three bands at once, each waiting for its own rows a few at a time.
            std::vector<std::thread> readers;
            const int bands[] = {0, 130, 260, want.height()};
            for (int b = 0; b < 3; ++b)
                readers.emplace_back([&, b] {
                    for (int y = bands[b]; y < bands[b + 1]; y += 7) {
                        const int to = std::min(y + 7, bands[b + 1]);
                        ASSERT_TRUE(rows->waitForRows(bands[b], to));
                        ASSERT_TRUE(rows->hasRows(y, to));
                        for (int r = y; r < to; ++r)
                            ASSERT_EQ(std::memcmp(got.row(r), want.row(r), std::size_t(want.width()) * 4), 0) << "row " << r;
                    }
                });
            for (auto& t : readers) t.join();
            EXPECT_TRUE(rows->finish());
            EXPECT_EQ(rows->rowsDecoded(), want.height());
            EXPECT_EQ(std::memcmp(got.data(), want.data(), want.byteCount()), 0);
        }
    }
}

TEST(RowDecoding, AtAJPEGScaleGivesTheReducedDecodersPicture) {
    // The pixels decodeImage reads at 1/2, 1/4 and 1/8 before reducing to an exact size, in one
    // band and in three; 4:4:4 and 4:2:0.
    for (double q : {0.92, 0.8}) {
        const auto jpeg = cameraFile(photo(601, 389, ColorSpace::sRGB()), q, 1);
        for (int d : {2, 4, 8}) {
            ASSERT_EQ(gfx::jpegScaleDenominator(601, 389, (601 + d - 1) / d), d);
            const gfx::DecodeResult reduced = gfx::decodeImage(jpeg, gfx::DecodeOptions{1.0, false, (601 + d - 1) / d});
            ASSERT_TRUE(reduced) << reduced.error();
            const gfx::Bitmap& want = *reduced->image->bitmap();
            for (int parts : {1, 3}) {
                SCOPED_TRACE(::testing::Message() << "quality " << q << ", 1/" << d << ", " << parts << " parts");
                const PartCount count(parts);
                auto bytes = jpeg;
                std::string why;
                auto rows = gfx::RowDecoding::start(std::move(bytes), {}, &why, d);
                ASSERT_TRUE(rows) << why;
                ASSERT_TRUE(rows->finish());
                const gfx::Bitmap& got = *rows->image()->bitmap();
                ASSERT_EQ(got.width(), want.width());
                ASSERT_EQ(got.height(), want.height());
                for (int y = 0; y < want.height(); ++y)
                    ASSERT_EQ(std::memcmp(got.row(y), want.row(y), std::size_t(want.width()) * 4), 0) << "row " << y;
            }
        }
    }
    EXPECT_EQ(gfx::jpegScaleDenominator(601, 389, 601), 1);
    EXPECT_EQ(gfx::jpegScaleDenominator(601, 389, 302), 1);   // 1/2 gives 301
    EXPECT_EQ(gfx::jpegScaleDenominator(601, 389, 0), 1);
}

TEST(RowDecoding, PartsOfDataEndingEarlyKeepWhatCameBeforeTheEnd) {
    const auto jpeg = gfx::encodeJPEG(*gfx::Image::make(photo(64, 512, ColorSpace::sRGB())), 0.9);
    const gfx::DecodeResult whole = gfx::decodeImage(jpeg);
    ASSERT_TRUE(whole);
    const PartCount count(3);
    std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 3 / 10));
    auto rows = gfx::RowDecoding::start(std::move(cut));
    ASSERT_TRUE(rows);
    EXPECT_FALSE(rows->waitForRows(400, 512));   // in the last part, past the end of the data
    EXPECT_FALSE(rows->waitForRows(512));
    const base::Status finished = rows->finish();
    ASSERT_FALSE(finished);
    EXPECT_NE(finished.error().find("truncated"), std::string::npos) << finished.error();
    const int good = rows->rowsDecoded();
    EXPECT_GT(good, 0);
    EXPECT_LT(good, 512);
    EXPECT_TRUE(rows->waitForRows(good));
    EXPECT_FALSE(rows->waitForRows(good + 1));
    // The rows before the end are the whole decoder's (of the complete data).
    const gfx::Bitmap& want = *whole->image->bitmap();
    for (int r = 0; r + 8 < good; ++r)
        ASSERT_EQ(std::memcmp(rows->image()->bitmap()->row(r), want.row(r), std::size_t(want.width()) * 4), 0) << r;
}

TEST(RowDecoding, RefusesWhatItCannotReadInRowsAndKeepsTheBytes) {
    const auto png = gfx::encodePNG(*gfx::Image::make(photo(20, 20, ColorSpace::sRGB())));
    const auto jpeg = gfx::encodeJPEG(*gfx::Image::make(photo(20, 20, ColorSpace::sRGB())));
    gfx::DecodeOptions thumbnail;
    thumbnail.maxPixelSide = 8;
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        gfx::DecodeOptions options;
    } cases[] = {
        {"a PNG", png, {}},
        {"garbage", std::vector<std::uint8_t>(100, 0x42), {}},
        {"nothing", {}, {}},
        {"a thumbnail", jpeg, thumbnail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = c.bytes;
        std::string why;
        EXPECT_FALSE(gfx::RowDecoding::start(std::move(bytes), c.options, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(bytes, c.bytes);   // still there for the whole decoder
    }
}

TEST(RowDecoding, DataEndingEarlyFailsWhoeverWaitsForTheMissingRows) {
    const auto jpeg = gfx::encodeJPEG(*gfx::Image::make(photo(64, 256, ColorSpace::sRGB())), 0.9);
    std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2));
    auto rows = gfx::RowDecoding::start(std::move(cut));
    ASSERT_TRUE(rows);
    EXPECT_FALSE(rows->waitForRows(256));
    const base::Status finished = rows->finish();
    ASSERT_FALSE(finished);
    EXPECT_NE(finished.error().find("truncated"), std::string::npos) << finished.error();
    EXPECT_LT(rows->rowsDecoded(), 256);
    EXPECT_TRUE(rows->waitForRows(rows->rowsDecoded()));   // what came before the end stays
}

}  // namespace
