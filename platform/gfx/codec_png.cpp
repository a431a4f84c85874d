// PNG through libpng: chunk probing (IHDR, pHYs, eXIf, iCCP), decoding to premultiplied BGRA,
// encoding with the Display P3 profile, and eXIf chunk rewriting. libpng reports errors by
// longjmp; every setjmp below sits in a function whose C++ objects all outlive the jump.
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>
#include <zlib.h>

#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/gfx/internal/codec_internal.h"
#include "platform/gfx/metadata.h"
#include "platform/gfx/parallel_encoding.h"
#include "platform/gfx/pixel_ops.h"

namespace gfx::codec {

namespace {

const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

struct Chunk {
    std::size_t start;     // offset of the length field
    std::uint32_t length;
    char type[5];
    std::size_t dataOffset() const { return start + 8; }
    std::size_t end() const { return start + 12 + length; }
};

// Walks the chunks; stops at IEND or at a chunk that runs past the data.
std::vector<Chunk> walkChunks(const std::uint8_t* d, std::size_t n, bool* complete) {
    std::vector<Chunk> chunks;
    *complete = false;
    std::size_t pos = 8;
    while (pos + 12 <= n) {
        Chunk c{};
        c.start = pos;
        c.length = be32(d + pos);
        std::memcpy(c.type, d + pos + 4, 4);
        c.type[4] = 0;
        if (c.length > 0x7FFFFFFFu || c.end() > n) break;
        chunks.push_back(c);
        pos = c.end();
        if (std::strcmp(c.type, "IEND") == 0) {
            *complete = true;
            break;
        }
    }
    return chunks;
}

bool isLegacyExifText(const std::uint8_t* d, const Chunk& c) {
    if (std::strcmp(c.type, "tEXt") != 0 && std::strcmp(c.type, "zTXt") != 0 && std::strcmp(c.type, "iTXt") != 0) return false;
    static const char* const keys[] = {"Raw profile type exif", "Raw profile type APP1"};
    for (const char* key : keys) {
        std::size_t len = std::strlen(key);
        if (c.length > len && std::memcmp(d + c.dataOffset(), key, len) == 0 && d[c.dataOffset() + len] == 0) return true;
    }
    return false;
}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0, pos = 0;
    char message[256] = {};

    ~PngReader() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void onReadError(png_structp png, png_const_charp msg) {
    auto* r = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", msg ? msg : "PNG error");
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

void onRead(png_structp png, png_bytep out, png_size_t len) {
    auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
    if (len > r->size - r->pos) png_error(png, "truncated PNG data");
    std::memcpy(out, r->data + r->pos, len);
    r->pos += len;
}

bool startReader(PngReader& r, const std::uint8_t* data, std::size_t size) {
    r.data = data;
    r.size = size;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, onReadError, onWarning);
    if (!r.png) return false;
    r.info = png_create_info_struct(r.png);
    if (!r.info) return false;
    png_set_read_fn(r.png, &r, onRead);
    // Our own side limit and pixel cap decide; libpng's smaller default limit would only give a
    // less helpful message.
    png_set_user_limits(r.png, 0x7fffffff, 0x7fffffff);
    return true;
}

bool readInfo(PngReader& r) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_info(r.png, r.info);
    return true;
}

// Sets up the transforms to 8-bit BGRA (alpha or filler last) and reads every row.
bool readRows(PngReader& r, png_bytepp rows, bool alpha, png_size_t expectedRowBytes) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    int colorType = png_get_color_type(r.png, r.info);
    int bitDepth = png_get_bit_depth(r.png, r.info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r.png);
    if (bitDepth == 16) png_set_scale_16(r.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
    if (!alpha) png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != expectedRowBytes) png_error(r.png, "unexpected PNG row layout");
    png_read_image(r.png, rows);
    return true;
}

// What the chunks say without libpng: size, alpha, density, EXIF.
bool scanChunks(const std::uint8_t* d, std::size_t n, ProbeInfo* info, bool* hasICCP, std::string* error) {
    if (n < 8 || std::memcmp(d, kSignature, 8) != 0) {
        if (error) *error = "no PNG signature";
        return false;
    }
    bool complete = false;
    std::vector<Chunk> chunks = walkChunks(d, n, &complete);
    if (chunks.empty() || std::strcmp(chunks[0].type, "IHDR") != 0 || chunks[0].length < 13) {
        if (error) *error = "no PNG header (the file is truncated or damaged)";
        return false;
    }
    info->format = ImageFormat::PNG;
    const std::uint8_t* ihdr = d + chunks[0].dataOffset();
    std::uint32_t w = be32(ihdr), h = be32(ihdr + 4);
    info->width = w > 0x7fffffffu ? 0x7fffffff : static_cast<int>(w);
    info->height = h > 0x7fffffffu ? 0x7fffffff : static_cast<int>(h);
    int bitDepth = ihdr[8], colorType = ihdr[9];
    info->depth = bitDepth == 16 ? 16 : 8;
    info->hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    info->colorModel = (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) ? "Gray" : "RGB";
    *hasICCP = false;
    for (const Chunk& c : chunks) {
        const std::uint8_t* p = d + c.dataOffset();
        if (std::strcmp(c.type, "tRNS") == 0) {
            info->hasAlpha = true;
        } else if (std::strcmp(c.type, "iCCP") == 0) {
            *hasICCP = true;
        } else if (std::strcmp(c.type, "pHYs") == 0 && c.length >= 9 && p[8] == 1) {
            info->dpiX = be32(p) * 0.0254;
            info->dpiY = be32(p + 4) * 0.0254;
        } else if (std::strcmp(c.type, "eXIf") == 0 && info->exif.empty()) {
            info->exif = tiffBlockFromExifPayload(p, c.length, false);
        } else if (isLegacyExifText(d, c)) {
            info->pngLegacyExifText = true;
        }
    }
    if (!info->exif.empty()) info->exifOrientation = exifOrientationFromTIFF(info->exif.data(), info->exif.size());
    return true;
}

bool readICC(PngReader& r, std::vector<std::uint8_t>* icc) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(r.png, r.info, &name, &compression, &profile, &length) && profile && length > 0) {
        icc->assign(profile, profile + length);
        return true;
    }
    return false;
}

// ---- Writing ------------------------------------------------------------------------------

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t>* out = nullptr;
    bool failed = false;
    char message[256] = {};

    ~PngWriter() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

void onWriteError(png_structp png, png_const_charp msg) {
    auto* w = static_cast<PngWriter*>(png_get_error_ptr(png));
    std::snprintf(w->message, sizeof w->message, "%s", msg ? msg : "PNG error");
    png_longjmp(png, 1);
}

void onWrite(png_structp png, png_bytep data, png_size_t len) {
    auto* w = static_cast<PngWriter*>(png_get_io_ptr(png));
    if (w->failed) return;
    try {
        w->out->insert(w->out->end(), data, data + len);
    } catch (...) {
        w->failed = true;   // reported after libpng returns
    }
}
void onFlush(png_structp) {}

// `from` (null when no conversion is needed) is the bitmap's space, `to` Display P3.
bool writeRows(PngWriter& w, const Bitmap& bitmap, std::uint8_t* row, const ColorSpace* from, const ColorSpace* to,
               const std::vector<std::uint8_t>& icc) {
    if (setjmp(png_jmpbuf(w.png))) return false;
    const bool alpha = bitmap.hasAlpha();
    const int width = bitmap.width(), height = bitmap.height();
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!icc.empty()) {
        png_set_iCCP(w.png, w.info, "Display P3", PNG_COMPRESSION_TYPE_BASE, icc.data(), static_cast<png_uint_32>(icc.size()));
    }
    // Filtered rows of photographs compress as well with run-length deflate as with the default
    // strategy at level 6, about eight times faster (measured on 12-megapixel photos).
    png_set_compression_strategy(w.png, Z_RLE);
    png_set_compression_level(w.png, 1);
    png_write_info(w.png, w.info);
    png_set_bgr(w.png);
    if (!alpha) png_set_filler(w.png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = reinterpret_cast<const std::uint8_t*>(bitmap.row(y));
        if (alpha) {
            pixel::unpremultiplyBGRA(src, row, static_cast<std::size_t>(width));
            src = row;
        }
        if (from) {
            if (src != row) std::memcpy(row, src, bitmap.bytesPerRow());
            convertPixels(row, static_cast<std::size_t>(width), PixelOrder::BGRA, false, *from, *to);
            src = row;
        }
        png_write_row(w.png, const_cast<png_bytep>(src));
    }
    png_write_end(w.png, nullptr);
    return true;
}

// ---- Writing in pieces ----------------------------------------------------------------------
//
// A large picture's image data deflated a band of rows at a time on the pixel threads: every band
// is a raw deflate stream of its own (the same level and strategy as above), ended on a byte
// boundary (a sync flush) except the last, which ends the stream; laid end to end they are one
// deflate stream, framed as zlib data with the bands' Adler-32 sums combined. The rows are
// filtered as libpng filters them (each row by the filter whose bytes sum least as signed values),
// so the bands compress as the one-piece file does.

void putBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t n) {
    putBE32(out, static_cast<std::uint32_t>(n));
    const std::size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    if (n) out.insert(out.end(), data, data + n);
    putBE32(out, crc32(out.data() + at, n + 4));
}

// One packed row (R G B [A], the written space) from a bitmap row.
void packRow(const Bitmap& bitmap, int y, std::uint8_t* work, std::uint8_t* packed, const ColorSpace* from,
             const ColorSpace* to) {
    const bool alpha = bitmap.hasAlpha();
    const std::size_t width = static_cast<std::size_t>(bitmap.width());
    const std::uint8_t* src = reinterpret_cast<const std::uint8_t*>(bitmap.row(y));
    if (alpha) {
        pixel::unpremultiplyBGRA(src, work, width);
        src = work;
    }
    if (from) {
        if (src != work) std::memcpy(work, src, bitmap.bytesPerRow());
        convertPixels(work, width, PixelOrder::BGRA, false, *from, *to);
        src = work;
    }
    if (alpha) {
        for (std::size_t x = 0; x < width; ++x, src += 4, packed += 4) {
            packed[0] = src[2];
            packed[1] = src[1];
            packed[2] = src[0];
            packed[3] = src[3];
        }
    } else {
        for (std::size_t x = 0; x < width; ++x, src += 4, packed += 3) {
            packed[0] = src[2];
            packed[1] = src[1];
            packed[2] = src[0];
        }
    }
}

// A filtered byte's weight in libpng's choice: its distance from zero as a signed value.
inline unsigned weight(std::uint8_t v) { return v < 128 ? v : 256u - v; }

// Filters `row` against `prior` (zeros above the first row) into out[0] (the filter type) and
// out[1..n]; `tries` holds room for two candidates of n + 1 bytes. As libpng chooses: every filter
// is tried in the order none, sub, up, average, Paeth, and the first whose bytes weigh least is
// kept; for a single row those looking up are left out, for a single column those looking left.
void filterRow(const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp, bool up,
               bool left, std::uint8_t* out, std::uint8_t* tries) {
    out[0] = 0;
    std::memcpy(out + 1, row, n);
    std::size_t least = 0;
    for (std::size_t i = 0; i < n; ++i) least += weight(row[i]);
    // Each candidate is written into one of two buffers; the best so far keeps its buffer.
    std::uint8_t* bufs[2] = {tries, tries + n + 1};
    int trialIndex = 0;
    std::uint8_t* best = out;
    auto keep = [&](std::uint8_t* t, std::size_t sum) {
        if (sum < least) {
            least = sum;
            best = t;
            trialIndex ^= 1;   // the next candidate goes into the other buffer
        }
    };
    const std::size_t head = std::min(bpp, n);
    if (left) {
        std::uint8_t* t = bufs[trialIndex];
        std::uint8_t* d = t + 1;
        std::size_t sum = 0;
        t[0] = 1;
        for (std::size_t i = 0; i < head; ++i) sum += weight(d[i] = row[i]);
        for (std::size_t i = head; i < n; ++i) sum += weight(d[i] = std::uint8_t(row[i] - row[i - bpp]));
        keep(t, sum);
    }
    if (up) {
        std::uint8_t* t = bufs[trialIndex];
        std::uint8_t* d = t + 1;
        std::size_t sum = 0;
        t[0] = 2;
        for (std::size_t i = 0; i < n; ++i) sum += weight(d[i] = std::uint8_t(row[i] - prior[i]));
        keep(t, sum);
    }
    if (up && left) {
        {
            std::uint8_t* t = bufs[trialIndex];
            std::uint8_t* d = t + 1;
            std::size_t sum = 0;
            t[0] = 3;
            for (std::size_t i = 0; i < head; ++i) sum += weight(d[i] = std::uint8_t(row[i] - (prior[i] >> 1)));
            for (std::size_t i = head; i < n; ++i)
                sum += weight(d[i] = std::uint8_t(row[i] - ((unsigned(row[i - bpp]) + prior[i]) >> 1)));
            keep(t, sum);
        }
        std::uint8_t* t = bufs[trialIndex];
        std::uint8_t* d = t + 1;
        std::size_t sum = 0;
        t[0] = 4;
        for (std::size_t i = 0; i < head; ++i) sum += weight(d[i] = std::uint8_t(row[i] - prior[i]));
        for (std::size_t i = head; i < n; ++i) {
            const int a = row[i - bpp], b = prior[i], c = prior[i - bpp];
            const int p = b - c, q = a - c;
            const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
            const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            sum += weight(d[i] = std::uint8_t(row[i] - predicted));
        }
        keep(t, sum);
    }
    if (best != out) std::memcpy(out, best, n + 1);
}

struct Band {
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 1;
    std::size_t raw = 0;
    bool ok = false;
};

constexpr int kPNGLevel = 1;
constexpr int kPNGStrategy = Z_RLE;

// Deflates rows [y0, y1) into `band`, as a piece of the one stream (`last`: it ends the stream).
bool deflateBand(z_stream& z, const Bitmap& bitmap, int y0, int y1, bool last, const ColorSpace* from,
                 const ColorSpace* to, std::vector<std::uint8_t>& buffers, std::vector<std::uint8_t>& scratch, Band& band) {
    const std::size_t bpp = bitmap.hasAlpha() ? 4 : 3;
    const std::size_t n = static_cast<std::size_t>(bitmap.width()) * bpp;
    std::uint8_t* work = buffers.data();
    std::uint8_t* rowA = work + bitmap.bytesPerRow();
    std::uint8_t* rowB = rowA + n;
    std::uint8_t* filtered = rowB + n;
    std::uint8_t* tries = filtered + n + 1;
    const bool up = bitmap.height() > 1, left = bitmap.width() > 1;
    std::uint8_t* prior = rowA;
    std::uint8_t* row = rowB;
    if (y0 > 0) packRow(bitmap, y0 - 1, work, prior, from, to);
    else std::memset(prior, 0, n);
    if (deflateReset(&z) != Z_OK) return false;
    // Deflated into the thread's scratch buffer (room for the worst case), kept at its own size.
    const std::size_t room = deflateBound(&z, uLong((n + 1) * std::size_t(y1 - y0))) + 64;
    if (scratch.size() < room) scratch.resize(room);
    z.next_out = scratch.data();
    z.avail_out = uInt(room);
    band.adler = std::uint32_t(adler32(0L, Z_NULL, 0));
    for (int y = y0; y < y1; ++y) {
        packRow(bitmap, y, work, row, from, to);
        filterRow(row, prior, n, bpp, up, left, filtered, tries);
        band.adler = std::uint32_t(adler32(band.adler, filtered, uInt(n + 1)));
        z.next_in = filtered;
        z.avail_in = uInt(n + 1);
        const int flush = y + 1 < y1 ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
        const int rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR || z.avail_in != 0) return false;
        if (flush == Z_FINISH && rc != Z_STREAM_END) return false;
        std::swap(prior, row);
    }
    band.deflated.assign(scratch.data(), scratch.data() + (room - z.avail_out));
    band.raw = (n + 1) * std::size_t(y1 - y0);
    band.ok = true;
    return true;
}

}  // namespace

std::vector<std::uint8_t> encodePNGInPieces(const Bitmap& bitmap, const ColorSpace* from, const ColorSpace* to,
                                            const std::vector<std::uint8_t>& icc, int pieces, std::string* error) {
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return std::vector<std::uint8_t>{};
    };
    const int width = bitmap.width(), height = bitmap.height();
    if (width <= 0 || height <= 0 || !bitmap.data()) return fail("empty picture");
    const bool alpha = bitmap.hasAlpha();
    const std::size_t n = static_cast<std::size_t>(width) * (alpha ? 4 : 3);
    const int count = std::clamp(pieces, 1, height);
    std::vector<Band> bands(static_cast<std::size_t>(count));
    auto top = [&](int i) { return static_cast<int>(std::int64_t(height) * i / count); };
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    pixel::forBands(count, std::int64_t(width) * (height / count + 1), [&](int, int) {
        z_stream z{};
        if (deflateInit2(&z, kPNGLevel, Z_DEFLATED, -15, 8, kPNGStrategy) != Z_OK) {
            ok = false;
            return;
        }
        try {
            std::vector<std::uint8_t> buffers(bitmap.bytesPerRow() + 5 * n + 3), scratch;
            for (int i = next++; i < count && ok; i = next++)
                if (!deflateBand(z, bitmap, top(i), top(i + 1), i + 1 == count, from, to, buffers, scratch,
                                 bands[std::size_t(i)]))
                    ok = false;
        } catch (...) {
            ok = false;
        }
        deflateEnd(&z);
    });
    if (!ok) return fail("PNG encoding failed: a band of rows could not be compressed");

    std::vector<std::uint8_t> out;
    std::size_t deflated = 0;
    for (const Band& b : bands) deflated += b.deflated.size();
    // The signature, IHDR, the profile, one IDAT chunk header and sum a megabyte, IEND.
    out.reserve(8 + 25 + icc.size() + 64 + deflated + 6 + (deflated / (std::size_t(1) << 20) + 1) * 12 + 12);
    out.insert(out.end(), kSignature, kSignature + 8);
    const std::uint32_t w32 = std::uint32_t(width), h32 = std::uint32_t(height);
    const std::uint8_t head[13] = {std::uint8_t(w32 >> 24), std::uint8_t(w32 >> 16), std::uint8_t(w32 >> 8), std::uint8_t(w32),
                                   std::uint8_t(h32 >> 24), std::uint8_t(h32 >> 16), std::uint8_t(h32 >> 8), std::uint8_t(h32),
                                   8, std::uint8_t(alpha ? 6 : 2), 0, 0, 0};
    putChunk(out, "IHDR", head, 13);
    if (!icc.empty()) {
        static const char kName[] = "Display P3";
        uLongf packed = compressBound(uLong(icc.size()));
        std::vector<std::uint8_t> body(sizeof kName + 1 + packed);
        std::memcpy(body.data(), kName, sizeof kName);   // the name and its terminating zero
        body[sizeof kName] = 0;                           // compression method: deflate
        if (compress2(body.data() + sizeof kName + 1, &packed, icc.data(), uLong(icc.size()), Z_BEST_COMPRESSION) != Z_OK)
            return fail("PNG encoding failed: the colour profile could not be compressed");
        body.resize(sizeof kName + 1 + packed);
        putChunk(out, "iCCP", body.data(), body.size());
    }
    // The zlib stream: its header (deflate, 32 KiB window, fastest level), the bands, the sum.
    std::uint32_t adler = bands[0].adler;
    for (std::size_t i = 1; i < bands.size(); ++i)
        adler = std::uint32_t(adler32_combine(adler, bands[i].adler, z_off_t(bands[i].raw)));
    constexpr std::size_t kIDAT = std::size_t(1) << 20;
    std::vector<std::uint8_t> chunk;
    chunk.reserve(kIDAT);
    chunk.push_back(0x78);
    chunk.push_back(0x01);
    auto emit = [&] {
        putChunk(out, "IDAT", chunk.data(), chunk.size());
        chunk.clear();
    };
    for (Band& b : bands) {
        std::size_t at = 0;
        while (at < b.deflated.size()) {
            const std::size_t take = std::min(kIDAT - chunk.size(), b.deflated.size() - at);
            chunk.insert(chunk.end(), b.deflated.begin() + std::ptrdiff_t(at), b.deflated.begin() + std::ptrdiff_t(at + take));
            at += take;
            if (chunk.size() == kIDAT) emit();
        }
        std::vector<std::uint8_t>().swap(b.deflated);
    }
    const std::uint8_t sum[4] = {std::uint8_t(adler >> 24), std::uint8_t(adler >> 16), std::uint8_t(adler >> 8), std::uint8_t(adler)};
    chunk.insert(chunk.end(), sum, sum + 4);
    emit();
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

// The structure and the image data of a PNG checked without decoding it into a bitmap: the header,
// the critical chunks' CRCs (libpng also only warns about ancillary ones), and the IDAT stream
// inflated through a small window, which must end where the stream ends (its Adler-32 matching)
// with exactly the bytes the header's rows need, each row starting with a known filter type.
bool checkPNG(const std::uint8_t* d, std::size_t n, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (n < 8 || std::memcmp(d, kSignature, 8) != 0) return fail("no PNG signature");
    bool complete = false;
    const std::vector<Chunk> chunks = walkChunks(d, n, &complete);
    if (chunks.empty() || std::strcmp(chunks[0].type, "IHDR") != 0 || chunks[0].length != 13)
        return fail("no PNG header (the file is truncated or damaged)");
    if (!complete) return fail("the PNG data is truncated");
    const std::uint8_t* ihdr = d + chunks[0].dataOffset();
    const std::uint32_t w = be32(ihdr), h = be32(ihdr + 4);
    const int depth = ihdr[8], colorType = ihdr[9], interlace = ihdr[12];
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return fail("the PNG has no pixels");
    if (!checkDimensions(int(w), int(h), error)) return false;
    int channels = 0;
    bool depthOk = false;
    switch (colorType) {
    case 0: channels = 1; depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
    case 2: channels = 3; depthOk = depth == 8 || depth == 16; break;
    case 3: channels = 1; depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
    case 4: channels = 2; depthOk = depth == 8 || depth == 16; break;
    case 6: channels = 4; depthOk = depth == 8 || depth == 16; break;
    default: break;
    }
    if (!depthOk || ihdr[10] != 0 || ihdr[11] != 0 || interlace > 1) return fail("the PNG header is invalid");

    // Critical chunks: CRCs, a palette where one is needed, one run of IDAT chunks.
    bool palette = false, sawData = false, dataEnded = false;
    for (const Chunk& c : chunks) {
        for (int k = 0; k < 4; ++k)
            if (!std::isalpha(static_cast<unsigned char>(c.type[k]))) return fail("the PNG has a damaged chunk name");
        const bool critical = c.type[0] >= 'A' && c.type[0] <= 'Z';
        if (critical) {
            const auto crc = std::uint32_t(::crc32(::crc32(0L, Z_NULL, 0), d + c.start + 4, uInt(c.length + 4)));
            if (crc != be32(d + c.end() - 4)) return fail(std::string("the PNG chunk ") + c.type + " is damaged");
        }
        const bool isData = std::strcmp(c.type, "IDAT") == 0;
        if (isData && dataEnded) return fail("the PNG image data is split");
        if (isData) sawData = true;
        else if (sawData) dataEnded = true;
        if (std::strcmp(c.type, "PLTE") == 0) palette = true;
    }
    if (!sawData) return fail("the PNG has no image data");
    if (colorType == 3 && !palette) return fail("the PNG has no palette");

    // The rows the data must hold: one run per Adam7 pass, or the whole picture.
    struct Run {
        std::uint64_t rowBytes, rows;
    };
    std::vector<Run> runs;
    const std::uint64_t bits = std::uint64_t(channels) * std::uint64_t(depth);
    auto addRun = [&](std::uint64_t pw, std::uint64_t ph) {
        if (pw > 0 && ph > 0) runs.push_back({1 + (pw * bits + 7) / 8, ph});
    };
    if (interlace == 0) {
        addRun(w, h);
    } else {
        static const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
        static const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p)
            addRun((std::uint64_t(w) + dx[p] - 1 - x0[p]) / dx[p], (std::uint64_t(h) + dy[p] - 1 - y0[p]) / dy[p]);
    }

    z_stream z{};
    if (inflateInit(&z) != Z_OK) return fail("cannot start the PNG check");
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    std::array<std::uint8_t, 1 << 16> window{};
    std::size_t run = 0;
    std::uint64_t inRow = 0, rowInRun = 0;   // bytes of the current row seen, rows of the run done
    // Walks the inflated bytes over the rows: every row begins with its filter type (0 to 4).
    auto walk = [&](std::size_t got) {
        std::size_t at = 0;
        while (at < got) {
            if (run >= runs.size()) return fail("the PNG image data is longer than its rows");
            if (inRow == 0 && window[at] > 4) return fail("the PNG image data has an unknown row filter");
            const std::uint64_t take = std::min<std::uint64_t>(runs[run].rowBytes - inRow, got - at);
            at += std::size_t(take);
            inRow += take;
            if (inRow == runs[run].rowBytes) {
                inRow = 0;
                if (++rowInRun == runs[run].rows) {
                    rowInRun = 0;
                    ++run;
                }
            }
        }
        return true;
    };
    bool streamEnded = false;
    for (const Chunk& c : chunks) {
        if (std::strcmp(c.type, "IDAT") != 0) continue;
        if (streamEnded) break;   // data after the stream's end is ignored, as the decoder does
        z.next_in = const_cast<Bytef*>(d + c.dataOffset());
        z.avail_in = uInt(c.length);
        for (;;) {
            z.next_out = window.data();
            z.avail_out = uInt(window.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return fail(std::string("the PNG image data is damaged") + (z.msg ? std::string(": ") + z.msg : ""));
            if (!walk(window.size() - z.avail_out)) return false;
            if (rc == Z_BUF_ERROR && z.avail_in != 0) return fail("the PNG image data is damaged");
            if (rc == Z_STREAM_END) {
                streamEnded = true;
                break;
            }
            // The window was filled: more may come from the input already taken.
            if (z.avail_out == 0) continue;
            if (z.avail_in == 0) break;   // the next chunk goes on
        }
    }
    if (!streamEnded) return fail("the PNG image data is truncated");
    if (run != runs.size()) return fail("the PNG image data is shorter than its rows");
    return true;
}

bool probePNG(const std::uint8_t* data, std::size_t size, ProbeInfo* info, std::string* error) {
    bool hasICCP = false;
    if (!scanChunks(data, size, info, &hasICCP, error)) return false;
    if (hasICCP) {
        PngReader r;
        if (startReader(r, data, size) && readInfo(r)) readICC(r, &info->icc);
    }
    return true;
}

Decoded decodePNG(const std::uint8_t* data, std::size_t size, int /*maxPixelSide*/) {
    Decoded out;
    ProbeInfo info;
    bool hasICCP = false;
    if (!scanChunks(data, size, &info, &hasICCP, &out.error)) return out;
    if (!checkDimensions(info.width, info.height, &out.error)) return out;

    PngReader r;
    if (!startReader(r, data, size)) {
        out.error = "cannot start the PNG decoder";
        return out;
    }
    if (!readInfo(r)) {
        out.error = r.message;
        return out;
    }
    png_uint_32 width = png_get_image_width(r.png, r.info), height = png_get_image_height(r.png, r.info);
    if (!checkDimensions(width, height, &out.error)) return out;
    int colorType = png_get_color_type(r.png, r.info);
    bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(r.png, r.info, PNG_INFO_tRNS);
    std::vector<std::uint8_t> icc;
    readICC(r, &icc);

    BitmapPtr bitmap = allocateBitmap(static_cast<int>(width), static_cast<int>(height), alpha, spaceForICC(icc), &out.error);
    if (!bitmap) return out;
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(bitmap->row(static_cast<int>(y)));
    if (!readRows(r, rows.data(), alpha, bitmap->bytesPerRow())) {
        out.error = r.message[0] ? r.message : "damaged PNG data";
        return out;
    }
    if (alpha) pixel::premultiplyBGRA(bitmap->data(), static_cast<std::size_t>(width) * height);
    out.bitmap = std::move(bitmap);
    out.exifOrientation = info.exifOrientation >= 1 && info.exifOrientation <= 8 ? info.exifOrientation : 1;
    return out;
}


bool replacePNGExif(std::vector<std::uint8_t>& png, const std::vector<std::uint8_t>& tiffExif, std::string* error) {
    const std::uint8_t* d = png.data();
    if (png.size() < 8 || std::memcmp(d, kSignature, 8) != 0) {
        if (error) *error = "no PNG signature";
        return false;
    }
    bool complete = false;
    std::vector<Chunk> chunks = walkChunks(d, png.size(), &complete);
    if (!complete) {
        if (error) *error = "the PNG data is incomplete";
        return false;
    }
    std::vector<std::uint8_t> out;
    out.reserve(png.size() + tiffExif.size() + 12);
    out.insert(out.end(), d, d + 8);
    bool inserted = tiffExif.empty();
    for (const Chunk& c : chunks) {
        if (std::strcmp(c.type, "eXIf") == 0 || isLegacyExifText(d, c)) continue;
        if (!inserted && (std::strcmp(c.type, "IDAT") == 0 || std::strcmp(c.type, "IEND") == 0)) {
            std::uint8_t head[8];
            std::uint32_t len = static_cast<std::uint32_t>(tiffExif.size());
            head[0] = std::uint8_t(len >> 24);
            head[1] = std::uint8_t(len >> 16);
            head[2] = std::uint8_t(len >> 8);
            head[3] = std::uint8_t(len);
            std::memcpy(head + 4, "eXIf", 4);
            std::uint32_t crc = crc32(head + 4, 4);
            crc = crc32(tiffExif.data(), tiffExif.size(), crc);
            out.insert(out.end(), head, head + 8);
            out.insert(out.end(), tiffExif.begin(), tiffExif.end());
            std::uint8_t tail[4] = {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8), std::uint8_t(crc)};
            out.insert(out.end(), tail, tail + 4);
            inserted = true;
        }
        out.insert(out.end(), d + c.start, d + c.end());
    }
    png.swap(out);
    return true;
}

}  // namespace gfx::codec

namespace gfx {

using namespace codec;

namespace {

std::vector<std::uint8_t> encodePNGUnguarded(const Image& image) {
    // Colour is converted row by row while writing, so no converted copy is made.
    ConstBitmapPtr bitmap = bitmapForEncoding(image, false);
    if (!bitmap) return {};
    const int threads = pixelThreadCount() > 0 ? pixelThreadCount() : base::availableCPUCount();
    if (ParallelEncoding::active() && threads > 1 && std::int64_t(bitmap->width()) * bitmap->height() >= kParallelEncodePixels) {
        std::string error;
        // Bands of about a megabyte of rows: enough of them for idle threads to share a picture.
        const std::int64_t rowBytes = std::int64_t(bitmap->width()) * 4 + 1;
        const int pieces = int(std::clamp<std::int64_t>(std::int64_t(bitmap->height()) * rowBytes / (std::int64_t(1) << 20),
                                                        std::int64_t(threads), std::int64_t(bitmap->height())));
        std::vector<std::uint8_t> out =
            encodePNGInPieces(*bitmap, needsP3Conversion(*bitmap) ? bitmap->colorSpace().get() : nullptr,
                              ColorSpace::displayP3().get(), ColorSpace::displayP3()->iccProfile(), pieces, &error);
        if (!out.empty()) return out;
        base::log::warning(error);
    }
    std::vector<std::uint8_t> out;
    out.reserve(bitmap->byteCount() / 2 + 4096);
    std::vector<std::uint8_t> row(bitmap->bytesPerRow());
    PngWriter w;
    w.out = &out;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, onWriteError, onWarning);
    if (!w.png) return {};
    w.info = png_create_info_struct(w.png);
    if (!w.info) return {};
    png_set_write_fn(w.png, &w, onWrite, onFlush);
    png_set_benign_errors(w.png, 1);
    if (!writeRows(w, *bitmap, row.data(), needsP3Conversion(*bitmap) ? bitmap->colorSpace().get() : nullptr,
                   ColorSpace::displayP3().get(), ColorSpace::displayP3()->iccProfile()) || w.failed) {
        base::log::warning(std::string("PNG encoding failed: ") + (w.failed ? "out of memory" : w.message));
        return {};
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> encodePNG(const Image& image) {
    return guardedCall(
        [&] {
            failpoint("encode");
            return encodePNGUnguarded(image);
        },
        [](const std::string& reason) {
            base::log::warning("PNG encoding failed: " + reason);
            return std::vector<std::uint8_t>{};
        });
}

}  // namespace gfx
