// Decoding and encoding real files: colour tags, orientation, alpha, bad input, atomic writes,
// thumbnails, HEIF/WebP/GIF, and named bundle pictures. Files written here are checked with other
// people's tools (exiftool, ImageMagick) where the claim is about the file itself.
#include "platform/gfx/codec.h"

#include <gif_lib.h>
#include <libheif/heif.h>
#include <webp/encode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/base/files.h"
#include "platform/gfx/context.h"
#include "platform/gfx/metadata.h"
#include "platform/gfx/named_image.h"
#include "platform/gfx/pixel_ops.h"
#include "platform/gfx/picture_check.h"
#include "platform/gfx/test_support.h"

namespace gfx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using test::run;
using test::TempDir;

// Write errors are not reported here; they show up when the test reads the file back. The stream
// closes on return, so a tool started next sees the complete file.
void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A failed read marks the test as failed but does not stop it: the caller gets empty bytes and
// carries on, so callers that need the contents must check for that themselves.
Bytes readBytes(const std::string& path) {
    base::Result<Bytes> b = base::files::readFile(path);
    EXPECT_TRUE(b) << b.error();
    return b ? *b : Bytes{};
}

// The tolerance is inclusive and applies to each channel separately, alpha among them. With a
// tolerance of 3, a difference of 3 in all four channels still counts as near.
bool near(RGBA8 a, RGBA8 b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

std::string str(RGBA8 c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a) + ")";
}

// Display P3 is the default because the encoders convert to that space: a picture already in it
// keeps its numbers, so a PNG round trip can be compared exactly.
BitmapPtr solid(int w, int h, RGBA8 c, AlphaInfo alpha = AlphaInfo::NoneSkipFirst, ColorSpacePtr space = ColorSpace::displayP3()) {
    BitmapPtr b = Bitmap::create(w, h, alpha, std::move(space));
    b->fill(c);
    return b;
}

// Four quadrants in distinct colours (top-left, top-right, bottom-left, bottom-right), so that any
// turn or mirror of the picture is visible.
const RGBA8 kQuadrant[4] = {{220, 30, 30, 255}, {30, 200, 40, 255}, {30, 40, 210, 255}, {240, 240, 240, 255}};

// The lower half adds 2 and the right half adds 1 to the index. In a 64 x 48 picture, (40, 10)
// gives 0 + 1, the top-right colour. With an odd side the middle row or column belongs to the
// lower or right half.
RGBA8 quadrantColorAt(int x, int y, int w, int h) { return kQuadrant[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)]; }

BitmapPtr quadrants(int w, int h) {
    BitmapPtr b = Bitmap::create(w, h, AlphaInfo::NoneSkipFirst, ColorSpace::displayP3());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b->setPixel(x, y, quadrantColorAt(x, y, w, h));
    return b;
}

// Checks the centre of each quadrant of an upright picture.
void expectQuadrants(const Bitmap& b, int tolerance) {
    // The samples sit at the quarter points, as far as possible from the edges between colours, so
    // JPEG ringing and resize filters do not reach them. For 64 x 48 they are x = 16 and 48, y =
    // 12 and 36.
    const int w = b.width(), h = b.height();
    const int xs[2] = {w / 4, 3 * w / 4}, ys[2] = {h / 4, 3 * h / 4};
    // q % 2 picks the column and q / 2 the row, which is the order of kQuadrant.
    for (int q = 0; q < 4; ++q) {
        RGBA8 got = b.pixelAt(xs[q % 2], ys[q / 2]);
        EXPECT_TRUE(near(got, kQuadrant[q], tolerance)) << "quadrant " << q << ": " << str(got) << " vs " << str(kQuadrant[q]);
    }
}

// The stored pixels of a file whose EXIF orientation is `o` and whose upright picture is `u`, by the
// EXIF definitions of where the stored 0th row and column go.
BitmapPtr storedForOrientation(const Bitmap& u, int o) {
    // W and H belong to the upright picture. Orientations 5 to 8 include a quarter turn, so the
    // stored bitmap has its sides swapped: a 64 x 48 picture with orientation 6 is stored as 48 x
    // 64.
    const int W = u.width(), H = u.height();
    const bool swap = o >= 5;
    BitmapPtr s = Bitmap::create(swap ? H : W, swap ? W : H, AlphaInfo::NoneSkipFirst, u.colorSpace());
    for (int y = 0; y < s->height(); ++y) {
        for (int x = 0; x < s->width(); ++x) {
            int ux = x, uy = y;
            // Works backwards: for each stored pixel it finds the upright pixel that belongs
            // there. With orientation 6 and a 64 x 48 picture, stored (0, 0) takes upright (63, 0)
            // and stored (47, 0) takes (63, 47), so the first stored row is the upright right-hand
            // column. The values 1 to 8 are the only ones this mapping is meant for.
            switch (o) {
            case 1: break;
            case 2: ux = W - 1 - x; break;
            case 3: ux = W - 1 - x; uy = H - 1 - y; break;
            case 4: uy = H - 1 - y; break;
            case 5: ux = y; uy = x; break;
            case 6: ux = W - 1 - y; uy = x; break;
            case 7: ux = W - 1 - y; uy = H - 1 - x; break;
            case 8: ux = y; uy = H - 1 - x; break;
            }
            s->setPixel(x, y, u.pixelAt(ux, uy));
        }
    }
    return s;
}

// The CRC-32 that PNG uses, one bit at a time with the reflected polynomial: the register starts
// as all ones and is inverted at the end. Both steps are part of the definition, and a reader
// would reject the chunk without them.
std::uint32_t pngCRC(const std::uint8_t* d, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= d[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

void putBE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// A PNG whose IHDR claims another size (with a correct CRC, so only the size is wrong).
Bytes pngClaiming(Bytes png, std::uint32_t w, std::uint32_t h) {
    // IHDR is the first chunk after the 8-byte signature: its length is at 8, its type at 12,
    // width at 16, height at 20 and CRC at 29. The CRC covers the type and the 13 data bytes, 17
    // in all, so it must be computed after both sizes are written.
    putBE32(png.data() + 16, w);
    putBE32(png.data() + 20, h);
    putBE32(png.data() + 29, pngCRC(png.data() + 12, 17));
    return png;
}

// A JPEG whose frame header claims another size.
Bytes jpegClaiming(Bytes jpeg, int w, int h) {
    // Looks for the first baseline, extended or progressive frame marker with a plain byte search,
    // not a walk over segments. After the two marker bytes come a 2-byte length and a 1-byte
    // precision, so the height starts at offset 5 and the width at 7. Without such a marker the
    // bytes come back unchanged.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC1 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = std::uint8_t(h >> 8);
            jpeg[i + 6] = std::uint8_t(h);
            jpeg[i + 7] = std::uint8_t(w >> 8);
            jpeg[i + 8] = std::uint8_t(w);
            break;
        }
    }
    return jpeg;
}

// Another format's bytes after a JPEG start marker: a file that claims to be what it is not.
Bytes behindJPEGStart(const Bytes& body) {
    // The third byte is the 0xFF with which the next marker would begin; the other format's own
    // signature follows from offset 3.
    Bytes b(body.size() + 3);
    b[0] = 0xFF;
    b[1] = 0xD8;
    b[2] = 0xFF;
    std::copy(body.begin(), body.end(), b.begin() + 3);
    return b;
}

// ---- GIF, WebP and HEIF fixtures made with their own libraries --------------------------------

int gifWrite(GifFileType* gif, const GifByteType* data, int len) {
    // giflib hands back the pointer given to EGifOpen as UserData. The return value is the number
    // of bytes taken, and anything below len would be treated as a write error.
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + len);
    return len;
}

// A 4-colour GIF on a `sw` x `sh` screen whose first frame covers (fx, fy, fw, fh); colour index 3
// is transparent; pixel (x, y) of the frame has index (x + y) % 4.
Bytes makeGIF(int sw, int sh, int fx, int fy, int fw, int fh) {
    Bytes out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &err);
    GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    // The transparent index lives in a graphics control extension, which belongs to GIF89a. The
    // version goes out with the screen descriptor, so it must be chosen before that call.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, sw, sh, 2, 0, map);
    // The first byte switches transparency on, the next two are a zero delay, and the last is the
    // transparent index. The extension applies to the image that follows, so it has to precede the
    // image descriptor.
    GifByteType gce[4] = {1, 0, 0, 3};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    EGifPutImageDesc(gif, fx, fy, fw, fh, false, nullptr);
    std::vector<GifPixelType> line(static_cast<std::size_t>(fw));
    for (int y = 0; y < fh; ++y) {
        // The first frame row reads 0 1 2 3 and the second 1 2 3 0. The shift between rows lets a
        // test notice a decoder that repeats or skips a row.
        for (int x = 0; x < fw; ++x) line[static_cast<std::size_t>(x)] = GifPixelType((x + y) % 4);
        EGifPutLine(gif, line.data(), fw);
    }
    // Closing writes the trailer through gifWrite, so out is a complete GIF only after this call.
    // The colour map made above is still ours and is freed separately.
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

struct HeifWriter {
    // Appends whatever it is handed to the Bytes passed as userdata. heif_context_write receives
    // the returned error, so a value other than heif_error_Ok would make the write fail.
    static heif_error write(heif_context*, const void* data, size_t size, void* userdata) {
        auto* out = static_cast<Bytes*>(userdata);
        const auto* p = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), p, p + size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    }
};

// The caller owns the returned image and must release it. Columns below w / 2 get the left colour
// and the others the right, so an odd width gives the extra column to the right half.
heif_image* heifImage(int w, int h, RGBA8 left, RGBA8 right, bool alpha) {
    heif_image* img = nullptr;
    heif_image_create(w, h, heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &img);
    heif_image_add_plane(img, heif_channel_interleaved, w, h, 8);
    int stride = 0;
    // libheif chooses the row stride and may pad rows, so pixels are addressed through stride;
    // computing the row start from w would shear the picture whenever there is padding.
    std::uint8_t* p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            RGBA8 c = x < w / 2 ? left : right;
            std::uint8_t* px = p + y * stride + x * (alpha ? 4 : 3);
            px[0] = c.r;
            px[1] = c.g;
            px[2] = c.b;
            if (alpha) px[3] = c.a;
        }
    }
    return img;
}

// A HEIF file: a primary picture (left and right halves) with a Display P3 profile and alpha,
// and a separately encoded thumbnail of one colour. Empty when no HEVC encoder is present.
Bytes makeHEIF(int w, int h, RGBA8 left, RGBA8 right, int thumbW, int thumbH, RGBA8 thumbColor) {
    heif_init(nullptr);
    if (!heif_have_encoder_for_format(heif_compression_HEVC)) return {};
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    Bytes out;
    // If the encoder cannot be created, out stays empty, which callers treat the same as having no
    // encoder at all.
    if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, 95);
        heif_image* img = heifImage(w, h, left, right, true);
        const auto& icc = ColorSpace::displayP3()->iccProfile();
        // The profile is attached before encoding because the encoder takes it from the image.
        // "prof" is the type code for a full ICC profile.
        heif_image_set_raw_color_profile(img, "prof", icc.data(), icc.size());
        heif_image_handle* primary = nullptr;
        heif_context_encode_image(ctx, img, encoder, nullptr, &primary);
        // libheif scales the picture it is given into the thumbnail's box; giving it another picture
        // than the primary one makes the thumbnail recognisable.
        heif_image* thumb = heifImage(thumbW * 2, thumbH * 2, thumbColor, thumbColor, false);
        heif_image_handle* thumbHandle = nullptr;
        // The bound is the longer side of the thumbnail. For 32 x 24 the picture made above is 64
        // x 48, and fitting it into 32 gives exactly 32 x 24.
        heif_context_encode_thumbnail(ctx, thumb, primary, encoder, nullptr, std::max(thumbW, thumbH), &thumbHandle);
        heif_writer writer{1, &HeifWriter::write};
        // The context is written after both pictures are encoded, so the file holds the primary
        // item together with its thumbnail.
        heif_context_write(ctx, &writer, &out);
        if (thumbHandle) heif_image_handle_release(thumbHandle);
        heif_image_handle_release(primary);
        heif_image_release(thumb);
        heif_image_release(img);
        heif_encoder_release(encoder);
    }
    heif_context_free(ctx);
    return out;
}

// ---- A hostile HEIF grid, built box by box -------------------------------------------------

void put16(Bytes& b, std::uint32_t v) {
    // ISO media boxes and TIFF files of the "MM" kind are big-endian, so the high byte goes first.
    // Bits above the low 16 are dropped, which put32 relies on for its second half.
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}
// Copies exactly four characters and not the terminator, so a shorter string would be read past
// its end.
void putType(Bytes& b, const char* fourcc) { b.insert(b.end(), fourcc, fourcc + 4); }

// The size field counts its own four bytes and the four of the type. An empty body gives 8; the
// ispe box below, with 4 bytes of version and flags and 8 of sizes, gives 20.
Bytes box(const char* type, const Bytes& body) {
    Bytes b;
    put32(b, std::uint32_t(body.size() + 8));
    putType(b, type);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}
// A full box: version, flags, then the body.
Bytes fullBox(const char* type, int version, const Bytes& body) {
    // The flags are fixed at zero; no box built here needs them.
    Bytes b{std::uint8_t(version), 0, 0, 0};
    b.insert(b.end(), body.begin(), body.end());
    return box(type, b);
}
// Builds a new array before returning, so a caller may assign the result to one of the parts, as
// iinf and ipma do below.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes ispe(std::uint32_t w, std::uint32_t h) {
    Bytes b;
    put32(b, w);
    put32(b, h);
    return fullBox("ispe", 0, b);
}

// A HEIC whose primary item is a one-tile grid: both images declare `declaredW` x `declaredH` in
// their "ispe" property, while the grid's own data asks for an output canvas of gridW x gridH. The
// tile's coded data is not a real HEVC stream, so nothing can decode; the point is what happens
// before a tile is read.
Bytes heifGrid(std::uint32_t declaredW, std::uint32_t declaredH, std::uint32_t gridW, std::uint32_t gridH) {
    Bytes ftyp;
    putType(ftyp, "heic");
    put32(ftyp, 0);
    putType(ftyp, "mif1");
    putType(ftyp, "heic");
    // Four zero bytes come before the handler type, which must be "pict" for a still-image file.
    // The 13 zeros after it are twelve reserved bytes and the terminator of an empty name.
    Bytes hdlr(4, 0);
    putType(hdlr, "pict");
    hdlr.insert(hdlr.end(), 13, 0);
    // Makes item 1, the grid, the primary item, so decoding starts there and not at the tile.
    Bytes pitm;
    put16(pitm, 1);
    // Version 2 of this box carries a four-character item type. The zero after the id says that
    // the item is not protected, and the last byte ends an empty name.
    auto infe = [](std::uint16_t id, const char* type) {
        Bytes b;
        put16(b, id);
        put16(b, 0);
        putType(b, type);
        b.push_back(0);
        return fullBox("infe", 2, b);
    };
    Bytes iinf;
    put16(iinf, 2);
    iinf = cat({iinf, infe(1, "grid"), infe(2, "hvc1")});
    // One "dimg" reference from item 1 to item 2: the grid is assembled from a single tile. The
    // fields are the source id, the number of targets and the target id.
    Bytes dimg;
    put16(dimg, 1);
    put16(dimg, 1);
    put16(dimg, 2);
    Bytes hvcC = {1, 1, 0x60, 0, 0, 0, 0x90, 0, 0, 0, 0, 0, 90, 0xF0, 0, 0xFC, 0xFD, 0xF8, 0xF8, 0, 0, 0x0F, 0};
    Bytes ipma;
    put32(ipma, 2);
    ipma = cat({ipma, Bytes{0, 1, 1, 0x82, 0, 2, 2, 0x81, 0x82}});
    // Item associations refer to properties by their position in "ipco", counted from 1.
    // Reordering hvcC and ispe, or putting another property in front of them, would change what
    // both items point at.
    Bytes iprp = box("iprp", cat({box("ipco", cat({box("hvcC", hvcC), ispe(declaredW, declaredH)})), fullBox("ipma", 0, ipma)}));
    Bytes grid = {0, 0, 0, 0};
    // The canvas size is written in 16-bit fields, so gridW and gridH must stay below 65536 or
    // put16 cuts them. The ispe sizes have 32 bits, which is why a test can declare 70000 there
    // and not here.
    put16(grid, gridW);
    put16(grid, gridH);
    const Bytes tile = {0, 0, 0, 4, 0x26, 0x01, 0xAF, 0x00};
    // Builds the whole file for a given tile position. The position is a parameter because the
    // "iloc" box, which comes before the tile, has to state an offset that depends on the size of
    // everything in front of it.
    auto build = [&](std::uint32_t tileOffset) {
        Bytes iloc = {0x44, 0x00};
        put16(iloc, 2);
        for (std::uint16_t id : {1, 2}) {
            put16(iloc, id);
            put16(iloc, id == 1 ? 1 : 0);   // the grid in "idat", the tile in "mdat"
            put16(iloc, 0);
            put16(iloc, 1);
            // The grid's offset counts from the start of "idat", where it is the sole content,
            // hence 0. The tile's offset counts from the start of the file.
            put32(iloc, id == 1 ? 0 : tileOffset);
            put32(iloc, std::uint32_t(id == 1 ? grid.size() : tile.size()));
        }
        Bytes meta = fullBox("meta", 0, cat({fullBox("hdlr", 0, hdlr), fullBox("pitm", 0, pitm), fullBox("iinf", 0, iinf),
                                             fullBox("iref", 0, box("dimg", dimg)), iprp, fullBox("iloc", 1, iloc),
                                             box("idat", grid)}));
        return cat({box("ftyp", ftyp), meta, box("mdat", tile)});
    };
    // A first pass with offset 0 just measures the file. The offset field has a fixed width, so
    // the second pass has the same length, and the tile, being the last thing in the file, starts
    // tile.size() bytes before the end.
    Bytes first = build(0);
    return build(std::uint32_t(first.size() - tile.size()));
}

// A lossless WebP of a premultiplied bitmap's un-premultiplied pixels.
Bytes makeWebP(const Bitmap& b) {
    // WebP stores colours that are not multiplied by alpha. pixelAt supplies those, so the
    // bitmap's own premultiplied rows cannot be passed to the encoder directly.
    std::vector<std::uint8_t> bgra(b.byteCount());
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            RGBA8 c = b.pixelAt(x, y);
            std::uint8_t* p = bgra.data() + (static_cast<std::size_t>(y) * b.width() + x) * 4;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = c.a;
        }
    }
    std::uint8_t* out = nullptr;
    // The encoder allocates the output and WebPFree must release it, so the bytes are copied out
    // first. On failure it returns 0, and the result is an empty array.
    std::size_t n = WebPEncodeLosslessBGRA(bgra.data(), b.width(), b.height(), b.width() * 4, &out);
    Bytes bytes(out, out + n);
    WebPFree(out);
    return bytes;
}


// A big-endian grey TIFF whose one IFD declares 30000 x 30000 pixels, with one byte of data.
Bytes tiffClaiming30000() {
    // "MM" selects big-endian numbers, 42 marks a TIFF, and 8 is the offset of the directory,
    // which follows the header at once.
    Bytes t = {'M', 'M', 0, 42, 0, 0, 0, 8};
    const std::pair<std::uint16_t, std::uint32_t> tags[] = {
        {256, 30000}, {257, 30000}, {258, 8}, {259, 1}, {262, 1}, {273, 0}, {277, 1}, {278, 30000}, {279, 1}};
    put16(t, std::uint16_t(std::size(tags)));
    // The pixel byte comes after the 8-byte header, the 2-byte entry count, nine entries of 12
    // bytes and the 4-byte link to a next directory: 8 + 2 + 108 + 4 = 122. The entry for tag 273
    // is 0 in the table and gets this offset in the loop.
    const std::uint32_t dataOffset = 8 + 2 + 12 * std::uint32_t(std::size(tags)) + 4;
    for (auto [tag, value] : tags) {
        put16(t, tag);
        // Writing every value as one LONG fills the entry's 4-byte value field. A SHORT would have
        // to sit in the first two bytes of it instead.
        put16(t, 4);   // LONG
        put32(t, 1);
        put32(t, tag == 273 ? dataOffset : value);
    }
    // A zero link ends the chain of directories.
    put32(t, 0);
    t.push_back(0);
    return t;
}

// A two-colour picture (red left, blue right) in a HEIF container with the given compression.
Bytes makeHEIFAs(heif_compression_format compression, int w, int h) {
    // Returns empty bytes both when there is no encoder for the compression and when encoding
    // fails, so callers check once. The handle exists only after a successful encode and is
    // released in that branch alone.
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    Bytes out;
    if (heif_context_get_encoder_for_format(ctx, compression, &encoder).code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, 90);
        heif_image* img = heifImage(w, h, {200, 0, 0, 255}, {0, 0, 200, 255}, false);
        heif_image_handle* handle = nullptr;
        if (heif_context_encode_image(ctx, img, encoder, nullptr, &handle).code == heif_error_Ok) {
            heif_writer writer{1, &HeifWriter::write};
            heif_context_write(ctx, &writer, &out);
            heif_image_handle_release(handle);
        }
        heif_image_release(img);
        heif_encoder_release(encoder);
    }
    heif_context_free(ctx);
    return out;
}

// ---- Tests ------------------------------------------------------------------------------------

TEST(Codec, SniffsFormatsByContentNotByName) {
    TempDir dir;
    Bytes png = encodePNG(*Image::make(solid(6, 4, {10, 20, 30, 255})));
    Bytes jpeg = encodeJPEG(*Image::make(solid(6, 4, {10, 20, 30, 255})));
    EXPECT_EQ(sniffFormat(png), ImageFormat::PNG);
    EXPECT_EQ(sniffFormat(jpeg), ImageFormat::JPEG);
    EXPECT_EQ(sniffFormat(makeGIF(4, 4, 0, 0, 4, 4)), ImageFormat::GIF);
    // Twelve bytes are enough: the size field is zero and no chunk follows, so the answer has to
    // come from the two tags.
    const std::uint8_t riff[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
    EXPECT_EQ(sniffFormat(riff, sizeof riff), ImageFormat::WebP);
    const std::uint8_t heic[] = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    EXPECT_EQ(sniffFormat(heic, sizeof heic), ImageFormat::HEIF);
    // MP4 opens with the same "ftyp" box as HEIF and differs in its brands, so a sniffer that
    // stopped at the box type would get this one wrong.
    const std::uint8_t mp4[] = {0, 0, 0, 20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 0, 0, 'm', 'p', '4', '1'};
    EXPECT_EQ(sniffFormat(mp4, sizeof mp4), ImageFormat::Unknown);

    // A PNG named .jpg decodes as the PNG it is.
    writeBytes(dir.file("photo.jpg"), png);
    DecodeResult r = decodeFile(dir.file("photo.jpg"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->format, ImageFormat::PNG);
    // Equality is exact because PNG is lossless and the source was already in Display P3. The
    // pixel lies inside the 6 x 4 picture.
    EXPECT_EQ(r->image->bitmap()->pixelAt(3, 2), (RGBA8{10, 20, 30, 255}));
}

// Follows one colour from a drawing context through the encoder, then reads it back in two
// independent ways: with outside tools and with our own decoder. An encoder error that our decoder
// happened to undo would still show in the tools' numbers.
TEST(Codec, P3ConstantLandsAsItsBytesWithTheP3Profile) {
    TempDir dir;
    // The accent colour filled into an export context, as an export draws it.
    const RGBA8 accent{4, 178, 106, 255};
    auto ctx = BitmapContext::create(64, 48, AlphaInfo::NoneSkipFirst);
    ctx->setFillColor(Color::p3(accent.r, accent.g, accent.b));
    ctx->fillRect(Rect(0, 0, 64, 48));
    ImagePtr image = ctx->makeImage();
    struct Case {
        const char* name;
        ImageFileType type;
        double quality;
        int tolerance;
    };
    // PNG must give the exact bytes; the JPEG rows allow for rounding in the colour transform and
    // quantisation, a little more at the default quality.
    const Case cases[] = {{"exact.png", ImageFileType::PNG, 1.0, 0},
                          {"best.jpg", ImageFileType::JPEG, 1.0, 2},
                          {"default.jpg", ImageFileType::JPEG, kDefaultJPEGQuality, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(c.name);
        const base::Status written = writeImageFile(path, *image, c.type, c.quality);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(run("exiftool -s -s -s -ProfileDescription " + path), "Display P3");
        // Another program's reading of the stored bytes (ImageMagick converts no colours unless told).
        int seen[3] = {-1, -1, -1};
        // The components are scaled to 0..255 and rounded by adding 0.5. If the tool fails or
        // prints something else, seen keeps its -1 values, and even the smallest component, 4, is
        // then 5 away and fails the check.
        std::sscanf(run("convert " + path + " -format '%[fx:int(255*p{20,20}.r+0.5)] %[fx:int(255*p{20,20}.g+0.5)] "
                        "%[fx:int(255*p{20,20}.b+0.5)]' info:").c_str(), "%d %d %d", &seen[0], &seen[1], &seen[2]);
        EXPECT_NEAR(seen[0], accent.r, c.tolerance);
        EXPECT_NEAR(seen[1], accent.g, c.tolerance);
        EXPECT_NEAR(seen[2], accent.b, c.tolerance);
        DecodeResult r = decodeFile(path);
        ASSERT_TRUE(r) << r.error();
        const Bitmap& b = *r->image->bitmap();
        EXPECT_TRUE(b.colorSpace()->isSame(*ColorSpace::displayP3()));
        EXPECT_EQ(b.alphaInfo(), AlphaInfo::NoneSkipFirst);
        int worst = 0;
        // Goes over every pixel and keeps the largest difference, so a defect at a block edge or
        // in the last row is not hidden by a good sample elsewhere.
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                RGBA8 p = b.pixelAt(x, y);
                worst = std::max({worst, std::abs(p.r - accent.r), std::abs(p.g - accent.g), std::abs(p.b - accent.b)});
                ASSERT_EQ(p.a, 255);
            }
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(Codec, DecodedPicturesKeepTheirSpaceAndEncodingConvertsToP3) {
    TempDir dir;
    // An untagged file is sRGB; its pixels stay as stored.
    std::string untagged = dir.file("untagged.png");
    // -strip removes the colour profile, and PNG24 keeps ImageMagick from writing the single
    // colour as a palette image.
    run("convert -size 8x6 xc:'rgb(255,0,0)' -strip PNG24:" + untagged);
    DecodeResult r = decodeFile(untagged);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->image->bitmap()->colorSpace()->isSame(*ColorSpace::sRGB()));
    EXPECT_EQ(r->image->bitmap()->pixelAt(4, 3), (RGBA8{255, 0, 0, 255}));

    // Encoding it writes Display P3 values (sRGB red is (234, 51, 35) there), upright.
    for (ImageFileType type : {ImageFileType::PNG, ImageFileType::JPEG}) {
        // Right is a quarter turn, so the 8 x 6 bitmap must be written 6 pixels wide. Testing both
        // orientations shows that the turn and the colour conversion do not disturb each other.
        for (Orientation o : {Orientation::Up, Orientation::Right}) {
            Bytes bytes = encodeImage(*r->image->withOrientation(o), type, 1.0);
            DecodeResult back = decodeImage(bytes);
            ASSERT_TRUE(back) << back.error();
            const Bitmap& b = *back->image->bitmap();
            EXPECT_TRUE(b.colorSpace()->isSame(*ColorSpace::displayP3()));
            EXPECT_EQ(b.width(), o == Orientation::Up ? 8 : 6);
            // (3, 3) lies inside both 8 x 6 and 6 x 8. The PNG gets a tolerance of 1 for rounding
            // in the conversion, the JPEG 3 for its own loss on top.
            EXPECT_TRUE(near(b.pixelAt(3, 3), {234, 51, 35, 255}, type == ImageFileType::PNG ? 1 : 3)) << str(b.pixelAt(3, 3));
        }
    }
    // The source picture is untouched by encoding.
    EXPECT_EQ(r->image->bitmap()->pixelAt(4, 3), (RGBA8{255, 0, 0, 255}));
}

TEST(Codec, AlphaDecidesTheFormatAndSurvivesPNG) {
    const RGBA8 colours[4] = {{200, 100, 50, 0}, {200, 100, 50, 64}, {200, 100, 50, 128}, {200, 100, 50, 255}};
    BitmapPtr b = Bitmap::create(4, 1, AlphaInfo::PremultipliedFirst, ColorSpace::displayP3());
    for (int x = 0; x < 4; ++x) b->setPixel(x, 0, colours[x]);
    ImagePtr withAlpha = Image::make(b);
    EXPECT_EQ(preferredTypeFor(*withAlpha), ImageFileType::PNG);
    // The choice follows the bitmap's alpha layout, not its pixel values: all four solid pictures
    // are fully opaque, yet the premultiplied one still asks for PNG.
    EXPECT_EQ(preferredTypeFor(*Image::make(solid(2, 2, {1, 2, 3, 255}, AlphaInfo::NoneSkipFirst))), ImageFileType::JPEG);
    EXPECT_EQ(preferredTypeFor(*Image::make(solid(2, 2, {1, 2, 3, 255}, AlphaInfo::NoneSkipLast))), ImageFileType::JPEG);
    EXPECT_EQ(preferredTypeFor(*Image::make(solid(2, 2, {1, 2, 3, 255}, AlphaInfo::None))), ImageFileType::JPEG);
    EXPECT_EQ(preferredTypeFor(*Image::make(solid(2, 2, {1, 2, 3, 255}, AlphaInfo::PremultipliedLast))), ImageFileType::PNG);

    Bytes png = encodePNG(*withAlpha);
    ASSERT_GT(png.size(), 26u);
    // Byte 25 is the colour type: 8 bytes of signature, 8 of chunk length and type, 8 of size and
    // 1 of bit depth come before it.
    EXPECT_EQ(png[25], 6) << "colour type RGBA";
    DecodeResult r = decodeImage(png);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->image->bitmap()->alphaInfo(), AlphaInfo::PremultipliedFirst);
    // Only the alpha is compared here, because premultiplying by 0 erases the colour.
    EXPECT_EQ(r->image->bitmap()->pixelAt(0, 0).a, 0);
    for (int x = 1; x < 4; ++x) {
        RGBA8 got = r->image->bitmap()->pixelAt(x, 0);
        EXPECT_EQ(got.a, colours[x].a);
        // Premultiplying rounds, and more is lost at low alpha: red 200 at alpha 64 is kept as 50,
        // which comes back as 199. The tolerance of 3 covers that.
        EXPECT_TRUE(near(got, colours[x], 3)) << x << ": " << str(got);
    }
    // Opaque bitmaps are written without an alpha channel.
    Bytes opaque = encodePNG(*Image::make(solid(2, 2, {1, 2, 3, 255})));
    EXPECT_EQ(opaque[25], 2) << "colour type RGB";
}

TEST(Codec, EXIFOrientationsDecodeWithTheirOrientationAndComeOutUpright) {
    TempDir dir;
    // The sides differ on purpose: with a square picture, a missing swap of width and height would
    // go unnoticed.
    const int W = 64, H = 48;
    BitmapPtr upright = quadrants(W, H);
    // exiftool (another writer) sets the orientation tags, all in one run.
    std::string args;
    for (int o = 1; o <= 8; ++o) {
        std::string path = dir.file("o" + std::to_string(o) + ".jpg");
        // The pixels are arranged for orientation o first and the tag is added afterwards by
        // exiftool. Our encoder writes them as they are, because a new Image has no turn to apply.
        writeBytes(path, encodeJPEG(*Image::make(storedForOrientation(*upright, o)), 1.0));
        // exiftool reads one argument a line from the file, and -execute ends one command, so a
        // single process handles all nine pictures.
        args += "-n\n-Orientation=" + std::to_string(o) + "\n-overwrite_original\n" + path + "\n-execute\n";
    }
    std::string png = dir.file("o6.png");
    writeBytes(png, encodePNG(*Image::make(storedForOrientation(*upright, 6))));
    args += "-n\n-Orientation=6\n-overwrite_original\n" + png + "\n-execute\n";
    writeBytes(dir.file("args.txt"), Bytes(args.begin(), args.end()));
    run("exiftool -q -@ " + dir.file("args.txt"));

    struct Case {
        std::string file;
        int exif;
        int tolerance;
    };
    std::vector<Case> cases;
    for (int o = 1; o <= 8; ++o) cases.push_back({"o" + std::to_string(o) + ".jpg", o, 12});
    cases.push_back({"o6.png", 6, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DecodeResult r = decodeFile(dir.file(c.file));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->image->orientation(), orientationFromExif(c.exif));
        // pixelSize is the size after orientation. For 5 to 8 the bitmap itself is 48 x 64, and
        // this must still say 64 x 48.
        EXPECT_EQ(r->image->pixelSize(), (Size{double(W), double(H)}));
        ImagePtr up = r->image->upright();
        ASSERT_TRUE(up);
        ASSERT_EQ(up->bitmapWidth(), W);
        ASSERT_EQ(up->bitmapHeight(), H);
        // Each orientation has to end in the same upright picture, so a wrong direction of turn or
        // a lost mirror puts at least two colours in the wrong corners.
        expectQuadrants(*up->bitmap(), c.tolerance);
    }
}

TEST(Codec, BadInputGivesNoImageAndAReason) {
    Bytes jpeg = encodeJPEG(*Image::make(quadrants(64, 48)), 0.9);
    Bytes png = encodePNG(*Image::make(quadrants(64, 48)));
    Bytes gif = makeGIF(16, 16, 0, 0, 16, 16);
    // The seed is fixed and the generator is defined by the C++ standard, so the garbage is the
    // same on each run and a failure can be repeated.
    std::mt19937 rng(7);
    Bytes garbage(4096);
    for (auto& b : garbage) b = std::uint8_t(rng());

    struct Case {
        const char* name;
        Bytes bytes;
        const char* reasonPart;   // expected in the reason when not null
    };
    // The size claims meet different limits. 100000 is past the side limit of 65500 pixels; 20000
    // x 20000 and 60000 x 60000 have acceptable sides but hold 400 million and 3.6 billion pixels,
    // so the pixel cap has to stop them.
    const Case cases[] = {
        {"empty", {}, nullptr},
        {"garbage", garbage, "known format"},
        {"PNG data behind a JPEG start", behindJPEGStart(png), nullptr},
        {"JPEG cut in its scan", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), "truncated"},
        {"JPEG cut in its header", Bytes(jpeg.begin(), jpeg.begin() + 40), nullptr},
        {"PNG cut in its data", Bytes(png.begin(), png.begin() + png.size() / 2), nullptr},
        {"PNG signature only", Bytes(png.begin(), png.begin() + 8), nullptr},
        {"GIF cut in its data", Bytes(gif.begin(), gif.begin() + gif.size() - 8), "truncated"},
        {"PNG claiming 100000 x 100000", pngClaiming(png, 100000, 100000), "limit"},
        {"PNG claiming 20000 x 20000", pngClaiming(png, 20000, 20000), "pixel cap"},
        {"JPEG claiming 60000 x 60000", jpegClaiming(jpeg, 60000, 60000), "pixel cap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeResult r = decodeImage(c.bytes);
        EXPECT_FALSE(r);
        EXPECT_FALSE(r.error().empty());
        if (c.reasonPart) {
            EXPECT_NE(r.error().find(c.reasonPart), std::string::npos) << r.error();
        }
        EXPECT_FALSE(imageWithData(c.bytes));
    }

    // The cap is a setting.
    setPixelCap(1000);
    // The picture has 64 x 48 = 3072 pixels, above the cap of 1000 set just before. The result is
    // kept and the cap put back before anything is checked, because the setting is shared by all
    // decoding.
    DecodeResult capped = decodeImage(jpeg);
    // 0 restores the default cap, as the last decode of this test confirms.
    setPixelCap(0);
    EXPECT_FALSE(capped);
    EXPECT_NE(capped.error().find("pixel cap"), std::string::npos) << capped.error();
    EXPECT_TRUE(decodeImage(jpeg));
}

TEST(Codec, DamagedFilesNeverCrash) {
    // Every cut and a scatter of flipped bytes in each format: either a picture or a reason.
    Bytes webp = makeWebP(*quadrants(32, 24));
    // Empty when libheif cannot encode HEVC; the loop below then skips this entry.
    Bytes heif = makeHEIF(32, 24, {200, 0, 0, 255}, {0, 0, 200, 128}, 16, 12, {0, 0, 255, 255});
    std::vector<std::pair<const char*, Bytes>> files = {
        {"JPEG", encodeJPEG(*Image::make(quadrants(32, 24)))},
        {"progressive JPEG", {}},
        {"PNG", encodePNG(*Image::make(quadrants(32, 24)))},
        {"GIF", makeGIF(20, 12, 2, 2, 10, 6)},
        {"WebP", webp},
        {"HEIF", heif},
    };
    TempDir dir;
    run("convert -size 32x24 plasma: -interlace JPEG " + dir.file("p.jpg"));
    // The progressive file comes from ImageMagick, and its slot in the list above was left empty
    // for it.
    files[1].second = readBytes(dir.file("p.jpg"));
    std::mt19937 rng(11);
    for (const auto& [name, bytes] : files) {
        if (bytes.empty()) continue;
        SCOPED_TRACE(name);
        // Cuts at about a hundred evenly spaced lengths, starting with 0, the empty input. A file
        // of 970 bytes is cut at 0, 10, 20 and so on up to 960; one shorter than 194 bytes is cut
        // at each length.
        for (std::size_t cut = 0; cut < bytes.size(); cut += std::max<std::size_t>(1, bytes.size() / 97)) {
            DecodeResult r = decodeImage(bytes.data(), cut);
            if (!r) {
                EXPECT_FALSE(r.error().empty());
            }
        }
        for (int round = 0; round < 40; ++round) {
            Bytes damaged = bytes;
            // The first 16 bytes are spared so that the format signature survives and the damage
            // reaches the format's own decoder. XOR with 1 to 255 changes the byte it hits.
            for (int k = 0; k < 4; ++k) damaged[16 + rng() % (damaged.size() - 16)] ^= std::uint8_t(1 + rng() % 255);
            // Metadata is read in each round, and odd rounds also ask for a thumbnail of 8 pixels,
            // so the damage is tried on the reduced decode as well as the full one.
            DecodeResult r = decodeImage(damaged, DecodeOptions{1.0, true, round % 2 ? 8 : 0});
            if (!r) {
                EXPECT_FALSE(r.error().empty());
            }
        }
    }
}

// The chunks' CRC fields recomputed after the bytes were changed, so that only the contents
// themselves are wrong.
void fixPNGCRCs(Bytes& png) {
    auto be32 = [&](std::size_t at) {
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    // Starts after the signature and goes from chunk to chunk. Twelve bytes is the smallest chunk:
    // length, type and CRC with no data.
    for (std::size_t pos = 8; pos + 12 <= png.size();) {
        const std::uint32_t length = be32(pos);
        // Damage may have hit a length field. If it reaches past the end of the file there is no
        // next chunk to find, so the rest stays as it is. The subtraction cannot wrap, because the
        // loop condition guarantees 12 bytes after pos.
        if (length > png.size() - pos - 12) break;
        std::uint32_t crc = 0xFFFFFFFFu;
        // The CRC covers the type and the data but not the length, hence the start at pos + 4.
        for (std::size_t i = pos + 4; i < pos + 8 + length; ++i) {
            crc ^= png[i];
            for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        crc = ~crc;
        for (int k = 0; k < 4; ++k) png[pos + 8 + length + std::size_t(k)] = std::uint8_t(crc >> (24 - 8 * k));
        pos += 12 + length;
    }
}

// The offset of the first chunk of `type` (its length field), or npos.
std::size_t chunkAt(const Bytes& png, const char* type) {
    for (std::size_t pos = 8; pos + 12 <= png.size();) {
        const std::uint32_t length = std::uint32_t(png[pos]) << 24 | std::uint32_t(png[pos + 1]) << 16 |
                                     std::uint32_t(png[pos + 2]) << 8 | png[pos + 3];
        if (std::memcmp(&png[pos + 4], type, 4) == 0) return pos;
        // The length is widened before it is added, so a huge value moves pos past the end and
        // finishes the search.
        pos += 12 + std::size_t(length);
    }
    return std::string::npos;
}

TEST(Codec, PNGCheckAcceptsWhatDecodesAndRefusesDamage) {
    TempDir dir;
    // Every PNG layout the decoder reads: ours (opaque and with alpha) and ImageMagick's palette,
    // grey, 16-bit and interlaced files.
    std::vector<std::pair<std::string, Bytes>> files = {
        {"ours opaque", encodePNG(*Image::make(quadrants(61, 37)))},
        {"ours alpha", encodePNG(*Image::make(solid(33, 17, {10, 200, 30, 128}, AlphaInfo::PremultipliedFirst)))},
    };
    const std::pair<const char*, const char*> magick[] = {
        {"palette", "-colors 16 PNG8:"}, {"grey 1 bit", "-colorspace Gray -depth 1 PNG:"}, {"16 bit", "-depth 16 PNG48:"},
        {"interlaced", "-interlace PNG PNG24:"}, {"grey alpha", "-colorspace Gray -alpha on PNG:"},
    };
    for (const auto& [name, form] : magick) {
        // The path is joined straight to the form, so each form must end in its output prefix. The
        // seed makes ImageMagick draw the same plasma each time.
        run("convert -seed 3 -size 45x29 plasma:fractal " + std::string(form) + dir.file("m.png"));
        files.emplace_back(name, readBytes(dir.file("m.png")));
    }
    std::mt19937 rng(5);
    for (const auto& [name, png] : files) {
        SCOPED_TRACE(name);
        ASSERT_EQ(sniffFormat(png), ImageFormat::PNG);
        EXPECT_TRUE(checkPicture(png)) << checkPicture(png).error();
        ASSERT_TRUE(decodeImage(png));

        // Each of these is refused with a reason.
        std::vector<std::pair<std::string, Bytes>> broken;
        // Two thirds of the file keeps the header and part of the picture data, so the refusal
        // cannot come from a broken start.
        broken.emplace_back("cut in the data", Bytes(png.begin(), png.begin() + std::ptrdiff_t(png.size() * 2 / 3)));
        // IEND carries no data, so the whole chunk is exactly the last 12 bytes.
        broken.emplace_back("no IEND", Bytes(png.begin(), png.end() - 12));
        const std::size_t idat = chunkAt(png, "IDAT");
        ASSERT_NE(idat, std::string::npos);
        Bytes flipped = png;
        // chunkAt points at the length field, so the data begins 8 bytes later. Two more skip the
        // zlib header, and the damage lands in the compressed stream itself. It is tried twice:
        // with the old CRC, which the CRC check catches, and with a mended one, which inflating
        // has to catch.
        flipped[idat + 8 + 2] ^= 0x5A;
        broken.emplace_back("IDAT byte, CRC left", flipped);
        fixPNGCRCs(flipped);
        broken.emplace_back("IDAT byte, CRC mended", flipped);
        Bytes wider = png;
        // The heights used here, 37, 17 and 29, are odd, so flipping the lowest bit makes each one
        // smaller by 1. The file then holds one row more than the header announces.
        wider[20 + 3] ^= 0x01;   // the height's lowest byte: the rows no longer fit the data
        fixPNGCRCs(wider);
        broken.emplace_back("header height, CRC mended", wider);
        for (const auto& [what, bytes] : broken) {
            base::Status s = checkPicture(bytes);
            EXPECT_FALSE(s) << what;
            EXPECT_FALSE(s.error().empty()) << what;
        }

        // A damaged ancillary chunk is passed over, as the decoder does.
        if (const std::size_t text = chunkAt(png, "tEXt"); text != std::string::npos) {
            Bytes t = png;
            // Offset 9 is the second byte of the chunk's text. Its CRC is deliberately not mended,
            // so both the check and the decoder meet a real mismatch.
            t[text + 9] ^= 0x20;
            EXPECT_TRUE(checkPicture(t)) << "tEXt";
            EXPECT_TRUE(decodeImage(t));
        }

        // Whatever damage the check lets through, the decoder reads: the check never admits a
        // file that does not decode.
        for (int round = 0; round < 60; ++round) {
            Bytes damaged = png;
            for (int k = 0; k < 1 + round % 3; ++k) damaged[8 + rng() % (damaged.size() - 8)] ^= std::uint8_t(1 + rng() % 255);
            // Even rounds leave the CRCs wrong, and most of their damage ends at the CRC check.
            // Odd rounds mend them so that the damage gets through to header parsing and
            // inflating.
            if (round % 2) fixPNGCRCs(damaged);
            // The promise runs one way: what the check accepts must decode. A file that it refuses
            // is not tried on the decoder.
            if (checkPicture(damaged)) {
                DecodeResult r = decodeImage(damaged);
                EXPECT_TRUE(r) << "round " << round << ": " << (r ? "" : r.error());
            }
        }
    }
}

// The check of freshly encoded bytes reads the header and the end marker only: what an interrupted
// write or a cut copy leaves is refused, whatever it still starts with.
TEST(Codec, AThumbnailCanKeepThePictureAsDecodedBeforeItsReduction) {
    // 801 x 600 at 4:2:0: 1/2 is the smallest JPEG scale that reaches 300 px (1/4 gives 201).
    const auto jpeg = encodeJPEG(*Image::make(test::photoLikeBitmap(801, 600, ColorSpace::sRGB(), 5)), 0.8);
    ASSERT_FALSE(jpeg.empty());
    DecodeOptions options{2.0, false, 300};
    const DecodeResult plain = decodeImage(jpeg, options);
    options.keepScaledDecode = true;
    const DecodeResult kept = decodeImage(jpeg, options);
    ASSERT_TRUE(plain && kept);
    EXPECT_EQ(plain->scaledDecode, nullptr);
    // Keeping the larger picture must not change the thumbnail, so both results are compared byte
    // for byte.
    EXPECT_EQ(std::memcmp(kept->image->bitmap()->data(), plain->image->bitmap()->data(), plain->image->bitmap()->byteCount()), 0);
    const ImagePtr& scaled = kept->scaledDecode;
    ASSERT_TRUE(scaled);
    // Half of 801 is 400.5, and the JPEG scaler rounds up to 401. The picture is thus larger than
    // the 300 asked for, and a second reduction produces the thumbnail.
    EXPECT_EQ(scaled->bitmap()->width(), 401);
    EXPECT_EQ(scaled->bitmap()->height(), 300);
    EXPECT_EQ(scaled->orientation(), kept->image->orientation());
    EXPECT_EQ(scaled->scale(), 2.0);
    // The same pixels as a decode asked for that size.
    const DecodeResult atScale = decodeImage(jpeg, DecodeOptions{2.0, false, 401});
    ASSERT_TRUE(atScale);
    EXPECT_EQ(std::memcmp(scaled->bitmap()->data(), atScale->image->bitmap()->data(), atScale->image->bitmap()->byteCount()), 0);
    // Without a reduction after the decode, it is the picture itself.
    options.maxPixelSide = 401;
    const DecodeResult exact = decodeImage(jpeg, options);
    ASSERT_TRUE(exact);
    // Compares the pointers, not the pixels: when 401 is requested the scaled decode already fits,
    // and both fields share one image.
    EXPECT_EQ(exact->scaledDecode, exact->image);
}

TEST(Codec, WholeJPEGSizeComesFromTheHeaderOfBytesThatEndAsAJPEG) {
    const Bytes jpeg = encodeJPEG(*Image::make(quadrants(40, 30)), 0.9);
    ASSERT_EQ(wholeJPEGSize(jpeg), Size(40, 30));
    // 3024 does not fit in one byte, so this shows that both bytes of the width field are used; 40
    // x 30 would pass with the low bytes alone.
    EXPECT_EQ(wholeJPEGSize(encodeJPEG(*Image::make(quadrants(3024, 8)), 0.95)), Size(3024, 8));
    // The position of the start-of-scan marker, found by a plain search, or the size of the file
    // if there is none, which the assertion below rejects.
    const std::size_t scan = [&] {
        for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i;
        return jpeg.size();
    }();
    ASSERT_LT(scan, jpeg.size());
    Bytes noFrame(jpeg.begin(), jpeg.begin() + 2);
    // A comment segment and then the end marker. The segment length of 4 counts its own two bytes
    // and "hi". The file begins and ends as a JPEG should but has no frame header to take a size
    // from.
    noFrame.insert(noFrame.end(), {0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0xFF, 0xD9});
    const std::pair<const char*, Bytes> refused[] = {
        {"cut before its end marker", Bytes(jpeg.begin(), jpeg.end() - 2)},
        {"cut in the scan", Bytes(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(scan + (jpeg.size() - scan) / 2))},
        {"bytes after the end marker", [&] { Bytes b = jpeg; b.push_back(0); return b; }()},
        {"no frame header", noFrame},
        {"a PNG", encodePNG(*Image::make(quadrants(40, 30)))},
        {"nothing", Bytes{}},
    };
    for (const auto& [what, bytes] : refused) EXPECT_FALSE(wholeJPEGSize(bytes).has_value()) << what;
}

TEST(Codec, FailedWritesReportFailureAndLeaveNoFile) {
    TempDir dir;
    ImagePtr image = Image::make(quadrants(32, 24));
    // The folder "missing" does not exist, and the check afterwards shows that the writer does not
    // create it on the way.
    std::string missing = dir.file("missing/out.jpg");
    base::Status failed = writeImageFile(missing, *image, ImageFileType::JPEG);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.error().empty());
    EXPECT_FALSE(fs::exists(missing));

    // A folder in the way of the final name: the rename fails, the temporary file is removed.
    fs::create_directory(dir.file("taken.png"));
    failed = writeImageFile(dir.file("taken.png"), *image, ImageFileType::PNG, 1.0);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.error().empty());
    EXPECT_TRUE(fs::is_directory(dir.file("taken.png")));

    // Pictures are written by the files layer's atomic writer (the one that flushes the file and
    // its folder): a write stopped just before its rename leaves the old picture whole.
    const base::Status first = writeImageFile(dir.file("good.jpg"), *Image::make(solid(8, 8, {0, 0, 255, 255})), ImageFileType::JPEG);
    ASSERT_TRUE(first) << first.error();
    std::vector<std::string> seen;
    // The hook is called with the final destination, and returning false stops the write there, as
    // a crash just before the rename would.
    base::testing::setAtomicWriteFailpoint([&](const fs::path& destination) {
        seen.push_back(destination.filename().string());
        return false;
    });
    EXPECT_FALSE(writeImageFile(dir.file("good.jpg"), *image, ImageFileType::JPEG));
    // The hook is shared by all atomic writes, so it has to be removed before the next write in
    // this test or any other.
    base::testing::setAtomicWriteFailpoint({});
    // One call, with the final name and not the temporary one, shows that the picture went through
    // the atomic writer exactly once.
    EXPECT_EQ(seen, (std::vector<std::string>{"good.jpg"}));
    DecodeResult old = decodeFile(dir.file("good.jpg"));
    ASSERT_TRUE(old) << old.error();
    // The old picture is 8 pixels wide and the new one 32, so the width alone tells which of them
    // is on disk.
    EXPECT_EQ(old->image->bitmapWidth(), 8);

    // A good write leaves exactly the named file.
    const base::Status good = writeImageFile(dir.file("good.jpg"), *image, ImageFileType::JPEG);
    ASSERT_TRUE(good) << good.error();
    std::vector<std::string> names;
    // Lists the whole folder, so it also catches a temporary file left behind by one of the failed
    // writes above.
    for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"good.jpg", "taken.png"}));

    // The longest legal names are saved: the temporary name beside them is short.
    for (const std::size_t length : {250u, 254u, 255u}) {
        SCOPED_TRACE(length);
        // ".jpg" is part of the length. 255 is the usual limit for one file name, so a temporary
        // name made by adding a suffix to the full name would not fit.
        const std::string name = std::string(length - 4, 'n') + ".jpg";
        const base::Status saved = writeImageFile(dir.file(name), *image, ImageFileType::JPEG);
        ASSERT_TRUE(saved) << saved.error();
        DecodeResult back = decodeFile(dir.file(name));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->image->bitmapWidth(), 32);
    }
}

TEST(Codec, ThumbnailsDecodeAtTheRequestedSize) {
    BitmapPtr big = quadrants(1600, 1200);
    Bytes jpeg = encodeJPEG(*Image::make(big), 0.9);
    Bytes png = encodePNG(*Image::make(quadrants(400, 300)));
    Bytes webp = makeWebP(*quadrants(400, 300));
    struct Case {
        const char* name;
        const Bytes* bytes;
        int side;
        int w, h;
        int tolerance;
    };
    // The other side follows from the ratio and is rounded: 333 x 1200 / 1600 = 249.75 gives 250.
    // A side larger than the picture leaves it at its own size, since thumbnails are not enlarged.
    const Case cases[] = {
        {"JPEG", &jpeg, 300, 300, 225, 12}, {"JPEG, odd size", &jpeg, 333, 333, 250, 12},
        {"JPEG, larger than the picture", &jpeg, 4000, 1600, 1200, 12}, {"PNG", &png, 100, 100, 75, 2},
        {"WebP", &webp, 100, 100, 75, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeResult r = decodeThumbnail(*c.bytes, c.side);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->image->bitmapWidth(), c.w);
        EXPECT_EQ(r->image->bitmapHeight(), c.h);
        expectQuadrants(*r->image->bitmap(), c.tolerance);
    }
    // The longest oriented side is the one that fits.
    TempDir dir;
    // The upright picture is 400 x 600 and is stored as 600 x 400. Fitting 600 into 150 divides by
    // 4, which gives 100 x 150 once the orientation is counted.
    writeBytes(dir.file("tall.jpg"), encodeJPEG(*Image::make(storedForOrientation(*quadrants(400, 600), 6))));
    run("exiftool -q -n -Orientation=6 -overwrite_original " + dir.file("tall.jpg"));
    DecodeResult tall = decodeThumbnailFile(dir.file("tall.jpg"), 150);
    ASSERT_TRUE(tall) << tall.error();
    EXPECT_EQ(tall->image->pixelSize(), (Size{100, 150}));
    expectQuadrants(*tall->image->upright()->bitmap(), 12);
    // For a thumbnail a side of 0 is an error, although 0 in DecodeOptions asks for the full size.
    EXPECT_FALSE(decodeThumbnail(jpeg, 0));
}

TEST(Codec, HEIFDecodesWithProfileAlphaAndItsThumbnail) {
    const RGBA8 left{200, 40, 40, 255}, right{40, 60, 200, 128}, thumbColor{20, 200, 20, 255};
    Bytes heif = makeHEIF(128, 96, left, right, 32, 24, thumbColor);
    if (heif.empty()) GTEST_SKIP() << "libheif has no HEVC encoder here; HEIF decoding is covered only by its error paths";
    DecodeResult r = decodeImage(heif, DecodeOptions{1.0, true, 0});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->format, ImageFormat::HEIF);
    const Bitmap& b = *r->image->bitmap();
    EXPECT_EQ(b.width(), 128);
    EXPECT_EQ(b.height(), 96);
    EXPECT_EQ(b.alphaInfo(), AlphaInfo::PremultipliedFirst);
    EXPECT_TRUE(b.colorSpace()->isSame(*ColorSpace::displayP3()));
    // The samples are 44 pixels from the edge between the halves at x = 64, out of reach of the
    // blur of a lossy encoder.
    EXPECT_TRUE(near(b.pixelAt(20, 48), left, 10)) << str(b.pixelAt(20, 48));
    EXPECT_TRUE(near(b.pixelAt(108, 48), right, 10)) << str(b.pixelAt(108, 48));
    EXPECT_EQ(r->properties.find("PixelWidth")->integerValue(), 128);
    EXPECT_EQ(r->properties.find("ProfileName")->stringValue(), "Display P3");

    // The thumbnail item (a different picture here) serves a small request; a larger one decodes
    // the primary picture.
    DecodeResult small = decodeThumbnail(heif, 24);
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(small->image->bitmapWidth(), 24);
    EXPECT_EQ(small->image->bitmapHeight(), 18);
    // The green exists only in the embedded thumbnail, so finding it proves that the primary
    // picture was not the source. The 32 x 24 item is reduced to 24 x 18.
    EXPECT_TRUE(near(small->image->bitmap()->pixelAt(12, 9), thumbColor, 10)) << str(small->image->bitmap()->pixelAt(12, 9));
    DecodeResult larger = decodeThumbnail(heif, 64);
    ASSERT_TRUE(larger) << larger.error();
    EXPECT_EQ(larger->image->bitmapWidth(), 64);
    // 64 is more than the 32-pixel item can offer, and the left half's red shows that the primary
    // picture was used.
    EXPECT_TRUE(near(larger->image->bitmap()->pixelAt(10, 24), left, 12));

    DecodeResult cut = decodeImage(Bytes(heif.begin(), heif.begin() + heif.size() / 2));
    EXPECT_FALSE(cut);
    EXPECT_FALSE(cut.error().empty());
}

TEST(Codec, HEIFGridsAreRefusedByEveryDeclaredSize) {
    // The grid's data asks for 32512 x 32536 while every "ispe" says 32 x 24: refused before libheif
    // allocates the canvas, by the full decode, the thumbnail decode and the metadata reader alike.
    const Bytes bomb = heifGrid(32, 24, 32512, 32536);
    ASSERT_EQ(sniffFormat(bomb), ImageFormat::HEIF);
    // 0 stands for the full decode here. Both canvas sides are below the side limit, so only their
    // product, about 1.06 billion pixels, can lead to the refusal.
    for (int side : {0, 256}) {
        SCOPED_TRACE(side);
        DecodeResult r = side ? decodeThumbnail(bomb, side) : decodeImage(bomb);
        EXPECT_FALSE(r);
        EXPECT_NE(r.error().find("32512 x 32536 exceeds the pixel cap"), std::string::npos) << r.error();
    }
    std::string warning;
    // The properties themselves are ignored: this reader reports the refusal through the warning
    // and not as a failure.
    readProperties(bomb.data(), bomb.size(), &warning);
    EXPECT_NE(warning.find("pixel cap"), std::string::npos) << warning;

    // An "ispe" past the side limit, and a small grid, which reaches libheif (and fails there on its
    // tile, not on a size).
    DecodeResult wide = decodeImage(heifGrid(70000, 24, 64, 48));
    EXPECT_NE(wide.error().find("side limit"), std::string::npos) << wide.error();
    DecodeResult small = decodeImage(heifGrid(32, 24, 64, 48));
    EXPECT_FALSE(small);
    // Failing is expected, but the reason must not speak of a size. Otherwise the size check would
    // be turning away ordinary grids too.
    EXPECT_EQ(small.error().find("exceeds"), std::string::npos) << small.error();
}

TEST(Codec, WhateverALibraryThrowsBecomesAnErrorResult) {
    // What a library may throw under memory pressure: a thread pool that cannot start its threads,
    // a failed allocation, and something that is no standard exception at all.
    setPixelThreadCount(4);
    // The PNG is far larger than the 64 pixels asked for below, so decoding the thumbnail also
    // runs the reduction in which the pixel threads are used.
    const Bytes png = encodePNG(*Image::make(quadrants(1024, 768)));
    const Bytes jpeg = encodeJPEG(*Image::make(quadrants(64, 48)));
    struct Case {
        const char* where;
        // A function and not an exception object, because the three cases throw unrelated types.
        // The int can be caught by a catch-all handler alone.
        std::function<void()> raise;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"pixel threads", [] { throw std::system_error(EAGAIN, std::generic_category(), "thread"); }, "thumbnail"},
        {"decode", [] { throw std::bad_alloc(); }, "out of memory"},
        {"decode", [] { throw 7; }, "unexpectedly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // The hook is called at several named places and throws at the one under test. It refers
        // to c, so it must be replaced or cleared before the cases go away.
        testing::setLibraryFailpoint([&](const char* where) {
            if (std::strcmp(where, c.where) == 0) c.raise();
        });
        DecodeResult r = decodeThumbnail(png, 64);
        EXPECT_FALSE(r);
        EXPECT_NE(r.error().find(c.reasonPart), std::string::npos) << r.error();
        if (std::strcmp(c.where, "pixel threads") == 0) {
            // Calls the resizer directly as well: it has to return null by itself and not depend
            // on the decoder to catch the exception.
            EXPECT_FALSE(resize(*quadrants(1024, 768), 100, 75, ResizeFilter::Area));
        }
    }

    testing::setLibraryFailpoint([](const char* where) {
        if (std::strcmp(where, "metadata") == 0) throw std::runtime_error("Exiv2 gave up");
    });
    std::string warning;
    // Even when the metadata library fails, the caller gets a dictionary and can look up keys
    // without a special case; the cause goes into the warning.
    EXPECT_TRUE(readProperties(jpeg, &warning).isDictionary());
    EXPECT_NE(warning.find("Exiv2 gave up"), std::string::npos) << warning;
    DecodeResult withProperties = decodeImage(jpeg, DecodeOptions{1.0, true, 0});
    EXPECT_TRUE(withProperties) << withProperties.error();   // the picture is still there, without its metadata

    testing::setLibraryFailpoint([](const char* where) {
        if (std::strcmp(where, "encode") == 0) throw std::system_error(ENOMEM, std::generic_category());
    });
    // The encoders report failure through empty bytes, so a caller that writes them somewhere has
    // to check first.
    EXPECT_TRUE(encodeJPEG(*Image::make(quadrants(64, 48))).empty());
    EXPECT_TRUE(encodePNG(*Image::make(quadrants(64, 48))).empty());
    TempDir dir;
    EXPECT_FALSE(writeImageFile(dir.file("out.png"), *Image::make(quadrants(8, 8)), ImageFileType::PNG));
    EXPECT_FALSE(fs::exists(dir.file("out.png")));

    // Both settings are shared with the other tests. The decode that failed before now succeeds,
    // which shows that the exceptions left nothing stuck behind.
    testing::setLibraryFailpoint({});
    setPixelThreadCount(0);
    EXPECT_TRUE(decodeThumbnail(png, 64));
}

TEST(Codec, WhatLoadsCanBeSavedAsJPEG) {
    // The side limit is the JPEG encoder's: a picture one pixel wider is refused when it is loaded,
    // not when it is exported.
    for (int width : {kMaxImageSide, kMaxImageSide + 1}) {
        SCOPED_TRACE(width);
        // One pixel of height keeps the picture small. The PNG encoder takes both widths, so the
        // refusal of the wider one comes from loading.
        const Bytes png = encodePNG(*Image::make(solid(width, 1, {10, 20, 30, 255})));
        ASSERT_FALSE(png.empty());
        DecodeResult r = decodeImage(png);
        if (width > kMaxImageSide) {
            EXPECT_FALSE(r);
            EXPECT_NE(r.error().find("side limit of 65500 pixels"), std::string::npos) << r.error();
            continue;
        }
        ASSERT_TRUE(r) << r.error();
        // Encodes the loaded picture at the largest accepted width, which is the guarantee under
        // test: the JPEG must exist and decode to the same width.
        const Bytes jpeg = encodeJPEG(*r->image);
        ASSERT_FALSE(jpeg.empty());
        DecodeResult back = decodeImage(jpeg);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->image->bitmapWidth(), width);
    }
}

TEST(Codec, TIFFBMPAndAVIFDecodeWhereverPicturesDo) {
    TempDir dir;
    const std::string source = dir.file("source.png");
    writeBytes(source, encodePNG(*Image::make(quadrants(40, 30))));
    struct Case {
        const char* name;
        std::string convert;   // ImageMagick's arguments after the source
        ImageFormat format;
        bool alpha;
        int exif;
    };
    const Case cases[] = {
        {"plain.tif", "-strip", ImageFormat::TIFF, false, 1},
        {"deflate.tiff", "-strip -compress zip", ImageFormat::TIFF, false, 1},
        {"turned.tif", "-strip -orient RightTop", ImageFormat::TIFF, false, 6},
        {"alpha.tif", "-strip -alpha set -channel A -evaluate set 50% +channel", ImageFormat::TIFF, true, 1},
        {"old.bmp", "-strip BMP3:", ImageFormat::BMP, false, 1},
        {"alpha.bmp", "-strip -alpha set -channel A -evaluate set 50% +channel BMP:", ImageFormat::BMP, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string args = c.convert;
        std::string prefix;
        // If the arguments end in a colon, the last word is an output format prefix and must be
        // joined to the file name. "-strip BMP3:" becomes the arguments "-strip" and the prefix
        // "BMP3:". The variable holds the position of the last space, so a prefix needs a space
        // before it.
        if (const auto colon = args.rfind(' '); args.back() == ':') {
            prefix = args.substr(colon + 1);
            args = args.substr(0, colon);
        }
        run("convert " + source + " " + args + " " + prefix + dir.file(c.name));
        const Bytes bytes = readBytes(dir.file(c.name));
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(sniffFormat(bytes), c.format);
        DecodeResult r = decodeFile(dir.file(c.name), DecodeOptions{1.0, true, 0});
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->format, c.format);
        EXPECT_EQ(r->image->bitmap()->hasAlpha(), c.alpha);
        EXPECT_EQ(r->image->orientation(), orientationFromExif(c.exif));
        EXPECT_EQ(r->properties["PixelWidth"].integerValue(), 40);
        EXPECT_EQ(r->properties["PixelHeight"].integerValue(), 30);
        if (c.alpha) {
            // The red quadrant at half alpha.
            RGBA8 p = r->image->bitmap()->pixelAt(10, 7);
            // Half of 255 is 127.5, which tools round either way. The colour is read without the
            // alpha multiplied in, so red should still be near 220.
            EXPECT_NEAR(p.a, 128, 2);
            EXPECT_NEAR(p.r, 220, 3) << str(p);
        } else {
            // Checks the bitmap itself and not its upright form. For turned.tif only the tag was
            // set, so the stored pixels keep the source arrangement, and a decoder that applied
            // the turn would fail here.
            expectQuadrants(*r->image->bitmap(), 1);
        }
        DecodeResult thumb = decodeThumbnail(bytes, 20);
        ASSERT_TRUE(thumb) << thumb.error();
        EXPECT_EQ(std::max(thumb->image->bitmapWidth(), thumb->image->bitmapHeight()), 20);

        // Damage gives a reason, never a crash.
        for (std::size_t cut : {std::size_t(9), bytes.size() / 3, bytes.size() - 5}) {
            // A cut file may still decode, for instance if only its trailing bytes are gone, so a
            // reason is demanded just when it is refused.
            DecodeResult broken = decodeImage(bytes.data(), cut);
            if (!broken) {
                EXPECT_FALSE(broken.error().empty());
            }
        }
    }
    // A file of 123 bytes that claims 900 million pixels: the refusal has to come from the header,
    // before memory for the picture is requested.
    DecodeResult huge = decodeImage(tiffClaiming30000());
    EXPECT_NE(huge.error().find("pixel cap"), std::string::npos) << huge.error();

    // AVIF, where this libheif has an AV1 encoder to make one and a decoder to read it.
    heif_init(nullptr);
    // Encoder and decoder are separate plug-ins, and one may be present without the other. The
    // TIFF and BMP checks above have already run when the test is skipped here.
    if (!heif_have_encoder_for_format(heif_compression_AV1) || !heif_have_decoder_for_format(heif_compression_AV1)) {
        GTEST_SKIP() << "libheif has no AV1 encoder or decoder here";
    }
    Bytes avif = makeHEIFAs(heif_compression_AV1, 32, 24);
    ASSERT_FALSE(avif.empty());
    // AVIF uses the same container as HEIC with another codec inside, so it is reported as HEIF
    // and goes the same way.
    EXPECT_EQ(sniffFormat(avif), ImageFormat::HEIF);
    DecodeResult r = decodeImage(avif);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->image->bitmapWidth(), 32);
    EXPECT_TRUE(near(r->image->bitmap()->pixelAt(8, 12), {200, 0, 0, 255}, 12)) << str(r->image->bitmap()->pixelAt(8, 12));
}

TEST(Codec, WebPAndGIFDecodeWithAlpha) {
    // sRGB, because makeWebP stores no profile and an untagged picture is read as sRGB. One row is
    // opaque with changing red; in the other the alpha rises from 0 to 252 in steps of 36.
    BitmapPtr b = Bitmap::create(8, 2, AlphaInfo::PremultipliedFirst, ColorSpace::sRGB());
    for (int x = 0; x < 8; ++x) {
        b->setPixel(x, 0, {static_cast<std::uint8_t>(30 * x), 90, 200, 255});
        b->setPixel(x, 1, {250, 120, 10, static_cast<std::uint8_t>(36 * x)});
    }
    DecodeResult webp = decodeImage(makeWebP(*b));
    ASSERT_TRUE(webp) << webp.error();
    EXPECT_EQ(webp->image->bitmap()->alphaInfo(), AlphaInfo::PremultipliedFirst);
    // Comparing premultiplied bytes is what makes exact equality possible: libwebp may change the
    // colour under alpha 0, but multiplied by 0 it is the same on both sides.
    EXPECT_EQ(std::memcmp(webp->image->bitmap()->data(), b->data(), b->byteCount()), 0) << "premultiplied bytes";

    // Frame (2, 1, 4, 2) on a 8 x 4 screen; index 3 is transparent, so is the screen around it.
    DecodeResult gif = decodeImage(makeGIF(8, 4, 2, 1, 4, 2));
    ASSERT_TRUE(gif) << gif.error();
    const Bitmap& g = *gif->image->bitmap();
    EXPECT_EQ(g.width(), 8);
    EXPECT_EQ(g.alphaInfo(), AlphaInfo::PremultipliedFirst);
    EXPECT_EQ(g.pixelAt(0, 0).a, 0);
    // Screen positions minus the frame's origin (2, 1) give frame positions. This one is (0, 0) in
    // the frame; (5, 1) is (3, 0) with index 3, and (3, 2) is (1, 1) with index 2.
    EXPECT_EQ(g.pixelAt(2, 1), (RGBA8{255, 0, 0, 255}));   // index 0
    EXPECT_EQ(g.pixelAt(3, 1), (RGBA8{0, 255, 0, 255}));   // index 1
    EXPECT_EQ(g.pixelAt(5, 1).a, 0);                       // index 3
    EXPECT_EQ(g.pixelAt(3, 2), (RGBA8{0, 0, 255, 255}));   // index 2
    DecodeResult full = decodeImage(makeGIF(4, 4, 0, 0, 4, 4));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->image->bitmap()->alphaInfo(), AlphaInfo::PremultipliedFirst) << "a transparent index means alpha";
}

TEST(NamedImage, PicksTheVariantForTheScale) {
    TempDir dir;
    fs::create_directories(dir.path / "images");
    // The name decides the encoder, so each file's contents match its extension. Each variant has
    // its own size and colour, and the width tells which one was picked.
    auto put = [&](const std::string& name, int side, RGBA8 c) {
        writeBytes(dir.file("images/" + name), name.find(".jpg") != std::string::npos ? encodeJPEG(*Image::make(solid(side, side, c)))
                                                                                        : encodePNG(*Image::make(solid(side, side, c))));
    };
    put("icon.png", 10, {255, 0, 0, 255});
    put("icon@2x.png", 20, {0, 255, 0, 255});
    put("only3@3x.png", 30, {0, 0, 255, 255});
    put("photo.jpg", 12, {128, 128, 128, 255});
    setNamedImageResourcesPath(dir.path.string());

    struct Case {
        const char* name;
        double scale;
        double expectedScale;
        int pixels;
    };
    // "icon" has no 3x file, so a request for 3 falls back to the 2x one; "only3" is found at
    // scale 1 because nothing smaller exists. A name without a suffix has scale 1, and giving the
    // extension changes nothing.
    const Case cases[] = {{"icon", 3, 2, 20}, {"icon", 2, 2, 20}, {"icon", 1, 1, 10}, {"icon.png", 3, 2, 20},
                          {"only3", 1, 3, 30}, {"photo", 2, 1, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.scale));
        ImagePtr image = imageNamed(c.name, c.scale);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), c.expectedScale);
        EXPECT_EQ(image->bitmapWidth(), c.pixels);
        // The logical size is the pixel size divided by the variant's own scale, not the requested
        // one: "icon" at 3 uses 20 pixels at scale 2, which makes 10.
        EXPECT_EQ(image->size().width, c.pixels / c.expectedScale);
    }
    EXPECT_FALSE(imageNamed("missing", 2));
    // From the images folder this path leads back to an icon that exists, so the null result comes
    // from refusing the name and not from a failed search.
    EXPECT_FALSE(imageNamed("../images/icon", 2));
    // A direct path takes its scale from the "@2x" in the file name too.
    EXPECT_EQ(imageWithContentsOfFile(dir.file("images/icon@2x.png"))->scale(), 2);
    // The resource folder is a shared setting and the directory is about to be removed, so it must
    // not stay in place for later tests.
    setNamedImageResourcesPath({});
}

}  // namespace
}  // namespace gfx
