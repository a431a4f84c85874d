// Pictures encoded in pieces at once (ParallelEncoding): a PNG's image data deflated in bands and
// joined into one zlib stream, a JPEG in strips. The files must be whole for other people's readers
// (zlib's own single-stream inflate, exiftool) and decode to the pixels of the one-piece files.
#include "platform/gfx/codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "platform/base/files.h"
#include "platform/gfx/internal/codec_internal.h"
#include "platform/gfx/parallel_encoding.h"
#include "platform/gfx/picture_check.h"
#include "platform/gfx/test_support.h"

namespace gfx {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t be32at(const Bytes& d, std::size_t at) {
    return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 | std::uint32_t(d[at + 2]) << 8 | d[at + 3];
}

// A photo-like picture: noisy areas beside flat ones, and with alpha every coverage from clear to
// opaque (premultiplied, as bitmaps hold it).
BitmapPtr picture(int w, int h, bool alpha, const ColorSpacePtr& space, unsigned seed) {
    BitmapPtr b = Bitmap::create(w, h, alpha ? AlphaInfo::PremultipliedFirst : AlphaInfo::NoneSkipFirst, space);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<std::uint8_t*>(b->row(y));
        for (int x = 0; x < w; ++x, p += 4) {
            const bool flat = (x / 16 + y / 16) % 3 == 0;
            const unsigned a = !alpha ? 255u : (x % 11 == 0 ? 0u : (x % 7 == 0 ? 255u : unsigned(x * 7 + y * 3) % 256u));
            for (int c = 0; c < 3; ++c) {
                const unsigned v = flat ? unsigned(40 * c + x / 16 * 5) % 256u : unsigned(rng() % 256u);
                p[c] = std::uint8_t(v * a / 255);
            }
            p[3] = std::uint8_t(a);
        }
    }
    return b;
}

// The IDAT chunks' bytes joined, as a reader sees the image data.
Bytes imageData(const Bytes& png) {
    Bytes data;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t n = be32at(png, at);
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) data.insert(data.end(), png.begin() + long(at + 8), png.begin() + long(at + 8 + n));
        at += 12 + n;
    }
    return data;
}

// The image data inflated as one zlib stream (its Adler-32 checked by zlib), nothing after its end.
Bytes inflateWhole(const Bytes& data, std::size_t expected, std::string* why) {
    Bytes out(expected + 1);
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) *why = std::string("inflate ended with ") + std::to_string(rc) + (z.msg ? z.msg : "");
    else if (z.avail_in != 0) *why = "bytes after the end of the stream";
    out.resize(out.size() - z.avail_out);
    return out;
}

// The decoded pixels of two files are the same, byte for byte.
void expectSamePixels(const Bytes& a, const Bytes& b) {
    auto da = decodeImage(a), db = decodeImage(b);
    ASSERT_TRUE(da) << da.error();
    ASSERT_TRUE(db) << db.error();
    const Bitmap& x = *da->image->bitmap();
    const Bitmap& y = *db->image->bitmap();
    ASSERT_EQ(x.width(), y.width());
    ASSERT_EQ(x.height(), y.height());
    ASSERT_EQ(x.hasAlpha(), y.hasAlpha());
    for (int row = 0; row < x.height(); ++row)
        ASSERT_EQ(0, std::memcmp(x.row(row), y.row(row), x.bytesPerRow())) << "row " << row;
}

TEST(ParallelEncoding, PNGPiecesAreOneZlibStreamWithTheOnePieceFilesPixels) {
    struct Case {
        int w, h;
        bool alpha;
        int pieces;
        bool srgb;   // pixels converted into Display P3 as they are written
    };
    const Case cases[] = {
        {1, 1, false, 1, false},   {1, 9, true, 4, false},     {9, 1, false, 3, false},   {333, 97, true, 7, false},
        {257, 64, false, 64, true}, {101, 5, true, 50, false}, {1031, 517, true, 16, true}, {640, 480, false, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.alpha ? " alpha" : "") + " in " +
                     std::to_string(c.pieces) + (c.srgb ? " from sRGB" : ""));
        const BitmapPtr b = picture(c.w, c.h, c.alpha, c.srgb ? ColorSpace::sRGB() : ColorSpace::displayP3(), unsigned(c.w * 31 + c.h));
        std::string error;
        const Bytes pieces = codec::encodePNGInPieces(*b, c.srgb ? b->colorSpace().get() : nullptr, ColorSpace::displayP3().get(),
                                                      ColorSpace::displayP3()->iccProfile(), c.pieces, &error);
        ASSERT_FALSE(pieces.empty()) << error;
        EXPECT_TRUE(codec::checkPNG(pieces.data(), pieces.size(), &error)) << error;

        const std::size_t rowBytes = std::size_t(c.w) * (c.alpha ? 4 : 3) + 1;
        std::string why;
        const Bytes raw = inflateWhole(imageData(pieces), rowBytes * std::size_t(c.h), &why);
        EXPECT_EQ(why, "");
        ASSERT_EQ(raw.size(), rowBytes * std::size_t(c.h));
        for (int y = 0; y < c.h; ++y) ASSERT_LE(raw[std::size_t(y) * rowBytes], 4) << "row " << y;

        const Bytes whole = encodePNG(*Image::make(b));
        ASSERT_FALSE(whole.empty());
        expectSamePixels(pieces, whole);
        // The rows are filtered as libpng filters them: the same filtered bytes, so the same size
        // within what the bands' flushes and fresh starts cost.
        std::string wholeWhy;
        const Bytes wholeRaw = inflateWhole(imageData(whole), rowBytes * std::size_t(c.h), &wholeWhy);
        EXPECT_EQ(raw, wholeRaw);
    }
}

// A picture large enough to be shared out, drawn once for the tests below.
const BitmapPtr& largePicture(bool alpha) {
    static const BitmapPtr opaque = picture(1501, 1399, false, ColorSpace::displayP3(), 7);
    static const BitmapPtr clear = picture(1501, 1399, true, ColorSpace::displayP3(), 8);
    return alpha ? clear : opaque;
}

TEST(ParallelEncoding, TheScopeSplitsLargePicturesAndKeepsTheirPixels) {
    ASSERT_GE(std::int64_t(1501) * 1399, kParallelEncodePixels);
    const ImagePtr png = Image::make(largePicture(true));
    const Bytes pngWhole = encodePNG(*png);
    Bytes pngPieces;
    {
        ParallelEncoding scope;
        EXPECT_TRUE(ParallelEncoding::active());
        pngPieces = encodePNG(*png);
    }
    EXPECT_FALSE(ParallelEncoding::active());
    ASSERT_FALSE(pngPieces.empty());
    EXPECT_NE(pngPieces, pngWhole);   // the pieces' file, not libpng's
    expectSamePixels(pngPieces, pngWhole);

    // JPEG: strips joined by restart markers (a restart interval in the headers), the same pixels.
    const ImagePtr jpeg = Image::make(largePicture(false));
    for (double quality : {0.9, 0.7}) {
        SCOPED_TRACE(quality);
        const Bytes whole = encodeJPEG(*jpeg, quality);
        Bytes strips;
        {
            ParallelEncoding scope;
            strips = encodeJPEG(*jpeg, quality);
        }
        auto hasRestartInterval = [](const Bytes& d) {
            for (std::size_t i = 0; i + 1 < d.size(); ++i)
                if (d[i] == 0xFF && d[i + 1] == 0xDD) return true;
            return false;
        };
        EXPECT_FALSE(hasRestartInterval(whole));
        EXPECT_TRUE(hasRestartInterval(strips));
        expectSamePixels(strips, whole);
    }

    // Small pictures stay in one piece inside the scope.
    const ImagePtr small = Image::make(picture(300, 200, true, ColorSpace::displayP3(), 9));
    Bytes inScope;
    {
        ParallelEncoding scope;
        inScope = encodePNG(*small);
    }
    EXPECT_EQ(inScope, encodePNG(*small));
}

TEST(ParallelEncoding, FilesWrittenInPiecesCarryTheirMetadata) {
    test::TempDir dir;
    base::Value::Dictionary tiff;
    tiff["Model"] = base::Value("Bench Camera");
    base::Value::Dictionary props;
    props["{TIFF}"] = base::Value(tiff);
    const base::Value properties(props);
    for (bool alpha : {true, false}) {
        const std::string path = dir.file(alpha ? "pieces.png" : "strips.jpg");
        {
            ParallelEncoding scope;
            const auto written = writeImageFile(path, *Image::make(largePicture(alpha)),
                                                alpha ? ImageFileType::PNG : ImageFileType::JPEG, 0.9, &properties);
            ASSERT_TRUE(written) << written.error();
        }
        EXPECT_EQ(test::run("exiftool -s3 -Model '" + path + "'"), "Bench Camera") << path;
        EXPECT_EQ(test::run("exiftool -s3 -ImageSize '" + path + "'"), "1501x1399") << path;
        auto bytes = base::files::readFile(path);
        ASSERT_TRUE(bytes) << bytes.error();
        const Bytes data(bytes->begin(), bytes->end());
        const base::Status check = checkPicture(data);
        EXPECT_TRUE(check) << check.error();
        expectSamePixels(data, encodeImage(*Image::make(largePicture(alpha)), alpha ? ImageFileType::PNG : ImageFileType::JPEG));
    }
}

}  // namespace
}  // namespace gfx
