#include "platform/gfx/jpeg_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/gfx/codec.h"
#include "platform/gfx/image.h"
#include "platform/gfx/internal/codec_internal.h"

namespace {

using gfx::ColorSpace;

// A photo-like picture: smooth gradients, hard edges and noise, in `space`.
gfx::BitmapPtr photo(int w, int h, const gfx::ColorSpacePtr& space) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, space);
    std::mt19937 rng(7);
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

// The same JPEG without its ICC segments, as a camera's untagged (sRGB) file.
std::vector<std::uint8_t> withoutProfile(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA) {
        const std::size_t len = std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        const bool icc = jpeg[i + 1] == 0xE2 && std::memcmp(&jpeg[i + 4], "ICC_PROFILE", 11) == 0;
        if (!icc) out.insert(out.end(), jpeg.begin() + long(i), jpeg.begin() + long(i + 2 + len));
        i += 2 + len;
    }
    out.insert(out.end(), jpeg.begin() + long(i), jpeg.end());
    return out;
}

// Writes `bitmap` through the row writer in bands of uneven heights.
std::vector<std::uint8_t> streamed(const gfx::Bitmap& bitmap, double quality) {
    std::string error;
    auto writer = gfx::JPEGRowWriter::open(bitmap.width(), bitmap.height(), quality, &error);
    EXPECT_TRUE(writer) << error;
    if (!writer) return {};
    for (int y = 0, band = 1; y < bitmap.height(); band = band % 37 + 5) {
        const int n = std::min(band, bitmap.height() - y);
        EXPECT_TRUE(writer->write(reinterpret_cast<const std::uint8_t*>(bitmap.row(y)), bitmap.bytesPerRow(), n));
        y += n;
    }
    auto bytes = writer->finish(&error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

TEST(JPEGRowWriter, WritesTheBytesOfTheWholePictureEncoder) {
    // 4:4:4 with the fast DCT, 4:2:0, and the accurate DCT from quality 96; sides that are no
    // multiple of a block.
    const auto bitmap = photo(333, 217, ColorSpace::displayP3());
    for (double q : {0.92, 0.9, 0.8, 0.5, 0.97}) {
        SCOPED_TRACE(q);
        EXPECT_EQ(streamed(*bitmap, q), gfx::encodeJPEG(*gfx::Image::make(bitmap), q));
    }
}

TEST(JPEGRowWriter, RefusesMissingAndSurplusRows) {
    std::string error;
    auto writer = gfx::JPEGRowWriter::open(16, 4, 0.9, &error);
    ASSERT_TRUE(writer);
    std::vector<std::uint8_t> rows(16 * 4 * 5, 128);
    EXPECT_TRUE(writer->write(rows.data(), 64, 3));
    EXPECT_TRUE(writer->finish(&error).empty());
    EXPECT_NE(error.find("missing"), std::string::npos);
    auto again = gfx::JPEGRowWriter::open(16, 4, 0.9, &error);
    EXPECT_FALSE(again->write(rows.data(), 64, 5));
    EXPECT_FALSE(gfx::JPEGRowWriter::open(0, 4, 0.9, &error));
}

TEST(JPEGRowReader, ReadsThePixelsOfTheWholePictureDecoder) {
    const auto bitmap = photo(301, 203, ColorSpace::sRGB());
    for (double q : {0.92, 0.8}) {   // 4:4:4 and 4:2:0 (smooth upsampling)
        const auto jpeg = withoutProfile(gfx::encodeJPEG(*gfx::Image::make(bitmap), q));
        for (int denom : {1, 2, 8}) {
            SCOPED_TRACE(::testing::Message() << "quality " << q << ", scale 1/" << denom);
            std::string error;
            auto reader = gfx::JPEGRowReader::open(jpeg.data(), jpeg.size(), denom, &error);
            ASSERT_TRUE(reader) << error;
            EXPECT_TRUE(reader->colorSpace()->isSame(*ColorSpace::sRGB()));
            EXPECT_EQ(reader->exifOrientation(), 1);
            const int w = reader->width(), h = reader->height();
            std::vector<std::uint8_t> rows(std::size_t(w) * h * 4);
            int y = 0;
            for (int n; (n = reader->read(rows.data() + std::size_t(y) * w * 4, std::size_t(w) * 4, 7, &error)) > 0;) y += n;
            ASSERT_EQ(y, h) << error;
            // The whole decoder at the same reduction (its longest side reaches w).
            gfx::DecodeResult whole = denom == 1 ? gfx::decodeImage(jpeg) : gfx::decodeThumbnail(jpeg, w);
            ASSERT_TRUE(whole) << whole.error();
            const gfx::Bitmap& b = *whole->image->bitmap();
            ASSERT_EQ(b.width(), w);
            ASSERT_EQ(b.height(), h);
            for (int r = 0; r < h; ++r)
                ASSERT_EQ(std::memcmp(b.row(r), rows.data() + std::size_t(r) * w * 4, std::size_t(w) * 4), 0) << "row " << r;
        }
    }
}

TEST(JPEGRowReader, RefusesBrokenAndTruncatedData) {
    const auto jpeg = gfx::encodeJPEG(*gfx::Image::make(photo(64, 64, ColorSpace::displayP3())), 0.9);
    std::string error;
    const std::vector<std::uint8_t> garbage(100, 0x42);
    EXPECT_FALSE(gfx::JPEGRowReader::open(garbage.data(), garbage.size(), 1, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(gfx::JPEGRowReader::open(jpeg.data(), jpeg.size(), 3, &error));
    // Cut in the middle of the scan: the rows past the cut are an error, not grey pixels.
    const std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2));
    auto reader = gfx::JPEGRowReader::open(cut.data(), cut.size(), 1, &error);
    ASSERT_TRUE(reader) << error;
    std::vector<std::uint8_t> rows(64 * 64 * 4);
    int total = 0, n = 0;
    while ((n = reader->read(rows.data() + std::size_t(total) * 256, 256, 64 - total, &error)) > 0) total += n;
    EXPECT_EQ(n, -1);
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
}

// Thumbnails averaged as the rows come: the pixels, size, space and orientation of the whole
// decoder's thumbnail, at reductions that keep a side, halve it and pass several scales.
TEST(ThumbnailJPEG, GivesTheWholeDecodersThumbnail) {
    struct Case {
        int w, h;
        double quality;
        bool profile;
        int side;
    };
    const Case cases[] = {
        {640, 480, 0.92, true, 283},    // 1/2, then 320 x 240 -> 283 x 212
        {640, 480, 0.8, false, 317},    // 1/2, a little under
        {301, 203, 0.8, false, 300},    // whole scale, a pixel off
        {1000, 3, 0.8, false, 999},     // whole scale, the height kept
        {300, 900, 0.92, true, 100},    // 1/8 (113 high), tall
        {257, 190, 0.8, false, 17},     // 1/8 and a large factor
        {640, 480, 0.92, false, 320},   // exactly 1/2: nothing to average
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " q " << c.quality << " -> " << c.side);
        auto jpeg = gfx::encodeJPEG(*gfx::Image::make(photo(c.w, c.h, ColorSpace::displayP3())), c.quality);
        if (!c.profile) jpeg = withoutProfile(jpeg);
        std::string error;
        gfx::ImagePtr streamed = gfx::thumbnailJPEG(jpeg.data(), jpeg.size(), c.side, &error);
        ASSERT_TRUE(streamed) << error;
        gfx::DecodeResult whole = gfx::decodeThumbnail(jpeg, c.side);
        ASSERT_TRUE(whole) << whole.error();
        const gfx::Bitmap& a = *streamed->bitmap();
        const gfx::Bitmap& b = *whole->image->bitmap();
        ASSERT_EQ(a.width(), b.width());
        ASSERT_EQ(a.height(), b.height());
        EXPECT_TRUE(a.colorSpace()->isSame(*b.colorSpace()));
        EXPECT_EQ(a.alphaInfo(), b.alphaInfo());
        EXPECT_EQ(streamed->orientation(), whole->image->orientation());
        for (int r = 0; r < a.height(); ++r)
            ASSERT_EQ(std::memcmp(a.row(r), b.row(r), std::size_t(a.width()) * 4), 0) << "row " << r;
    }
}

TEST(ThumbnailJPEG, StopsWhenAskedAndOtherwiseGivesTheSamePixels) {
    const auto jpeg = gfx::encodeJPEG(*gfx::Image::make(photo(640, 480, ColorSpace::displayP3())), 0.9);
    for (int side : {283, 320}) {   // averaged as it is read; exactly 1/2
        SCOPED_TRACE(side);
        std::string error;
        gfx::ImagePtr plain = gfx::thumbnailJPEG(jpeg.data(), jpeg.size(), side, &error);
        ASSERT_TRUE(plain) << error;
        // Asked all along and always answered "go on": the same pixels.
        int asked = 0;
        gfx::ImagePtr kept = gfx::thumbnailJPEG(jpeg.data(), jpeg.size(), side, &error, [&] { return ++asked > 0; });
        ASSERT_TRUE(kept) << error;
        EXPECT_GT(asked, 0);
        const gfx::Bitmap& a = *plain->bitmap();
        const gfx::Bitmap& b = *kept->bitmap();
        ASSERT_EQ(a.height(), b.height());
        for (int r = 0; r < a.height(); ++r)
            ASSERT_EQ(std::memcmp(a.row(r), b.row(r), std::size_t(a.width()) * 4), 0) << "row " << r;
        // Stopped at once, or (when averaging) part-way through the rows.
        for (int after : side == 320 ? std::vector<int>{0} : std::vector<int>{0, 3}) {
            int calls = 0;
            error.clear();
            EXPECT_FALSE(gfx::thumbnailJPEG(jpeg.data(), jpeg.size(), side, &error, [&] { return calls++ < after; }));
            EXPECT_EQ(error, gfx::kThumbnailStopped);
        }
    }
}

TEST(JPEGThumbnailRows, GiveTheCropOfTheThumbnailConverted) {
    // Crops of thumbnails at every scale, from both colour samplings, at the picture's edges and
    // inside (where only some columns and rows are decoded): each row is the thumbnail's, converted
    // as the drawing context converts it.
    struct Case {
        int w, h;
        double quality;
        int side;
        int x, y, cw, ch;
    };
    const Case cases[] = {
        {1200, 900, 0.8, 800, 133, 0, 534, 600},      // 4:2:0 at 1/2, the middle columns
        {1200, 900, 0.95, 800, 0, 0, 800, 600},       // 4:4:4 at 1/2, the whole thumbnail
        {900, 1200, 0.8, 800, 0, 101, 600, 500},      // tall: rows passed over at the top, ends early
        {900, 1200, 0.92, 300, 7, 150, 211, 99},      // 1/4, a piece inside
        {640, 480, 0.8, 320, 300, 3, 20, 237},        // exactly 1/2 (nothing averaged), the right edge
        {301, 203, 0.8, 301, 17, 29, 250, 160},       // whole scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " q " << c.quality << " -> " << c.side << " crop "
                                          << c.x << "," << c.y << " " << c.cw << " x " << c.ch);
        const auto jpeg = withoutProfile(gfx::encodeJPEG(*gfx::Image::make(photo(c.w, c.h, ColorSpace::displayP3())), c.quality));
        std::string error;
        gfx::ImagePtr whole = gfx::thumbnailJPEG(jpeg.data(), jpeg.size(), c.side, &error);
        ASSERT_TRUE(whole) << error;
        auto rows = gfx::JPEGThumbnailRows::open(jpeg.data(), jpeg.size(), c.side, &error);
        ASSERT_TRUE(rows) << error;
        ASSERT_EQ(rows->width(), whole->bitmap()->width());
        ASSERT_EQ(rows->height(), whole->bitmap()->height());
        ASSERT_TRUE(rows->start(c.x, c.y, c.cw, c.ch, ColorSpace::displayP3().get(), &error)) << error;
        gfx::BitmapPtr expected = whole->bitmap()->copy();
        gfx::convertPixels(expected->data(), std::size_t(expected->width()) * expected->height(), gfx::PixelOrder::BGRA,
                           true, *ColorSpace::sRGB(), *ColorSpace::displayP3());
        std::vector<std::uint8_t> got(std::size_t(c.cw) * 4 * 7);
        int y = 0;
        for (int n; (n = rows->read(got.data(), std::size_t(c.cw) * 4, 7, &error)) > 0; y += n)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(std::memcmp(got.data() + std::size_t(i) * c.cw * 4, expected->row(c.y + y + i) + c.x,
                                      std::size_t(c.cw) * 4),
                          0)
                    << "row " << y + i;
        EXPECT_EQ(y, c.ch) << error;
    }
    std::string error;
    const auto jpeg = gfx::encodeJPEG(*gfx::Image::make(photo(64, 48, ColorSpace::displayP3())), 0.8);
    auto rows = gfx::JPEGThumbnailRows::open(jpeg.data(), jpeg.size(), 32, &error);
    ASSERT_TRUE(rows) << error;
    EXPECT_FALSE(rows->start(10, 0, 23, 10, nullptr, &error)) << "past the right edge";
    EXPECT_FALSE(rows->start(0, 0, 0, 10, nullptr, &error)) << "empty";
    EXPECT_EQ(rows->read(nullptr, 0, 1, &error), -1) << "not started";
    const std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2));
    rows = gfx::JPEGThumbnailRows::open(cut.data(), cut.size(), 32, &error);
    if (rows) {
        ASSERT_TRUE(rows->start(0, 0, 32, 24, nullptr, &error)) << error;
        std::vector<std::uint8_t> buf(32 * 4 * 24);
        int total = 0;
        for (int n; (n = rows->read(buf.data(), 32 * 4, 24, &error)) > 0;) total += n;
        EXPECT_LT(total, 24) << "a truncated file ends with an error";
    }
}

TEST(JPEGThumbnailRows, CountAsDecodesAndTurnWhatTheLibraryThrowsIntoAReason) {
    // The streamed decoders count in decodeCount() as every decode does (work that must decode
    // nothing is checked by it), and a library that throws gives a reason, not a crash.
    const auto jpeg = gfx::encodeJPEG(*gfx::Image::make(photo(64, 48, ColorSpace::displayP3())), 0.8);
    std::string error;
    const std::uint64_t before = gfx::decodeCount();
    ASSERT_TRUE(gfx::JPEGThumbnailRows::open(jpeg.data(), jpeg.size(), 32, &error)) << error;
    ASSERT_TRUE(gfx::thumbnailJPEG(jpeg.data(), jpeg.size(), 32, &error)) << error;
    EXPECT_EQ(gfx::decodeCount(), before + 2);

    gfx::testing::setLibraryFailpoint([](const char* where) {
        if (std::string(where) == "decode") throw std::runtime_error("the decoder gave up");
    });
    error.clear();
    EXPECT_FALSE(gfx::JPEGThumbnailRows::open(jpeg.data(), jpeg.size(), 32, &error));
    EXPECT_NE(error.find("gave up"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(gfx::thumbnailJPEG(jpeg.data(), jpeg.size(), 32, &error));
    EXPECT_NE(error.find("gave up"), std::string::npos) << error;
    gfx::testing::setLibraryFailpoint({});
}

TEST(JPEGStripWriter, StripsDecodeToThePixelsOfOneEncoder) {
    // Strips written in any order (full colour resolution and halved, more strips than restart
    // marker numbers, a last strip that ends inside a row of blocks) decode to the pixels of the
    // single encoder, with the same profile; one strip is the single encoder's file itself.
    struct Case {
        int w, h;
        double quality;
        std::vector<int> tops;
    };
    const Case cases[] = {
        {300, 203, 0.9, {0, 64, 136}},
        {300, 203, 0.8, {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 176}},
        {129, 77, 0.95, {0, 8, 16, 24, 32, 40, 48, 56, 64, 72}},
        {200, 100, 0.9, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " q " << c.quality << ", " << c.tops.size() << " strips");
        const gfx::BitmapPtr b = photo(c.w, c.h, ColorSpace::displayP3());
        std::string error;
        auto writer = gfx::JPEGStripWriter::open(c.w, c.h, c.quality, c.tops, &error);
        ASSERT_TRUE(writer) << error;
        for (int s = writer->stripCount() - 1; s >= 0; --s) {
            const int top = writer->stripTop(s), rows = writer->stripRows(s);
            for (int y = 0; y < rows; y += 5)
                ASSERT_TRUE(writer->write(s, reinterpret_cast<const std::uint8_t*>(b->row(top + y)), b->bytesPerRow(),
                                          std::min(5, rows - y)));
        }
        const auto joined = writer->finish(&error);
        ASSERT_FALSE(joined.empty()) << error;
        const auto single = streamed(*b, c.quality);
        if (c.tops.size() == 1) EXPECT_EQ(joined, single);
        const gfx::DecodeResult x = gfx::decodeImage(joined), y = gfx::decodeImage(single);
        ASSERT_TRUE(x) << x.error();
        ASSERT_TRUE(y) << y.error();
        const gfx::Bitmap &p = *x->image->bitmap(), &q = *y->image->bitmap();
        ASSERT_EQ(p.width(), q.width());
        ASSERT_EQ(p.height(), q.height());
        EXPECT_TRUE(p.colorSpace()->isSame(*ColorSpace::displayP3()));
        for (int r = 0; r < p.height(); ++r)
            ASSERT_EQ(std::memcmp(p.row(r), q.row(r), std::size_t(p.width()) * 4), 0) << "row " << r;
    }
    std::string error;
    EXPECT_FALSE(gfx::JPEGStripWriter::open(100, 100, 0.9, {0, 12}, &error)) << "a strip inside a row of blocks";
    EXPECT_FALSE(gfx::JPEGStripWriter::open(100, 100, 0.8, {0, 8}, &error)) << "halved colour has 16-row blocks";
    EXPECT_FALSE(gfx::JPEGStripWriter::open(100, 100, 0.9, {8, 16}, &error)) << "no strip at the top";
    EXPECT_FALSE(gfx::JPEGStripWriter::open(100, 100, 0.9, {0, 96, 104}, &error)) << "a strip below the picture";
    auto writer = gfx::JPEGStripWriter::open(100, 100, 0.9, {0, 48}, &error);
    ASSERT_TRUE(writer) << error;
    const gfx::BitmapPtr b = photo(100, 100, ColorSpace::displayP3());
    ASSERT_TRUE(writer->write(1, reinterpret_cast<const std::uint8_t*>(b->row(48)), b->bytesPerRow(), 52));
    EXPECT_FALSE(writer->write(1, reinterpret_cast<const std::uint8_t*>(b->row(0)), b->bytesPerRow(), 1))
        << "past the strip's end";
    EXPECT_TRUE(writer->finish(&error).empty()) << "the first strip is missing";
}

TEST(JPEGStripWriter, LargePicturesEncodeInStripsToTheWholeEncodersPixels) {
    // The whole-picture encoder's strip way (which it takes for very large pictures): any number of
    // strips, more than the picture's cycles of restart numbers included, gives the pixels of the
    // single encoder; one strip gives its very bytes.
    struct Case {
        int w, h;
        double quality;
        int strips;
    };
    const Case cases[] = {{300, 700, 0.9, 1}, {300, 700, 0.9, 3}, {301, 517, 0.8, 4}, {64, 200, 0.9, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " q " << c.quality << ", " << c.strips << " strips");
        const gfx::BitmapPtr b = photo(c.w, c.h, ColorSpace::displayP3());
        std::string error;
        const auto strips = gfx::codec::encodeJPEGInStrips(*b, c.quality, c.strips, &error);
        ASSERT_FALSE(strips.empty()) << error;
        const auto whole = gfx::encodeJPEG(*gfx::Image::make(b), c.quality);
        if (c.strips == 1) EXPECT_EQ(strips, whole);
        const gfx::DecodeResult x = gfx::decodeImage(strips), y = gfx::decodeImage(whole);
        ASSERT_TRUE(x) << x.error();
        ASSERT_TRUE(y) << y.error();
        const gfx::Bitmap &p = *x->image->bitmap(), &q = *y->image->bitmap();
        ASSERT_EQ(p.width(), q.width());
        ASSERT_EQ(p.height(), q.height());
        EXPECT_TRUE(p.colorSpace()->isSame(*ColorSpace::displayP3()));
        for (int r = 0; r < p.height(); ++r)
            ASSERT_EQ(std::memcmp(p.row(r), q.row(r), std::size_t(p.width()) * 4), 0) << "row " << r;
    }
}

TEST(ThumbnailJPEG, RefusesBrokenTruncatedAndOtherData) {
    const auto jpeg = gfx::encodeJPEG(*gfx::Image::make(photo(640, 480, ColorSpace::displayP3())), 0.9);
    std::string error;
    const std::vector<std::uint8_t> garbage(100, 0x42);
    EXPECT_FALSE(gfx::thumbnailJPEG(garbage.data(), garbage.size(), 100, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(gfx::thumbnailJPEG(jpeg.data(), jpeg.size(), 0, &error));
    // Cut in the scan: an error, never a picture grey at the bottom.
    const std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 2 / 3));
    error.clear();
    EXPECT_FALSE(gfx::thumbnailJPEG(cut.data(), cut.size(), 300, &error));
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
    const auto png = gfx::encodePNG(*gfx::Image::make(photo(64, 64, ColorSpace::displayP3())));
    EXPECT_FALSE(gfx::thumbnailJPEG(png.data(), png.size(), 32, &error));
}

// The border as it was made from whole bitmaps: decode, frame in white, convert, encode.
std::vector<std::uint8_t> borderedFromBitmaps(const std::vector<std::uint8_t>& jpeg, int border, double quality) {
    gfx::DecodeResult r = gfx::decodeImage(jpeg);
    const gfx::Bitmap& src = *r->image->bitmap();
    const int w = src.width() + 2 * border, h = src.height() + 2 * border;
    auto out = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst, ColorSpace::displayP3());
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = out->row(y);
        std::fill(row, row + w, 0xFFFFFFFFu);
        if (y >= border && y < h - border) std::memcpy(row + border, src.row(y - border), std::size_t(src.width()) * 4);
    }
    gfx::convertPixels(reinterpret_cast<std::uint8_t*>(out->row(0)), std::size_t(w) * h, gfx::PixelOrder::BGRA, false,
                       *src.colorSpace(), *ColorSpace::displayP3());
    return gfx::encodeJPEG(*gfx::Image::make(out), quality);
}

TEST(BorderedJPEG, StreamsTheSamePictureAsTheWholeBitmapWay) {
    // An untagged (sRGB) photo is converted into P3 on the way; a P3 one is not.
    const auto p3 = gfx::encodeJPEG(*gfx::Image::make(photo(257, 190, ColorSpace::displayP3())), 0.92);
    const auto srgb = withoutProfile(gfx::encodeJPEG(*gfx::Image::make(photo(257, 190, ColorSpace::sRGB())), 0.8));
    for (const auto* source : {&p3, &srgb}) {
        for (int border : {0, 5, 40}) {
            SCOPED_TRACE(::testing::Message() << (source == &p3 ? "P3" : "sRGB") << ", border " << border);
            std::string error;
            const auto out = gfx::borderedJPEG(*source, border, {255, 255, 255, 255}, 0.92, &error);
            ASSERT_FALSE(out.empty()) << error;
            EXPECT_EQ(out, borderedFromBitmaps(*source, border, 0.92));
            gfx::DecodeResult d = gfx::decodeImage(out);
            ASSERT_TRUE(d) << d.error();
            EXPECT_EQ(d->image->bitmap()->width(), 257 + 2 * border);
            EXPECT_TRUE(d->image->bitmap()->colorSpace()->isSame(*ColorSpace::displayP3()));
        }
    }
    // Broken files give a reason and no picture, also when the data ends in the middle of the scan.
    std::string error;
    EXPECT_TRUE(gfx::borderedJPEG({1, 2, 3}, 10, {255, 255, 255, 255}, 0.9, &error).empty());
    EXPECT_FALSE(error.empty());
    const auto big = gfx::encodeJPEG(*gfx::Image::make(photo(300, 900, ColorSpace::displayP3())), 0.9);
    const std::vector<std::uint8_t> cut(big.begin(), big.begin() + long(big.size() / 3));
    error.clear();
    EXPECT_TRUE(gfx::borderedJPEG(cut, 10, {255, 255, 255, 255}, 0.9, &error).empty());
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
}

}  // namespace
