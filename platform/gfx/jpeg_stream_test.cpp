#include "platform/gfx/jpeg_stream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/gfx/codec.h"
#include "platform/gfx/image.h"
#include "platform/gfx/internal/area_kernels.h"
#include "platform/gfx/internal/codec_internal.h"
#include "platform/gfx/test_support.h"

namespace {

using gfx::ColorSpace;

// A photo-like picture: smooth gradients, hard edges and noise, in `space`.
gfx::BitmapPtr photo(int w, int h, const gfx::ColorSpacePtr& space) { return gfx::test::photoLikeBitmap(w, h, space, 7); }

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

// A rectangle of a picture is encoded to the bytes its cropped copy gives, whatever the source's
// space (converted band by band, or written as it lies), its alpha, its orientation or the
// rectangle's rounding and clipping.
TEST(JPEGRegion, WritesTheBytesOfTheCroppedCopy) {
    const auto srgb = photo(301, 203, ColorSpace::sRGB());
    const auto p3 = photo(301, 203, ColorSpace::displayP3());
    // A premultiplied picture with a transparent corner and half-transparent stripes.
    auto alpha = gfx::Bitmap::create(301, 203, gfx::AlphaInfo::PremultipliedFirst, ColorSpace::sRGB());
    for (int y = 0; y < 203; ++y)
        for (int x = 0; x < 301; ++x)
            alpha->setPixel(x, y, {std::uint8_t(x), std::uint8_t(y), 90, std::uint8_t(x < 40 && y < 40 ? 0 : (x % 7 ? 255 : 128))});
    const auto icc = std::make_shared<const ColorSpace>(ColorSpace::Kind::ICC, "P3 copy", ColorSpace::displayP3()->iccProfile());
    const auto tagged = photo(301, 203, icc);
    struct Case {
        const char* name;
        gfx::ConstBitmapPtr bitmap;
        gfx::Orientation orientation;
        gfx::Rect rect;
        double quality;
    };
    const Case cases[] = {
        {"sRGB, converted by bands", srgb, gfx::Orientation::Up, {100, 67, 101, 68}, 0.9},
        {"sRGB, 4:2:0", srgb, gfx::Orientation::Up, {0, 0, 150, 203}, 0.8},
        {"sRGB, the whole picture", srgb, gfx::Orientation::Up, {0, 0, 301, 203}, 0.9},
        {"Display P3, as it lies", p3, gfx::Orientation::Up, {200, 135, 101, 68}, 0.9},
        {"premultiplied alpha", alpha, gfx::Orientation::Up, {10, 10, 200, 150}, 0.9},
        {"an ICC space", tagged, gfx::Orientation::Up, {33, 21, 170, 90}, 0.9},
        {"fractional, rounded out", srgb, gfx::Orientation::Up, {10.5, 20.25, 99.5, 50.5}, 0.9},
        {"partly outside, clipped", srgb, gfx::Orientation::Up, {250, 150, 100, 100}, 0.9},
        {"turned", srgb, gfx::Orientation::Right, {20, 30, 120, 80}, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = gfx::Image::make(c.bitmap, 1, c.orientation);
        const auto piece = image->cropped(c.rect);
        ASSERT_TRUE(piece);
        const auto want = gfx::encodeJPEG(*piece, c.quality);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(gfx::encodeJPEGRegion(*image, c.rect, c.quality), want);
        // Rows still coming: asked for in order, down to the rectangle's last row, the same bytes.
        std::vector<int> asked;
        const auto gated = gfx::encodeJPEGRegion(*image, c.rect, c.quality, [&](int rows) {
            asked.push_back(rows);
            return true;
        });
        EXPECT_EQ(gated, want);
        ASSERT_FALSE(asked.empty());
        EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()));
        EXPECT_GE(asked.back(), std::min(c.bitmap->height(), int(std::ceil(c.rect.origin.y + c.rect.size.height))));
        // Rows that never come: nothing.
        int calls = 0;
        EXPECT_TRUE(gfx::encodeJPEGRegion(*image, c.rect, c.quality, [&](int) { return ++calls < 2; }).empty() ||
                    asked.size() < 2);
    }
    // The source's pixels are read, never converted where they lie.
    const auto before = srgb->copy();
    (void)gfx::encodeJPEGRegion(*gfx::Image::make(srgb), {0, 0, 100, 100}, 0.9);
    EXPECT_EQ(std::memcmp(before->data(), srgb->data(), srgb->byteCount()), 0);
    // Nothing of the picture in the rectangle: nothing written.
    EXPECT_TRUE(gfx::encodeJPEGRegion(*gfx::Image::make(srgb), {400, 0, 10, 10}, 0.9).empty());
    EXPECT_TRUE(gfx::encodeJPEGRegion(*gfx::Image::make(srgb), {0, 0, 0, 10}, 0.9).empty());
    EXPECT_TRUE(gfx::encodeJPEGRegion(*gfx::Image::make(srgb), {std::nan(""), 0, 10, 10}, 0.9).empty());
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

// The exact area mean of a decoded picture (`pixels`, w x h, B G R A) over the source interval
// that one pixel of a rectangle maps to, times the part of the pixel covered; the covered part.
struct AreaReference {
    const std::vector<std::uint8_t>& pixels;
    int w, h;
    gfx::Rect source, target;   // source in decoded pixels

    // Along one side: the source interval of output pixel i and its covered part.
    static void side(double s0, double s1, double t0, double t1, int i, double* u0, double* u1, double* cover) {
        const double a = std::max(double(i), t0), b = std::min(double(i) + 1, t1);
        *cover = std::max(0.0, b - a);
        const double r = (s1 - s0) / (t1 - t0);
        *u0 = s0 + (a - t0) * r;
        *u1 = s0 + (b - t0) * r;
    }
    std::array<double, 4> at(int x, int y) const {
        double x0, x1, cx, y0, y1, cy;
        side(source.minX(), source.maxX(), target.minX(), target.maxX(), x, &x0, &x1, &cx);
        side(source.minY(), source.maxY(), target.minY(), target.maxY(), y, &y0, &y1, &cy);
        std::array<double, 4> sum{};
        double area = 0;
        for (int k = int(std::floor(y0)); k < int(std::ceil(y1)); ++k)
            for (int j = int(std::floor(x0)); j < int(std::ceil(x1)); ++j) {
                const double wgt = (std::min(x1, j + 1.0) - std::max(x0, double(j))) *
                                   (std::min(y1, k + 1.0) - std::max(y0, double(k)));
                const std::uint8_t* p = &pixels[(std::size_t(std::clamp(k, 0, h - 1)) * w + std::clamp(j, 0, w - 1)) * 4];
                for (int c = 0; c < 3; ++c) sum[std::size_t(c)] += wgt * p[c];
                area += wgt;
            }
        for (int c = 0; c < 3; ++c) sum[std::size_t(c)] = area > 0 ? sum[std::size_t(c)] / area * cx * cy : 0;
        sum[3] = 255 * cx * cy;
        return sum;
    }
};

TEST(JPEGAreaRows, AverageTheRegionOntoARectangleOffWholePixels) {
    // Regions of a photo spread over rectangles on and off whole pixels, at whole scale and reduced
    // ones: every pixel of the box is the mean of the photo area under the covered part of it,
    // premultiplied by that part, within a level or two of the exact figure.
    struct Case {
        gfx::Rect source, target;
        int denominator;   // the coarsest decode that keeps the rectangle's pixels
    };
    const Case cases[] = {
        {{37.3, 21.8, 500.5, 350.2}, {10.4, 5.7, 301.3, 211.9}, 1},
        {{0, 0, 600, 400}, {3.5, 2.25, 140.2, 95.1}, 4},
        {{100, 50, 400, 300}, {0, 0, 200, 150}, 2},          // whole pixels, one for one at 1/2
        {{0, 0, 600, 400}, {0.75, 0.5, 70.1, 46.2}, 8},
        {{250.5, 10, 0.9, 300}, {2.2, 3.3, 0.7, 40.6}, 1},   // a rectangle thinner than a pixel
    };
    const auto jpeg = gfx::encodeJPEG(*gfx::Image::make(photo(600, 400, ColorSpace::displayP3())), 0.95);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.target.x() << "," << c.target.y() << " " << c.target.width() << " x "
                                          << c.target.height());
        std::string error;
        auto reader = gfx::JPEGRowReader::open(jpeg.data(), jpeg.size(), c.denominator, &error);
        ASSERT_TRUE(reader) << error;
        const int w = reader->width(), h = reader->height();
        std::vector<std::uint8_t> decoded(std::size_t(w) * h * 4);
        ASSERT_EQ(reader->read(decoded.data(), std::size_t(w) * 4, h, &error), h) << error;
        const double d = c.denominator;
        const AreaReference reference{decoded, w, h,
                                      {c.source.x() / d, c.source.y() / d, c.source.width() / d, c.source.height() / d},
                                      c.target};

        auto rows = gfx::JPEGAreaRows::open(jpeg.data(), jpeg.size(), c.source, c.target, nullptr, &error);
        ASSERT_TRUE(rows) << error;
        const gfx::JPEGAreaRows::Box box = rows->box();
        EXPECT_EQ(box.x, int(std::floor(c.target.minX())));
        EXPECT_EQ(box.y, int(std::floor(c.target.minY())));
        EXPECT_EQ(box.x + box.width, int(std::ceil(c.target.maxX())));
        EXPECT_EQ(box.y + box.height, int(std::ceil(c.target.maxY())));
        std::vector<std::uint8_t> row(std::size_t(box.width) * 4);
        double worst = 0;
        for (int y = 0; y < box.height; ++y) {
            ASSERT_EQ(rows->read(row.data(), row.size(), 1, &error), 1) << "row " << y << ": " << error;
            for (int x = 0; x < box.width; ++x) {
                const auto want = reference.at(box.x + x, box.y + y);
                for (int ch = 0; ch < 4; ++ch)
                    worst = std::max(worst, std::abs(row[std::size_t(x) * 4 + std::size_t(ch)] - want[std::size_t(ch)]));
            }
        }
        EXPECT_LE(worst, 1.5);
        EXPECT_EQ(rows->read(row.data(), row.size(), 1, &error), 0) << "past the last row";
    }
}

TEST(JPEGAreaRows, GiveTheSameRowsHoweverManyAreAskedForAndRefuseWhatTheyCannotAverage) {
    const auto jpeg = withoutProfile(gfx::encodeJPEG(*gfx::Image::make(photo(320, 240, ColorSpace::displayP3())), 0.8));
    const gfx::Rect source(10.5, 3.25, 300, 230), target(1.4, 0.6, 140.3, 107.7);
    // Asked one row at a time or seven: the same rows, converted to Display P3 from the untagged
    // file's sRGB; a file cut short gives its good rows and then fails, at the same row both ways.
    const std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 2 / 3));
    for (const auto* data : {&jpeg, &cut}) {
        SCOPED_TRACE(data == &cut ? "cut short" : "whole");
        std::vector<std::vector<std::uint8_t>> got;
        std::vector<std::string> errors;
        for (const int batch : {1, 7}) {
            std::string error;
            auto rows = gfx::JPEGAreaRows::open(data->data(), data->size(), source, target,
                                                ColorSpace::displayP3().get(), &error);
            ASSERT_TRUE(rows) << error;
            const std::size_t rowBytes = std::size_t(rows->box().width) * 4;
            std::vector<std::uint8_t> all, buf(rowBytes * std::size_t(batch));
            for (int n; (n = rows->read(buf.data(), rowBytes, batch, &error)) > 0;)
                all.insert(all.end(), buf.begin(), buf.begin() + long(rowBytes * std::size_t(n)));
            got.push_back(all);
            errors.push_back(error);
            EXPECT_EQ(rows->read(buf.data(), rowBytes, 1, &error), data == &cut ? -1 : 0);
        }
        EXPECT_EQ(got[0], got[1]);
        EXPECT_EQ(errors[0].empty(), data != &cut) << errors[0];
        if (data == &cut) {
            EXPECT_GT(got[0].size(), 0u);
            EXPECT_LT(got[0].size(), std::size_t(141) * 4 * 109);
        }
    }
    // The colour of the whole rows is the file's converted as pictures drawn into Display P3 are.
    std::string error;
    auto plain = gfx::JPEGAreaRows::open(jpeg.data(), jpeg.size(), source, target, nullptr, &error);
    auto converted = gfx::JPEGAreaRows::open(jpeg.data(), jpeg.size(), source, target, ColorSpace::displayP3().get(), &error);
    ASSERT_TRUE(plain && converted) << error;
    ASSERT_EQ(plain->box().width, 141);
    std::vector<std::uint8_t> a(141 * 4), b(141 * 4);
    for (int y = 0; y < 20; ++y) {
        ASSERT_EQ(plain->read(a.data(), a.size(), 1, &error), 1);
        ASSERT_EQ(converted->read(b.data(), b.size(), 1, &error), 1);
        if (y == 0) continue;   // the top row is partly covered
        gfx::convertPixels(a.data(), 141, gfx::PixelOrder::BGRA, false, *ColorSpace::sRGB(), *ColorSpace::displayP3());
        for (std::size_t i = 4; i < a.size() - 4; ++i) ASSERT_LE(std::abs(int(a[i]) - int(b[i])), 1) << y << ": " << i;
    }

    // What cannot be averaged is refused with a reason.
    struct Refusal {
        const char* what;
        gfx::Rect source, target;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Refusal& r : {Refusal{"enlarging", {0, 0, 100, 100}, {0, 0, 100.5, 50}},
                             Refusal{"outside the picture", {250, 0, 100, 100}, {0, 0, 50, 50}},
                             Refusal{"an empty rectangle", {0, 0, 100, 100}, {5, 5, 0, 10}},
                             Refusal{"not a number", {0, 0, 100, 100}, {nan, 5, 10, 10}},
                             Refusal{"far too small", {0, 0, 320, 240}, {0, 0, 0.25, 0.2}}}) {
        error.clear();
        EXPECT_FALSE(gfx::JPEGAreaRows::open(jpeg.data(), jpeg.size(), r.source, r.target, nullptr, &error)) << r.what;
        EXPECT_FALSE(error.empty()) << r.what;
    }
    const std::vector<std::uint8_t> notJPEG(100, 7);
    EXPECT_FALSE(gfx::JPEGAreaRows::open(notJPEG.data(), notJPEG.size(), source, target, nullptr, &error));
}

TEST(JPEGAreaRows, ReadersThatPassOverTheFirstRowsGiveTheRowsThatFollowThem) {
    // Full colour resolution and 4:2:0 (a run can start inside a row of blocks, and the colour
    // planes' smoothing needs the rows around it), a region that starts well down the photo, at
    // full scale and at a quarter: a reader that passes over the first rows gives the rows a
    // reader of all of them gives after them.
    for (const double quality : {0.8, 0.95}) {
        SCOPED_TRACE(quality);
        const auto jpeg = withoutProfile(gfx::encodeJPEG(*gfx::Image::make(photo(800, 1422, ColorSpace::displayP3())), quality));
        const gfx::Rect source(0, 311, 800, 800);
        for (const gfx::Rect& target : {gfx::Rect(96.4, 160.6, 430.3, 430.3), gfx::Rect(1.4, 0.6, 140.3, 107.7)}) {
            SCOPED_TRACE(target.width());
            std::string error;
            auto whole = gfx::JPEGAreaRows::open(jpeg.data(), jpeg.size(), source, target, ColorSpace::displayP3().get(), &error);
            ASSERT_TRUE(whole) << error;
            const int height = whole->box().height;
            const std::size_t rowBytes = std::size_t(whole->box().width) * 4;
            std::vector<std::uint8_t> all(rowBytes * std::size_t(height));
            ASSERT_EQ(whole->read(all.data(), rowBytes, height, &error), height);
            for (const int first : {1, 7, 16, 33, height / 2, height - 1, height}) {
                auto rows = gfx::JPEGAreaRows::open(jpeg.data(), jpeg.size(), source, target, ColorSpace::displayP3().get(), &error);
                ASSERT_TRUE(rows) << error;
                ASSERT_EQ(rows->skip(first, &error), first);
                std::vector<std::uint8_t> rest(rowBytes * std::size_t(height - first) + 1);
                ASSERT_EQ(rows->read(rest.data(), rowBytes, height, &error), height - first);
                rest.pop_back();
                EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + long(rowBytes * std::size_t(first)))) << first;
                // Only before the first read.
                EXPECT_EQ(rows->skip(1, &error), -1);
            }
        }
    }
}

// All of a reader's rows, a few at a time; *failed when it stopped on an error.
std::vector<std::uint8_t> allRows(gfx::JPEGAreaRows& rows, bool* failed) {
    const std::size_t rowBytes = std::size_t(rows.box().width) * 4;
    std::vector<std::uint8_t> all, buf(rowBytes * 5);
    std::string error;
    int n = 0;
    while ((n = rows.read(buf.data(), rowBytes, 5, &error)) > 0)
        all.insert(all.end(), buf.begin(), buf.begin() + long(rowBytes * std::size_t(n)));
    *failed = n < 0;
    return all;
}

// Writes `bytes` to the file `name` of `folder`; its path.
std::filesystem::path writeFile(const gfx::test::TempDir& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(folder.path / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return folder.path / name;
}

// Every row a reader gives, and how its last read ended (0, or -1 for broken data).
template <class Reader>
std::pair<std::vector<std::uint8_t>, int> allRows(Reader& r, std::size_t rowBytes) {
    std::vector<std::uint8_t> all, buf(rowBytes * 5);
    std::string error;
    int n = 0;
    while ((n = r.read(buf.data(), rowBytes, 5, &error)) > 0) all.insert(all.end(), buf.begin(), buf.begin() + long(rowBytes * std::size_t(n)));
    return {all, n};
}

TEST(JPEGFile, DecodersReadingTheFileGiveTheRowsOfItsBytes) {
    const gfx::test::TempDir folder;
    ASSERT_FALSE(folder.path.empty());
    const auto jpeg = gfx::encodeJPEG(*gfx::Image::make(photo(320, 240, ColorSpace::displayP3())), 0.8);
    // A header longer than the first read of it (three 13 KB comments after the start marker,
    // full of end markers that a reader which lost its place would stop at), and a file that ends
    // in the middle of its scan.
    std::vector<std::uint8_t> longHeader(jpeg.begin(), jpeg.begin() + 2);
    for (int k = 0; k < 3; ++k) {
        const std::size_t len = 13000;
        longHeader.insert(longHeader.end(), {0xFF, 0xFE, std::uint8_t(len >> 8), std::uint8_t(len & 0xFF)});
        for (std::size_t i = 0; i + 2 < len; i += 2) longHeader.insert(longHeader.end(), {0xFF, 0xD9});
    }
    longHeader.insert(longHeader.end(), jpeg.begin() + 2, jpeg.end());
    const std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 2 / 3));
    const gfx::Rect source(10.5, 3.25, 300, 230), target(1.4, 0.6, 140.3, 107.7);
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>* bytes;
        int ends;
    };
    for (const Case& c : {Case{"whole", &jpeg, 0}, Case{"long header", &longHeader, 0}, Case{"cut short", &cut, -1}}) {
        SCOPED_TRACE(c.name);
        const auto path = writeFile(folder, "photo.jpg", *c.bytes);
        std::string error;
        const gfx::JPEGFilePtr file = gfx::JPEGFile::open(path, std::size_t(1) << 20, &error);
        ASSERT_TRUE(file) << error;
        EXPECT_EQ(file->size(), c.bytes->size());
        // The area rows (reduced by two here) and the plain rows at half size, from the file and
        // from the bytes in memory: the same rows, ending the same way.
        auto fromFile = gfx::JPEGAreaRows::open(file, source, target, ColorSpace::displayP3().get(), &error);
        auto fromBytes = gfx::JPEGAreaRows::open(c.bytes->data(), c.bytes->size(), source, target,
                                                 ColorSpace::displayP3().get(), &error);
        ASSERT_TRUE(fromFile && fromBytes) << error;
        const auto a = allRows(*fromFile, std::size_t(fromFile->box().width) * 4);
        const auto b = allRows(*fromBytes, std::size_t(fromBytes->box().width) * 4);
        EXPECT_EQ(a.second, c.ends);
        EXPECT_EQ(a.second, b.second);
        EXPECT_FALSE(a.first.empty());
        EXPECT_TRUE(a.first == b.first);
        auto rowsFromFile = gfx::JPEGRowReader::open(file, 2, &error);
        auto rowsFromBytes = gfx::JPEGRowReader::open(c.bytes->data(), c.bytes->size(), 2, &error);
        ASSERT_TRUE(rowsFromFile && rowsFromBytes) << error;
        EXPECT_EQ(rowsFromFile->width(), 160);
        const auto p = allRows(*rowsFromFile, 160 * 4), q = allRows(*rowsFromBytes, 160 * 4);
        EXPECT_EQ(p.second, c.ends);
        EXPECT_TRUE(p.first == q.first);
    }

    // A file replaced by renaming another over it while open is read as it was.
    const auto path = writeFile(folder, "photo.jpg", jpeg);
    std::string error;
    const gfx::JPEGFilePtr file = gfx::JPEGFile::open(path, std::size_t(1) << 20, &error);
    ASSERT_TRUE(file) << error;
    std::filesystem::rename(writeFile(folder, "other.jpg", cut), path);
    auto rows = gfx::JPEGRowReader::open(file, 1, &error);
    auto expected = gfx::JPEGRowReader::open(jpeg.data(), jpeg.size(), 1, &error);
    ASSERT_TRUE(rows && expected) << error;
    const auto got = allRows(*rows, 320 * 4);
    EXPECT_EQ(got.second, 0);
    EXPECT_TRUE(got.first == allRows(*expected, 320 * 4).first);

    // What cannot be opened is refused with a reason naming the file; a file that is no JPEG
    // opens, and the decoders refuse it as they refuse such bytes.
    const std::vector<std::uint8_t> notJPEG(100, 7);
    std::vector<std::uint8_t> endlessHeader = {0xFF, 0xD8};
    for (int k = 0; k < 20; ++k) {
        endlessHeader.insert(endlessHeader.end(), {0xFF, 0xFE, 0xFF, 0xFF});
        endlessHeader.insert(endlessHeader.end(), 0xFFFF - 2, std::uint8_t('c'));
    }
    const std::filesystem::path fifo = folder.path / "pipe.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Refusal {
        const char* what;
        std::filesystem::path path;
        std::size_t maxBytes;
    };
    for (const Refusal& r : {Refusal{"missing", folder.path / "none.jpg", 1 << 20},
                             Refusal{"empty", writeFile(folder, "empty.jpg", {}), 1 << 20},
                             Refusal{"a folder", folder.path, 1 << 20},
                             Refusal{"a pipe", fifo, 1 << 20},
                             Refusal{"too large", writeFile(folder, "large.jpg", jpeg), jpeg.size() - 1},
                             Refusal{"a header without end", writeFile(folder, "endless.jpg", endlessHeader), 8 << 20}}) {
        error.clear();
        EXPECT_FALSE(gfx::JPEGFile::open(r.path, r.maxBytes, &error)) << r.what;
        EXPECT_NE(error.find(r.path.string()), std::string::npos) << r.what << ": " << error;
    }
    const gfx::JPEGFilePtr other = gfx::JPEGFile::open(writeFile(folder, "text.jpg", notJPEG), 1 << 20, &error);
    ASSERT_TRUE(other) << error;
    EXPECT_FALSE(gfx::JPEGAreaRows::open(other, source, target, nullptr, &error));
    EXPECT_FALSE(gfx::JPEGRowReader::open(other, 1, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(gfx::JPEGRowReader::open(gfx::JPEGFilePtr{}, 1, &error));
}

TEST(JPEGAreaSource, PiecesTakenTopToBottomShareOneDecodeAndGiveTheRowsOfTheirOwnReaders) {
    // A tall photo cut into overlapping horizontal pieces, as a banded export cuts it, read by four
    // threads taking the pieces in order (each holding the rows from the moment it takes a piece
    // until its reader is open): the rows of each piece are byte for byte those of a reader with
    // its own decoder, and the file is decoded once between them, also when cut short.
    const auto whole = gfx::encodeJPEG(*gfx::Image::make(photo(360, 1200, ColorSpace::displayP3())), 0.9);
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + long(whole.size() * 3 / 5));
    const double k = 0.8;   // output pixels a photo pixel, as a photo drawn smaller than it is
    struct Piece {
        gfx::Rect source, target;
    };
    std::vector<Piece> pieces;
    for (double top = 0; top < 1200 * k; top += 64) {
        const double t0 = std::max(0.0, top - 10), t1 = std::min(1200 * k, top + 64 + 10);
        pieces.push_back({{12.5, t0 / k, 330, (t1 - t0) / k}, {3.25, t0, 330 * k, t1 - t0}});
    }
    for (const auto* data : {&whole, &cut}) {
        SCOPED_TRACE(data == &whole ? "whole" : "cut short");
        std::vector<std::vector<std::uint8_t>> own(pieces.size());
        std::vector<char> ownFailed(pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            std::string error;
            auto rows = gfx::JPEGAreaRows::open(data->data(), data->size(), pieces[i].source, pieces[i].target,
                                                ColorSpace::displayP3().get(), &error);
            bool failed = !rows;
            if (rows) own[i] = allRows(*rows, &failed);
            ownFailed[i] = failed;
            if (data == &whole) {
                EXPECT_FALSE(failed) << error;
            }
        }
        if (data == &cut) {
            EXPECT_TRUE(ownFailed.back());
        }

        const std::uint64_t before = gfx::decodeCount();
        auto source = gfx::JPEGAreaSource::make(data->data(), data->size());
        std::vector<std::vector<std::uint8_t>> shared(pieces.size());
        std::vector<char> sharedFailed(pieces.size());
        std::mutex claiming;
        std::size_t next = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (;;) {
                    std::size_t i = 0;
                    std::shared_ptr<void> held;
                    {
                        std::lock_guard lock(claiming);
                        if (next == pieces.size()) return;
                        i = next++;
                        held = source->hold();
                    }
                    std::string error;
                    auto rows = source->open(pieces[i].source, pieces[i].target, ColorSpace::displayP3().get(), &error);
                    held.reset();
                    if (!rows) {
                        sharedFailed[i] = true;
                        continue;
                    }
                    bool failed = false;
                    shared[i] = allRows(*rows, &failed);
                    sharedFailed[i] = failed;
                }
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(source->decoderCount(), 1);
        EXPECT_EQ(gfx::decodeCount(), before + 1);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(sharedFailed[i], ownFailed[i]) << "piece " << i;
            // Where the data breaks off, the rows given before the break may end a batch of rows
            // apart; as far as both go they are the same.
            const std::size_t n = data == &whole ? own[i].size() : std::min(own[i].size(), shared[i].size());
            EXPECT_TRUE(std::equal(own[i].begin(), own[i].begin() + long(n), shared[i].begin(),
                                   shared[i].begin() + long(std::min(n, shared[i].size()))))
                << "piece " << i << ": " << shared[i].size() << " bytes, " << own[i].size() << " from its own reader";
            if (data == &whole) {
                EXPECT_EQ(shared[i].size(), own[i].size()) << "piece " << i;
            }
        }
    }
}

TEST(JPEGAreaSource, AHoldKeepsTheRowsOfAPieceThatOpensLate) {
    // The top piece is taken first (its hold on another thread) but opens after the piece below
    // it has read all its rows: the rows above are neither passed over nor let go meanwhile.
    const auto jpeg = gfx::encodeJPEG(*gfx::Image::make(photo(300, 800, ColorSpace::displayP3())), 0.9);
    auto source = gfx::JPEGAreaSource::make(jpeg.data(), jpeg.size());
    const gfx::Rect top{0, 0, 300, 140}, below{0, 120, 300, 300};
    std::shared_ptr<void> held;
    std::thread([&] { held = source->hold(); }).join();
    std::string error;
    bool failed = false;
    auto lower = source->open(below, below, nullptr, &error);
    ASSERT_TRUE(lower) << error;
    allRows(*lower, &failed);
    auto late = source->open(top, top, nullptr, &error);
    held.reset();
    auto own = gfx::JPEGAreaRows::open(jpeg.data(), jpeg.size(), top, top, nullptr, &error);
    ASSERT_TRUE(late && own) << error;
    bool ownFailed = false;
    EXPECT_TRUE(allRows(*late, &failed) == allRows(*own, &ownFailed));
    EXPECT_FALSE(failed || ownFailed);
    EXPECT_EQ(source->decoderCount(), 1);
}

TEST(JPEGAreaSource, AHoldEndingAsItsReaderOpensFreesTheRowsTheLowestReaderWaitsFor) {
    // A photo taller than the shared rows hold: the top reader fills them while a hold taken for
    // the bottom piece keeps the top rows; when that piece's reader opens (ending the hold), the
    // top reader goes on and both read all their rows.
    const auto jpeg = gfx::encodeJPEG(*gfx::Image::make(photo(2000, 1600, ColorSpace::displayP3())), 0.9);
    auto source = gfx::JPEGAreaSource::make(jpeg.data(), jpeg.size());
    const gfx::Rect all{0, 0, 2000, 1600}, bottom{0, 1200, 2000, 400};
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    std::vector<std::uint8_t> lower;
    bool lowerFailed = true;
    std::thread other([&] {
        auto hold = source->hold();
        {
            std::lock_guard lock(m);
            held = true;
        }
        cv.notify_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));   // the top reader fills the rows
        std::string error;
        auto rows = source->open(bottom, bottom, nullptr, &error);
        if (rows) lower = allRows(*rows, &lowerFailed);
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return held; });
    }
    std::string error;
    auto top = source->open(all, all, nullptr, &error);
    ASSERT_TRUE(top) << error;
    bool failed = true;
    const std::vector<std::uint8_t> upper = allRows(*top, &failed);
    other.join();
    EXPECT_FALSE(failed || lowerFailed);
    EXPECT_EQ(upper.size(), std::size_t(2000) * 4 * 1600);
    EXPECT_EQ(lower.size(), std::size_t(2000) * 4 * 400);
    EXPECT_EQ(source->decoderCount(), 1);
}

TEST(JPEGAreaSource, AReaderTheSharedRowsCannotServeDecodesOnItsOwn) {
    // After the pieces, the top again (let go by then), a smaller reduction, and columns the shared
    // decoder does not keep: each gets a decoder of its own and the rows its own reader gives.
    const auto jpeg = gfx::encodeJPEG(*gfx::Image::make(photo(400, 900, ColorSpace::displayP3())), 0.9);
    auto source = gfx::JPEGAreaSource::make(jpeg.data(), jpeg.size());
    std::string error;
    bool failed = false;
    for (double top = 0; top < 900; top += 100) {
        auto rows = source->open({100, top, 200, 100}, {0, top, 200, 100}, nullptr, &error);
        ASSERT_TRUE(rows) << error;
        allRows(*rows, &failed);
        EXPECT_FALSE(failed);
    }
    EXPECT_EQ(source->decoderCount(), 1);
    struct Case {
        const char* what;
        gfx::Rect source, target;
    };
    int decoders = 1;
    for (const Case& c : {Case{"the top again", {100, 0, 200, 100}, {0, 0, 200, 100}},
                          Case{"a quarter of the pixels", {100, 800, 200, 100}, {0, 0, 50, 25}},
                          Case{"other columns", {0, 850, 60, 50}, {0, 0, 60, 50}}}) {
        SCOPED_TRACE(c.what);
        auto own = gfx::JPEGAreaRows::open(jpeg.data(), jpeg.size(), c.source, c.target, nullptr, &error);
        auto rows = source->open(c.source, c.target, nullptr, &error);
        ASSERT_TRUE(own && rows) << error;
        bool ownFailed = false;
        EXPECT_TRUE(allRows(*rows, &failed) == allRows(*own, &ownFailed));
        EXPECT_FALSE(failed || ownFailed);
        EXPECT_EQ(source->decoderCount(), ++decoders);
    }
    // What the row reader refuses is refused with its reason.
    const std::vector<std::uint8_t> notJPEG(100, 7);
    auto refused = gfx::JPEGAreaSource::make(notJPEG.data(), notJPEG.size());
    error.clear();
    EXPECT_FALSE(refused->open({0, 0, 10, 10}, {0, 0, 10, 10}, nullptr, &error));
    EXPECT_FALSE(error.empty());
}

TEST(JPEGAreaRows, CompositeRowsLayPremultipliedPixelsOverTheOutput) {
    // Opaque pixels replace, clear ones leave, a half-covered one takes half of what lies under it.
    std::vector<std::uint8_t> dst = {10, 20, 30, 255, 10, 20, 30, 255, 200, 100, 50, 255, 0, 0, 0, 0};
    const std::vector<std::uint8_t> src = {1, 2, 3, 255, 9, 9, 9, 0, 50, 60, 70, 128, 64, 64, 64, 128};
    gfx::compositeRows(dst.data(), src.data(), 4);
    const std::vector<std::uint8_t> want = {1, 2, 3, 255, 10, 20, 30, 255, 150, 110, 95, 255, 64, 64, 64, 128};
    EXPECT_EQ(dst, want);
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
        if (c.tops.size() == 1) {
            EXPECT_EQ(joined, single);
        }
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
        if (c.strips == 1) {
            EXPECT_EQ(strips, whole);
        }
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

// The profile as encodeJPEG puts it, for the header edit of a streamed file.
bool addProfile(std::vector<std::uint8_t>& headers, std::string* why) {
    return gfx::codec::replaceJPEGMetadata(headers, nullptr, &ColorSpace::displayP3()->iccProfile(), why);
}

TEST(JPEGStripWriter, StreamsTheFinishedFileInOrderWhicheverStripCompletesFirst) {
    // Strips completed bottom up: nothing reaches the sink before the top strip, then all of it
    // at once, and the pieces make finish()'s file (renumbered markers and one strip included).
    struct Case {
        int w, h;
        double quality;
        std::vector<int> tops;
    };
    const Case cases[] = {
        {300, 203, 0.9, {0, 64, 136}},
        {300, 203, 0.8, {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 176}},
        {200, 100, 0.9, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " q " << c.quality << ", " << c.tops.size() << " strips");
        const gfx::BitmapPtr b = photo(c.w, c.h, ColorSpace::displayP3());
        auto writeStrip = [&](gfx::JPEGStripWriter& w, int s) {
            return w.write(s, reinterpret_cast<const std::uint8_t*>(b->row(w.stripTop(s))), b->bytesPerRow(), w.stripRows(s));
        };
        std::string error;
        auto whole = gfx::JPEGStripWriter::open(c.w, c.h, c.quality, c.tops, &error);
        ASSERT_TRUE(whole) << error;
        for (int s = 0; s < whole->stripCount(); ++s) ASSERT_TRUE(writeStrip(*whole, s));
        const auto joined = whole->finish(&error);
        ASSERT_FALSE(joined.empty()) << error;

        auto writer = gfx::JPEGStripWriter::open(c.w, c.h, c.quality, c.tops, &error);
        ASSERT_TRUE(writer) << error;
        std::vector<std::uint8_t> file;
        writer->streamTo(
            [&](const std::uint8_t* bytes, std::size_t size) {
                file.insert(file.end(), bytes, bytes + size);
                return true;
            },
            addProfile);
        for (int s = writer->stripCount() - 1; s >= 0; --s) {
            ASSERT_TRUE(writeStrip(*writer, s));
            ASSERT_TRUE(writer->complete(s, &error)) << error;
            if (s > 0) {
                EXPECT_TRUE(file.empty()) << "strip " << s << " went out before the strips above it";
            }
        }
        ASSERT_TRUE(writer->finishStream(&error)) << error;
        EXPECT_EQ(file, joined);
    }
}

TEST(JPEGStripWriter, ProfileEditStreamsFinishsFile) {
    // The writer's own edit, strips completed in order: the bytes finish() gives, profile in.
    const gfx::BitmapPtr b = photo(300, 203, ColorSpace::displayP3());
    const std::vector<int> tops{0, 16, 48, 192};
    std::string error;
    auto encode = [&](bool streamed) {
        auto writer = gfx::JPEGStripWriter::open(300, 203, 0.9, tops, &error);
        std::vector<std::uint8_t> file;
        if (!writer) return file;
        if (streamed)
            writer->streamTo([&](const std::uint8_t* p, std::size_t n) { file.insert(file.end(), p, p + n); return true; },
                             gfx::JPEGStripWriter::profileEdit());
        for (int s = 0; s < writer->stripCount(); ++s) {
            EXPECT_TRUE(writer->write(s, reinterpret_cast<const std::uint8_t*>(b->row(writer->stripTop(s))), b->bytesPerRow(),
                                      writer->stripRows(s)));
            if (streamed) {
                EXPECT_TRUE(writer->complete(s, &error)) << error;
            }
        }
        if (!streamed) return writer->finish(&error);
        EXPECT_TRUE(writer->finishStream(&error)) << error;
        return file;
    };
    const std::vector<std::uint8_t> joined = encode(false), streamed = encode(true);
    ASSERT_FALSE(joined.empty()) << error;
    EXPECT_EQ(streamed, joined);
    gfx::DecodeResult r = gfx::decodeImage(streamed);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->image->bitmap()->colorSpace()->isSame(*ColorSpace::displayP3()));
}

TEST(JPEGStripWriter, StreamingStopsAtTheFirstFailure) {
    const gfx::BitmapPtr b = photo(120, 200, ColorSpace::displayP3());
    const std::vector<int> tops{0, 64, 128};
    auto row = [&](int y) { return reinterpret_cast<const std::uint8_t*>(b->row(y)); };
    std::string error;

    // The sink refuses its second piece: the strip that brought it fails, and so does all after.
    auto writer = gfx::JPEGStripWriter::open(120, 200, 0.9, tops, &error);
    ASSERT_TRUE(writer) << error;
    int pieces = 0;
    writer->streamTo([&](const std::uint8_t*, std::size_t) { return ++pieces < 2; }, addProfile);
    ASSERT_TRUE(writer->write(0, row(0), b->bytesPerRow(), 64));
    EXPECT_FALSE(writer->complete(0, &error));
    EXPECT_NE(error.find("could not be written"), std::string::npos) << error;
    ASSERT_TRUE(writer->write(1, row(64), b->bytesPerRow(), 64));
    EXPECT_FALSE(writer->complete(1, &error));
    EXPECT_FALSE(writer->finishStream(&error));

    // A strip short of rows, one completed twice, and one never completed.
    writer = gfx::JPEGStripWriter::open(120, 200, 0.9, tops, &error);
    std::vector<std::uint8_t> file;
    writer->streamTo([&](const std::uint8_t* p, std::size_t n) { file.insert(file.end(), p, p + n); return true; }, {});
    ASSERT_TRUE(writer->write(0, row(0), b->bytesPerRow(), 64));
    ASSERT_TRUE(writer->complete(0, &error)) << error;
    EXPECT_FALSE(writer->complete(0, &error)) << "completed twice";
    ASSERT_TRUE(writer->write(2, row(128), b->bytesPerRow(), 72));
    ASSERT_TRUE(writer->complete(2, &error)) << error;
    EXPECT_FALSE(writer->finishStream(&error)) << "the middle strip is missing";
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    ASSERT_TRUE(writer->write(1, row(64), b->bytesPerRow(), 10));
    EXPECT_FALSE(writer->complete(1, &error)) << "rows are missing";
    EXPECT_FALSE(writer->finishStream(&error));
}

TEST(JPEGStripWriter, StreamedPicturesHaveTheBytesOfAnyOtherCutIntoStrips) {
    // Every row of blocks restarts, so the file does not depend on how many strips it was cut
    // into (from two on), nor on which thread encoded which.
    const gfx::BitmapPtr b = photo(160, 1500, ColorSpace::displayP3());
    for (double quality : {0.9, 0.75}) {
        std::string error;
        const auto reference = gfx::codec::encodeJPEGInStrips(*b, quality, 3, &error);
        ASSERT_FALSE(reference.empty()) << error;
        for (int threads : {2, 5}) {
            SCOPED_TRACE(::testing::Message() << "q " << quality << ", " << threads << " threads");
            std::vector<std::uint8_t> file;
            std::size_t pieces = 0;
            const bool ok = gfx::codec::streamJPEGInStrips(
                *b, quality, threads,
                [&](const std::uint8_t* p, std::size_t n) {
                    ++pieces;
                    file.insert(file.end(), p, p + n);
                    return true;
                },
                addProfile, &error);
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(file, reference);
            EXPECT_GT(pieces, std::size_t(threads)) << "the file came in one piece";
        }
    }
    // A picture encodeJPEG takes whole is left to it: nothing is written.
    bool wrote = false;
    std::string error;
    EXPECT_EQ(gfx::codec::streamJPEG(*gfx::Image::make(b), 0.9,
                                     [&](const std::uint8_t*, std::size_t) { return wrote = true; }, {}, &error),
              gfx::codec::JPEGStream::Whole);
    EXPECT_FALSE(wrote);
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

TEST(AreaKernels, TheWideKernelsGiveTheNumbersOfThePortableOnes) {
#if defined(VL_AREA_AVX2)
    if (!gfx::pixel::area::hasAVX2()) GTEST_SKIP() << "no AVX2 here";
    namespace area = gfx::pixel::area;
    std::mt19937 random(7);
    // Weights of `count` taps (even), adding up to kOne as the reduction's do, a 0 last at times.
    auto weights = [&](int count) {
        std::vector<std::int16_t> w(std::size_t(count), 0);
        std::int32_t left = area::kOne;
        const int used = random() % 2 ? count : count - 1;
        for (int k = 0; k < used; ++k) {
            const std::int32_t share = k + 1 == used ? left : std::int32_t(random() % std::uint32_t(left / 2 + 1));
            w[std::size_t(k)] = std::int16_t(std::min<std::int32_t>(share, area::kOne - 1));
            left -= share;
        }
        return w;
    };
    // Down, rows of a length that leaves a tail: the rounded sums of weightRows over the pairs.
    for (int count : {2, 4, 6}) {
        constexpr std::size_t n = 4 * 103;
        std::vector<std::vector<std::uint8_t>> rows(std::size_t(count), std::vector<std::uint8_t>(n, 0));
        std::vector<const std::uint8_t*> at;
        for (auto& r : rows) {
            for (auto& b : r) b = std::uint8_t(random() % 256 < 64 ? 255 : random() % 256);
            at.push_back(r.data());
        }
        const std::vector<std::int16_t> w = weights(count);
        std::vector<std::int32_t> sums(n);
        for (int k = 0; k < count; k += 2)
            area::weightRows(sums.data(), at[std::size_t(k)], at[std::size_t(k) + 1], w[std::size_t(k)], w[std::size_t(k) + 1], n, k == 0);
        std::vector<std::int16_t> got(n, -1);
        area::weightRowsToValuesAVX2(got.data(), at.data(), w.data(), count, n);
        constexpr int kShift = area::kWeightBits - area::kFractionBits;
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(got[i], std::int16_t((sums[i] + (1 << (kShift - 1))) >> kShift)) << "count " << count << ", value " << i;
    }
    // Across: pixels of two and of four columns, in any order, against sumColumns.
    constexpr int kPixels = 57, kColumns = 90;
    std::vector<std::int16_t> values(std::size_t(kColumns + 4) * 4, 0);
    for (std::size_t i = 0; i < std::size_t(kColumns) * 4; ++i) values[i] = std::int16_t(random() % 32641);
    std::vector<int> first(kPixels);
    std::vector<std::int16_t> wide(std::size_t(kPixels) * 16, 0);
    std::vector<std::uint8_t> want(std::size_t(kPixels) * 4), got(std::size_t(kPixels) * 4);
    for (int x = 0; x < kPixels; ++x) {
        const int count = random() % 2 ? 2 : 4;
        first[std::size_t(x)] = int(random() % std::uint32_t(kColumns - count + 1));
        const std::vector<std::int16_t> w = weights(count);
        for (int k = 0; k < count; k += 2)
            for (int c = 0; c < 4; ++c) {
                wide[std::size_t(x) * 16 + std::size_t(k * 4 + 2 * c)] = w[std::size_t(k)];
                wide[std::size_t(x) * 16 + std::size_t(k * 4 + 2 * c + 1)] = w[std::size_t(k) + 1];
            }
        area::sumColumns(values.data() + std::size_t(first[std::size_t(x)]) * 4, w.data(), count, want.data() + std::size_t(x) * 4);
    }
    area::sumFourColumnsAVX2(values.data(), first.data(), wide.data(), kPixels, got.data());
    EXPECT_EQ(got, want);
#else
    GTEST_SKIP() << "no AVX2 kernels on this machine";
#endif
}

}  // namespace
