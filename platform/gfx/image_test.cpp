#include "platform/gfx/image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "platform/gfx/internal/qt_bridge.h"

namespace {

using gfx::AlphaInfo;
using gfx::Bitmap;
using gfx::Image;
using gfx::Orientation;
using gfx::Rect;
using gfx::RGBA8;

// A pixel that names its stored position: red = 10 x + y + 1.
RGBA8 tag(int x, int y) { return {static_cast<std::uint8_t>(10 * x + y + 1), 0, 0, 255}; }

std::shared_ptr<Bitmap> taggedBitmap(int w, int h, AlphaInfo alpha = AlphaInfo::PremultipliedFirst) {
    auto b = Bitmap::create(w, h, alpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, tag(x, y));
    return b;
}

TEST(Bitmap, StorageIsPremultipliedBGRA) {
    auto b = Bitmap::create(3, 2);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->bytesPerRow(), 12u);
    EXPECT_TRUE(b->hasAlpha());
    EXPECT_EQ(b->pixelAt(2, 1), (RGBA8{0, 0, 0, 0}));
    b->setPixel(1, 0, {255, 100, 0, 128});
    const std::uint8_t* px = b->data() + 4;
    EXPECT_EQ(px[0], 0);    // B
    EXPECT_EQ(px[1], 50);   // G, 100 * 128 / 255
    EXPECT_EQ(px[2], 128);  // R
    EXPECT_EQ(px[3], 128);  // A
    EXPECT_EQ(b->pixelAt(1, 0), (RGBA8{255, 100, 0, 128}));
    EXPECT_EQ(b->pixelAt(-1, 0), (RGBA8{}));
    EXPECT_EQ(b->pixelAt(3, 0), (RGBA8{}));

    // Qt sees the same pixels through the wrapper, without a copy.
    const QImage q = gfx::qt::wrapConst(*b);
    EXPECT_EQ(q.constBits(), b->data());
    EXPECT_EQ(q.pixel(1, 0), 0x80803200u);

    // Layouts without alpha start opaque black and keep alpha 255.
    auto opaque = Bitmap::create(2, 2, AlphaInfo::NoneSkipLast, gfx::ColorSpace::sRGB());
    EXPECT_FALSE(opaque->hasAlpha());
    EXPECT_EQ(opaque->pixelAt(0, 0), (RGBA8{0, 0, 0, 255}));
    opaque->setPixel(0, 0, {10, 20, 30, 7});
    EXPECT_EQ(opaque->pixelAt(0, 0), (RGBA8{10, 20, 30, 255}));
    auto copy = opaque->copy();
    EXPECT_EQ(copy->alphaInfo(), AlphaInfo::NoneSkipLast);
    EXPECT_EQ(copy->colorSpace()->kind(), gfx::ColorSpace::Kind::SRGB);
    EXPECT_EQ(std::memcmp(copy->data(), opaque->data(), opaque->byteCount()), 0);
    EXPECT_NE(copy->data(), opaque->data());

    // A picture with alpha made into an opaque bitmap is shown over black.
    QImage half(1, 1, QImage::Format_ARGB32);
    half.setPixel(0, 0, 0x80ff0000u);
    auto flat = gfx::qt::bitmapFromQImage(half, AlphaInfo::None, gfx::ColorSpace::displayP3());
    EXPECT_EQ(flat->pixelAt(0, 0), (RGBA8{128, 0, 0, 255}));
}

TEST(Bitmap, RefusesBadSizesBeforeAllocating) {
    EXPECT_EQ(Bitmap::create(0, 10), nullptr);
    EXPECT_EQ(Bitmap::create(10, -1), nullptr);
    EXPECT_EQ(Bitmap::create(INT_MIN, INT_MIN), nullptr);
    EXPECT_EQ(Bitmap::create(INT_MAX, INT_MAX), nullptr);  // the product overflows 32 bits
    EXPECT_EQ(Bitmap::create(20000, 10001), nullptr);      // just over 200 megapixels
    EXPECT_EQ(gfx::pixelCap(), 200'000'000);
    gfx::setPixelCap(100);
    EXPECT_TRUE(Bitmap::create(10, 10));
    EXPECT_EQ(Bitmap::create(10, 11), nullptr);
    EXPECT_EQ(gfx::qt::bitmapFromQImage(QImage(11, 10, QImage::Format_ARGB32), AlphaInfo::Last, nullptr), nullptr);
    gfx::setPixelCap(0);
    EXPECT_EQ(gfx::pixelCap(), 200'000'000);
}

TEST(Bitmap, LargePixelBlocksAreReusedForTheNextBitmapOfTheirSize) {
    gfx::PixelStoragePool::drain();
    const int w = 2048, h = 1024;   // 8 MiB, the smallest block kept
    const std::uint8_t* first = nullptr;
    {
        auto a = Bitmap::create(w, h);
        ASSERT_TRUE(a);
        first = a->data();
    }
    EXPECT_EQ(gfx::PixelStoragePool::keptBytes(), std::size_t(w) * h * 4);
    // Another size takes nothing from the pool; the same size takes the block back, and create()
    // still clears it.
    auto other = Bitmap::create(w, h + 1);
    EXPECT_EQ(gfx::PixelStoragePool::keptBytes(), std::size_t(w) * h * 4);
    auto b = Bitmap::create(w, h, AlphaInfo::NoneSkipFirst);
    EXPECT_EQ(b->data(), first);
    EXPECT_EQ(gfx::PixelStoragePool::keptBytes(), 0u);
    EXPECT_EQ(b->pixelAt(w - 1, h - 1), (RGBA8{0, 0, 0, 255}));
    // Small bitmaps are never kept, and the pool never holds more than its limit.
    { auto small = Bitmap::create(100, 100); }
    EXPECT_EQ(gfx::PixelStoragePool::keptBytes(), 0u);
    {
        std::vector<gfx::BitmapPtr> many;
        for (std::size_t i = 0; i * std::size_t(w) * h * 4 <= gfx::PixelStoragePool::kMaxBytes; ++i)
            many.push_back(Bitmap::createUninitialized(w, h));
    }
    EXPECT_LE(gfx::PixelStoragePool::keptBytes(), gfx::PixelStoragePool::kMaxBytes);
    gfx::PixelStoragePool::drain();
    EXPECT_EQ(gfx::PixelStoragePool::keptBytes(), 0u);
}

TEST(Image, OrientationsShowTheUprightPicture) {
    // Stored 3 x 2:   A B C
    //                 D E F
    // and how a viewer shows it for each EXIF orientation (rows top to bottom).
    enum { A = 1, B = 11, C = 21, D = 2, E = 12, F = 22 };  // tag() of each stored position
    struct Case {
        int exif;
        Orientation orientation;
        int width, height;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {1, Orientation::Up, 3, 2, {A, B, C, D, E, F}},
        {2, Orientation::UpMirrored, 3, 2, {C, B, A, F, E, D}},
        {3, Orientation::Down, 3, 2, {F, E, D, C, B, A}},
        {4, Orientation::DownMirrored, 3, 2, {D, E, F, A, B, C}},
        {5, Orientation::LeftMirrored, 2, 3, {A, D, B, E, C, F}},  // row 0 is the left side, column 0 the top
        {6, Orientation::Right, 2, 3, {D, A, E, B, F, C}},         // shown turned 90 degrees clockwise
        {7, Orientation::RightMirrored, 2, 3, {F, C, E, B, D, A}}, // row 0 is the right side, column 0 the bottom
        {8, Orientation::Left, 2, 3, {C, F, B, E, A, D}},          // shown turned 90 degrees anticlockwise
    };
    auto stored = taggedBitmap(3, 2);
    stored->setColorSpace(gfx::ColorSpace::sRGB());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exif);
        EXPECT_EQ(gfx::orientationFromExif(c.exif), c.orientation);
        EXPECT_EQ(gfx::exifFromOrientation(c.orientation), c.exif);
        const auto image = Image::make(stored, 2.0, c.orientation);
        EXPECT_EQ(image->pixelSize(), (gfx::Size{double(c.width), double(c.height)}));
        EXPECT_EQ(image->size(), (gfx::Size{c.width / 2.0, c.height / 2.0}));
        const auto upright = image->upright();
        ASSERT_TRUE(upright);
        EXPECT_EQ(upright->orientation(), Orientation::Up);
        EXPECT_EQ(upright->bitmapWidth(), c.width);
        EXPECT_EQ(upright->scale(), 2.0);
        EXPECT_EQ(upright->bitmap()->colorSpace()->kind(), gfx::ColorSpace::Kind::SRGB);
        const auto transform = gfx::orientationTransform(c.orientation, 3, 2);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int want = c.rows[y * c.width + x];
                EXPECT_EQ(image->pixelAt(x, y).r, want) << x << "," << y;
                EXPECT_EQ(upright->bitmap()->pixelAt(x, y).r, want) << x << "," << y;
                // The transform takes the upright pixel's centre into the stored pixel.
                const gfx::Point s = transform.apply(gfx::Point{x + 0.5, y + 0.5});
                EXPECT_EQ(stored->pixelAt(int(s.x), int(s.y)).r, want) << x << "," << y;
            }
        EXPECT_EQ(image->pixelAt(c.width, 0), (RGBA8{}));
    }
    EXPECT_EQ(gfx::orientationFromExif(0), Orientation::Up);
    EXPECT_EQ(gfx::orientationFromExif(9), Orientation::Up);
}

TEST(Image, UprightKeepsAlphaLayoutOfLargeSidewaysBitmaps) {
    // Bigger than one copy tile, with odd sides, and with translucent pixels kept as stored.
    auto stored = Bitmap::create(131, 70, AlphaInfo::PremultipliedLast);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 131; ++x)
            stored->setPixel(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9, 200});
    const auto up = Image::make(stored, 1, Orientation::Right)->upright();
    ASSERT_EQ(up->bitmapWidth(), 70);
    ASSERT_EQ(up->bitmapHeight(), 131);
    EXPECT_EQ(up->bitmap()->alphaInfo(), AlphaInfo::PremultipliedLast);
    for (int y = 0; y < 131; y += 13)
        for (int x = 0; x < 70; x += 7) EXPECT_EQ(up->bitmap()->row(y)[x], stored->row(70 - 1 - x)[y]);
}

TEST(Image, CropsTheStoredBitmap) {
    auto stored = taggedBitmap(10, 8);
    const auto image = Image::make(stored, 3.0, Orientation::Right);
    struct Case {
        const char* name;
        Rect request;
        Rect want;  // null: no image
    };
    const double inf = INFINITY;
    const Case cases[] = {
        {"whole pixels", {2, 3, 4, 2}, {2, 3, 4, 2}},
        {"fractional grows outwards", {1.5, 2.2, 3.0, 1.1}, {1, 2, 4, 2}},
        {"clipped at the origin", {-3, -3, 5, 5}, {0, 0, 2, 2}},
        {"clipped at the far edges", {8, 6, 100, 100}, {8, 6, 2, 2}},
        {"negative size", {6, 5, -2, -3}, {4, 2, 2, 3}},
        {"infinite", {0, 0, inf, inf}, {0, 0, 10, 8}},
        {"whole bitmap", {0, 0, 10, 8}, {0, 0, 10, 8}},
        {"only touching", {10, 0, 5, 5}, Rect::null()},
        {"missing", {20, 20, 5, 5}, Rect::null()},
        {"empty", {3, 3, 0, 5}, Rect::null()},
        {"NaN", {NAN, 0, 5, 5}, Rect::null()},
        {"null", Rect::null(), Rect::null()},
        {"minus infinity", {-inf, -inf, inf, inf}, Rect::null()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto crop = image->cropped(c.request);
        if (c.want.isNull()) {
            EXPECT_EQ(crop, nullptr);
            continue;
        }
        ASSERT_TRUE(crop);
        EXPECT_EQ(crop->bitmapWidth(), c.want.width());
        EXPECT_EQ(crop->bitmapHeight(), c.want.height());
        EXPECT_EQ(crop->orientation(), Orientation::Right);
        EXPECT_EQ(crop->scale(), 3.0);
        const int x0 = int(c.want.x()), y0 = int(c.want.y());
        EXPECT_EQ(crop->bitmap()->pixelAt(0, 0), tag(x0, y0));
        EXPECT_EQ(crop->bitmap()->pixelAt(int(c.want.width()) - 1, int(c.want.height()) - 1),
                  tag(x0 + int(c.want.width()) - 1, y0 + int(c.want.height()) - 1));
    }
}

TEST(Image, MakeAndConvert) {
    EXPECT_EQ(Image::make(nullptr), nullptr);
    auto b = taggedBitmap(2, 2);
    EXPECT_EQ(Image::make(b, 0), nullptr);
    EXPECT_EQ(Image::make(b, NAN), nullptr);
    const auto img = Image::make(b, 2);
    EXPECT_EQ(img->withScale(3)->bitmap(), img->bitmap());
    EXPECT_EQ(img->withOrientation(Orientation::Left)->size(), (gfx::Size{1, 1}));

    // An sRGB bitmap converted into P3 takes the colour maths' values (within a rounding step).
    auto srgb = Bitmap::create(1, 1, AlphaInfo::PremultipliedFirst, gfx::ColorSpace::sRGB());
    srgb->setPixel(0, 0, {255, 0, 0, 255});
    const auto p3 = srgb->convertedTo(gfx::ColorSpace::displayP3());
    ASSERT_TRUE(p3);
    EXPECT_EQ(p3->colorSpace()->kind(), gfx::ColorSpace::Kind::DisplayP3);
    const RGBA8 want = gfx::Color::srgb255(255, 0, 0).toP3Bytes();
    const RGBA8 got = p3->pixelAt(0, 0);
    EXPECT_NEAR(got.r, want.r, 1);
    EXPECT_NEAR(got.g, want.g, 1);
    EXPECT_NEAR(got.b, want.b, 1);
    EXPECT_EQ(srgb->pixelAt(0, 0), (RGBA8{255, 0, 0, 255}));  // the source is untouched
}

}  // namespace
