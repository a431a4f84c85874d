// Format sniffing, the decode and encode entry points, thumbnail reduction, colour conversion for
// encoding, and writing picture files. The format-specific work is in codec_<format>.cpp.
#include "platform/gfx/codec.h"
#include "platform/gfx/picture_check.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <mutex>
#include <system_error>

#include <lcms2.h>

#include "platform/base/atomic_file.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/gfx/decode_budget.h"
#include "platform/gfx/internal/codec_internal.h"
#include "platform/gfx/metadata.h"
#include "platform/gfx/parallel_encoding.h"
#include "platform/gfx/pixel_ops.h"

namespace gfx {

const char* formatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::JPEG: return "JPEG";
    case ImageFormat::PNG: return "PNG";
    case ImageFormat::HEIF: return "HEIF";
    case ImageFormat::WebP: return "WebP";
    case ImageFormat::GIF: return "GIF";
    case ImageFormat::TIFF: return "TIFF";
    case ImageFormat::BMP: return "BMP";
    case ImageFormat::Unknown: break;
    }
    return "unknown";
}

namespace {

// Compares exactly four bytes, so the caller must have four readable ones at b; no terminator is
// needed. The AV1 brands avif and avis count as HEIF too.
bool isHEIFBrand(const std::uint8_t* b) {
    static const char* const brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis"};
    for (const char* brand : brands) {
        if (std::memcmp(b, brand, 4) == 0) return true;
    }
    return false;
}

}  // namespace

// Gives a size only when the data ends exactly in the end-of-image marker FF D9, so a JPEG cut
// short, or one with bytes after the marker, gives nullopt. sniffFormat runs first: it turns away
// null and anything under three bytes before bytes[size - 2] is read.
std::optional<Size> wholeJPEGSize(const std::uint8_t* bytes, std::size_t size) {
    if (sniffFormat(bytes, size) != ImageFormat::JPEG || size < 4 || bytes[size - 2] != 0xFF || bytes[size - 1] != 0xD9)
        return std::nullopt;
    codec::ProbeInfo info;
    if (!codec::probeJPEG(bytes, size, &info, nullptr) || info.width <= 0 || info.height <= 0) return std::nullopt;
    return Size{double(info.width), double(info.height)};
}

// Each signature test checks the length before it reads, so null, empty or short input falls
// through to Unknown. Only leading bytes are looked at: a damaged file still gets its format here
// and fails later, in probing or decoding.
ImageFormat sniffFormat(const std::uint8_t* b, std::size_t n) {
    if (!b) return ImageFormat::Unknown;
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::JPEG;
    static const std::uint8_t pngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 8 && std::memcmp(b, pngSig, 8) == 0) return ImageFormat::PNG;
    if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) return ImageFormat::GIF;
    if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) return ImageFormat::WebP;
    if (n >= 8 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0)) return ImageFormat::TIFF;
    if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
        // "BM", then the DIB header's own size, one of the known ones.
        const std::uint32_t dib = std::uint32_t(b[14]) | (std::uint32_t(b[15]) << 8) | (std::uint32_t(b[16]) << 16) |
                                  (std::uint32_t(b[17]) << 24);
        // "BM" alone is too weak a signature, as ordinary text can begin with it. Bytes 28 00 00
        // 00 at offset 14 read as 40, which is in the list; other values leave the data to the
        // tests below.
        for (std::uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
            if (dib == known) return ImageFormat::BMP;
        }
    }
    if (n >= 16 && std::memcmp(b + 4, "ftyp", 4) == 0) {
        // ftyp box: size, "ftyp", major brand, minor version, compatible brands.
        std::size_t boxSize = codec::be32(b);
        // A declared size that is too small or runs past the data is not used for the scan; the
        // first 64 bytes, or fewer if the data is shorter, are searched instead. This keeps every
        // brand read inside the buffer.
        if (boxSize < 16 || boxSize > n) boxSize = std::min<std::size_t>(n, 64);
        if (isHEIFBrand(b + 8)) return ImageFormat::HEIF;
        // The scan starts at 16 to step over the minor version at 12. A box of 24 bytes has
        // compatible brands at 16 and 20, and both are tested.
        for (std::size_t off = 16; off + 4 <= boxSize; off += 4) {
            if (isHEIFBrand(b + off)) return ImageFormat::HEIF;
        }
    }
    return ImageFormat::Unknown;
}

namespace codec {

namespace {
// Mirrors whether a hook is set, so that failpoint() costs one atomic load, and no lock, when
// there is none.
std::atomic<bool> gFailpointSet{false};
std::mutex gFailpointMutex;
std::function<void(const char*)> gFailpoint;
}  // namespace

void failpoint(const char* where) {
    if (!gFailpointSet.load(std::memory_order_acquire)) return;
    std::function<void(const char*)> hook;
    {
        std::lock_guard<std::mutex> lock(gFailpointMutex);
        // The hook is copied under the lock and called after it is released, so a hook may throw,
        // take long or set another hook without holding up or deadlocking on the mutex.
        hook = gFailpoint;
    }
    if (hook) hook(where);
}

// Call it only from inside a catch block: the bare throw raises the current exception again to
// sort it by type, and with no exception in flight it would end the program. The more specific
// types are caught before std::exception, which would otherwise take them.
std::string reasonForCurrentException() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::system_error& e) {
        return std::string("the system refused a resource (") + e.what() + ")";
    } catch (const std::exception& e) {
        return e.what() && *e.what() ? std::string(e.what()) : std::string("a library failed");
    } catch (...) {
        return "a library failed unexpectedly";
    }
}

// The values come as 64-bit numbers so that sizes read from a header can be checked before they
// are narrowed. The side limit is tested before the product, so the multiplication only sees sides
// within that limit. The error text is optional and is written only on refusal.
bool checkDimensions(std::int64_t width, std::int64_t height, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (width <= 0 || height <= 0) return fail("the picture declares an empty size");
    if (width > kMaxImageSide || height > kMaxImageSide) {
        return fail("the picture's size " + std::to_string(width) + " x " + std::to_string(height) +
                    " exceeds the side limit of " + std::to_string(kMaxImageSide) + " pixels");
    }
    if (width * height > pixelCap()) {
        return fail("the picture's size " + std::to_string(width) + " x " + std::to_string(height) +
                    " exceeds the pixel cap of " + std::to_string(pixelCap()) + " pixels");
    }
    return true;
}

// Checks the size before asking for memory, and turns both a thrown bad_alloc and a null result
// into nullptr with one message. A null space means sRGB. With Clear other than Yes the pixels
// start undefined, so the caller must write all of them.
BitmapPtr allocateBitmap(int width, int height, bool alpha, ColorSpacePtr space, std::string* error, Clear clear) {
    if (!checkDimensions(width, height, error)) return nullptr;
    const AlphaInfo layout = alpha ? AlphaInfo::PremultipliedFirst : AlphaInfo::NoneSkipFirst;
    if (!space) space = ColorSpace::sRGB();
    BitmapPtr bitmap;
    try {
        bitmap = clear == Clear::Yes ? Bitmap::create(width, height, layout, std::move(space))
                                     : Bitmap::createUninitialized(width, height, layout, std::move(space));
    } catch (const std::bad_alloc&) {
        bitmap = nullptr;
    }
    if (!bitmap && error) {
        *error = "out of memory for a " + std::to_string(width) + " x " + std::to_string(height) + " bitmap";
    }
    return bitmap;
}

std::string iccColorModel(const std::vector<std::uint8_t>& icc) {
    if (icc.size() < 128) return {};
    // An ICC header is 128 bytes long and holds the data colour space at offset 16 as four
    // characters, padded with a space as in "RGB ". A shorter profile or another model gives an
    // empty string.
    const std::uint8_t* cs = icc.data() + 16;
    if (std::memcmp(cs, "RGB ", 4) == 0) return "RGB";
    if (std::memcmp(cs, "GRAY", 4) == 0) return "Gray";
    if (std::memcmp(cs, "CMYK", 4) == 0) return "CMYK";
    return {};
}

namespace {

// The spaces of the profiles pictures embed, by the profile's bytes: a library's pictures mostly
// carry one of a few (this program's Display P3 one above all, in every rendition and export), and
// reading a profile checks it with a conversion built for it (a fraction of a millisecond each
// time). The named spaces' own profiles are those spaces (ColorSpace::fromICC recognises them);
// the last few other usable profiles are kept with the spaces made of them.
class ProfileSpaces {
public:
    // A match needs the whole profile to be equal byte for byte. The two named spaces are tried
    // first and without the lock, so spaceForICC never spends one of the kept places on them.
    ColorSpacePtr find(const std::vector<std::uint8_t>& icc) {
        for (const ColorSpacePtr& named : {ColorSpace::displayP3(), ColorSpace::sRGB()})
            if (named->iccProfile() == icc) return named;
        std::lock_guard lock(mutex_);
        for (const auto& [bytes, space] : kept_)
            if (bytes == icc) return space;
        return nullptr;
    }
    void keep(const std::vector<std::uint8_t>& icc, const ColorSpacePtr& space) {
        std::lock_guard lock(mutex_);
        // Two threads can both miss in find() and build a space for the same profile; the second
        // to arrive stops here, so the list holds no duplicates.
        for (const auto& kept : kept_)
            if (kept.first == icc) return;
        // The ninth profile pushes out the one added first. A hit in find() does not move an
        // entry, so the order is that of adding, not of last use.
        if (kept_.size() >= kKept) kept_.erase(kept_.begin());
        kept_.emplace_back(icc, space);
    }

private:
    static constexpr std::size_t kKept = 8;
    std::mutex mutex_;
    std::vector<std::pair<std::vector<std::uint8_t>, ColorSpacePtr>> kept_;   // oldest first
};

// The function's static is built on first use, and the language makes that safe when several
// threads arrive at once.
ProfileSpaces& profileSpaces() {
    static ProfileSpaces spaces;
    return spaces;
}

}  // namespace

// An empty profile, a Gray or CMYK one and one that cannot be read all end as sRGB, so callers
// need no failure path. Unusable profiles are not kept: the next picture carrying the same one is
// tried, and logged, again.
ColorSpacePtr spaceForICC(const std::vector<std::uint8_t>& icc) {
    if (icc.empty() || iccColorModel(icc) != "RGB") return ColorSpace::sRGB();
    if (ColorSpacePtr known = profileSpaces().find(icc)) return known;
    ColorSpacePtr space = ColorSpace::fromICC(icc);
    if (!space) {
        base::log::warning("the embedded colour profile cannot be used; the picture is taken as sRGB");
        return ColorSpace::sRGB();
    }
    profileSpaces().keep(icc, space);
    return space;
}

std::string iccDescription(const std::vector<std::uint8_t>& icc) {
    if (icc.size() < 128) return {};
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    if (!profile) return {};
    std::string text;
    // The first call, with no buffer, returns the length needed including the terminator, and the
    // second fills a buffer of that length. A length of 1 is an empty text; 4096 or more is
    // refused. Both cases return an empty string, after the profile is closed.
    cmsUInt32Number n = cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (n > 1 && n < 4096) {
        std::vector<char> buf(n);
        cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", buf.data(), n);
        text.assign(buf.data());
    }
    cmsCloseProfile(profile);
    return text;
}

// Predicts the size of a decoder's output, at four bytes a pixel, for the memory budget. Only JPEG
// and WebP are counted at a reduced size; other formats count in full even when a thumbnail is
// wanted, because their reduction comes after decoding. Negative sides count as zero.
std::uint64_t decodedBytes(const ProbeInfo& info, int maxPixelSide) {
    std::int64_t w = std::max(info.width, 0), h = std::max(info.height, 0);
    if (maxPixelSide > 0 && std::max(w, h) > maxPixelSide) {
        if (info.format == ImageFormat::JPEG) {
            // Scaled decoding by 1/8, 1/4 or 1/2 (see decodeJPEG), sides rounded up.
            for (int d : {8, 4, 2}) {
                // The strongest reduction whose longer side still reaches maxPixelSide wins. For
                // 4000 x 3000 and a limit of 600, 1/8 gives 500, too small, and 1/4 gives 1000 x
                // 750, so 3,000,000 bytes are counted. For a limit of 3000 even 1/2 is too small,
                // and the full size stands.
                const std::int64_t sw = (w + d - 1) / d, sh = (h + d - 1) / d;
                if (std::max(sw, sh) >= maxPixelSide) {
                    w = sw;
                    h = sh;
                    break;
                }
            }
        } else if (info.format == ImageFormat::WebP) {
            int tw = 0, th = 0;
            thumbnailSize(int(w), int(h), maxPixelSide, &tw, &th);
            w = tw;
            h = th;
        }
    }
    return std::uint64_t(w) * std::uint64_t(h) * 4;
}

// Fits the longer side to the limit and never enlarges: a picture that already fits, or a limit
// below 1, keeps its size.
void thumbnailSize(int width, int height, int maxPixelSide, int* thumbWidth, int* thumbHeight) {
    *thumbWidth = width;
    *thumbHeight = height;
    const int longest = std::max(width, height);
    if (maxPixelSide < 1 || longest <= maxPixelSide) return;
    // 4000 x 3000 with a limit of 320 gives a factor of 0.08 and 320 x 240. The longer side is set
    // directly rather than rounded, and the shorter one is held at 1 or more: 5000 x 3 at 100
    // would otherwise round to a height of 0.
    const double s = double(maxPixelSide) / longest;
    *thumbWidth = width >= height ? maxPixelSide : std::max(1, int(std::lround(width * s)));
    *thumbHeight = height > width ? maxPixelSide : std::max(1, int(std::lround(height * s)));
}

// A bitmap without a colour space answers false, so bitmapForEncoding leaves its pixels alone.
bool needsP3Conversion(const Bitmap& bitmap) {
    return bitmap.colorSpace() && !bitmap.colorSpace()->isSame(*ColorSpace::displayP3());
}

// Gives the pixels an encoder should write: turned upright if needed, and in Display P3 if asked.
// The result can be the image's own bitmap, so it must be treated as read-only. Null means there
// was no bitmap or that turning or converting it failed.
ConstBitmapPtr bitmapForEncoding(const Image& image, bool convertToP3) {
    ConstBitmapPtr bitmap = image.bitmap();
    if (!bitmap) return nullptr;
    if (image.orientation() != Orientation::Up) {
        ImagePtr upright = image.upright();
        if (!upright) return nullptr;
        bitmap = upright->bitmap();
        if (convertToP3 && needsP3Conversion(*bitmap)) {
            // The upright copy is ours alone (made just now by Bitmap::create), so it may be
            // converted where it lies.
            auto* pixels = const_cast<Bitmap*>(bitmap.get());
            convertPixels(pixels->data(), static_cast<std::size_t>(pixels->width()) * pixels->height(), PixelOrder::BGRA,
                          pixels->hasAlpha(), *pixels->colorSpace(), *ColorSpace::displayP3());
            // The label changes only after the conversion, which reads the old space as its
            // source.
            pixels->setColorSpace(ColorSpace::displayP3());
        }
        return bitmap;
    }
    // Here the bitmap still belongs to the image, so the conversion must go into a new one;
    // working in place would change the caller's picture.
    if (convertToP3 && needsP3Conversion(*bitmap)) return bitmap->convertedTo(ColorSpace::displayP3());
    return bitmap;
}

// Returns the data from the TIFF header to the end of the payload, since offsets inside a TIFF
// block count from that header. Null data or no header near the expected place gives an empty
// vector.
std::vector<std::uint8_t> tiffBlockFromExifPayload(const std::uint8_t* data, std::size_t size, bool heifOffset) {
    if (!data) return {};
    std::size_t start = 0;
    if (heifOffset && size >= 4) {
        // In HEIF a big-endian offset comes first and counts from the byte after itself. An offset
        // of 6 gives start 10, past an "Exif\0\0" prefix; an offset of 0 gives start 4, and the
        // prefix is skipped below, ending at 10 as well. An offset past the end falls back to 4.
        std::size_t off = be32(data);
        start = 4 + off;
        if (start > size) start = 4;
    }
    if (size >= start + 6 && std::memcmp(data + start, "Exif\0\0", 6) == 0) start += 6;
    // Find the TIFF header close to where it should be (some writers leave padding).
    for (std::size_t i = start; i + 8 <= size && i < start + 16; ++i) {
        if ((data[i] == 'I' && data[i + 1] == 'I' && data[i + 2] == 42 && data[i + 3] == 0) ||
            (data[i] == 'M' && data[i + 1] == 'M' && data[i + 2] == 0 && data[i + 3] == 42)) {
            return std::vector<std::uint8_t>(data + i, data + size);
        }
    }
    return {};
}

// The format is stored before the format's own probe runs, so the caller has it even when false is
// returned. info must not be null; error may be.
bool probe(const std::uint8_t* data, std::size_t size, ProbeInfo* info, std::string* error) {
    ImageFormat f = sniffFormat(data, size);
    info->format = f;
    switch (f) {
    case ImageFormat::JPEG: return probeJPEG(data, size, info, error);
    case ImageFormat::PNG: return probePNG(data, size, info, error);
    case ImageFormat::HEIF: return probeHEIF(data, size, info, error);
    case ImageFormat::WebP: return probeWebP(data, size, info, error);
    case ImageFormat::GIF: return probeGIF(data, size, info, error);
    case ImageFormat::TIFF:
    case ImageFormat::BMP: return probeQt(data, size, f, info, error);
    case ImageFormat::Unknown: break;
    }
    if (error) *error = "not a picture in a known format (JPEG, PNG, HEIF, WebP, GIF, TIFF or BMP)";
    return false;
}

}  // namespace codec

// ---- Decoding ---------------------------------------------------------------------------------

namespace {

std::atomic<std::uint64_t> gDecodes{0};

const char* const kUnknownFormat = "not a picture in a known format (JPEG, PNG, HEIF, WebP, GIF, TIFF or BMP)";

// Puts the format's name before the reason, as in "PNG: cannot be decoded" when a decoder gave no
// reason.
base::Error decodeError(ImageFormat format, const std::string& reason) {
    return base::Error(std::string(formatName(format)) + ": " + (reason.empty() ? "cannot be decoded" : reason));
}

// Goes from sniffing through the budget and the decoder to the thumbnail reduction, then wraps the
// pixels as an Image. Exceptions from the decoders are turned into errors here; those from the
// other steps leave the function, so it is to be called through decodeImage.
DecodeResult decodeUnguarded(const std::uint8_t* data, std::size_t size, const DecodeOptions& options) {
    if (!data || size == 0) return base::Error("no data");
    DecodedImage out;
    out.format = sniffFormat(data, size);
    if (out.format == ImageFormat::Unknown) return base::Error(kUnknownFormat);
    // Written as !(scale > 0) so that NaN, for which every comparison is false, is refused along
    // with zero and negative values.
    if (!(options.scale > 0) || !std::isfinite(options.scale)) return base::Error("invalid image scale");

    // The output's bytes are taken from the process-wide budget before any pixel memory exists. A
    // header that cannot be read is left to the decoder, which gives the reason.
    DecodeBudget::Ticket ticket;
    {
        codec::ProbeInfo info;
        if (codec::probe(data, size, &info, nullptr)) {
            std::string refused;
            if (!codec::checkDimensions(info.width, info.height, &refused)) return decodeError(out.format, refused);
            ticket = DecodeBudget::shared().acquire(codec::decodedBytes(info, options.maxPixelSide));
        }
    }
    codec::Decoded d;
    try {
        codec::failpoint("decode");
        switch (out.format) {
        case ImageFormat::JPEG: d = codec::decodeJPEG(data, size, options.maxPixelSide); break;
        case ImageFormat::PNG: d = codec::decodePNG(data, size, options.maxPixelSide); break;
        case ImageFormat::HEIF: d = codec::decodeHEIF(data, size, options.maxPixelSide); break;
        case ImageFormat::WebP: d = codec::decodeWebP(data, size, options.maxPixelSide); break;
        case ImageFormat::GIF: d = codec::decodeGIF(data, size, options.maxPixelSide); break;
        case ImageFormat::TIFF:
        case ImageFormat::BMP: d = codec::decodeQt(data, size, out.format); break;
        case ImageFormat::Unknown: break;
        }
    } catch (...) {
        d = {};
        d.error = codec::reasonForCurrentException();
    }
    if (!d.bitmap) return decodeError(out.format, d.error);
    ConstBitmapPtr bitmap = std::move(d.bitmap);
    // Remembers the decoder's own bitmap, which can be larger than the limit.
    // downscaleForThumbnail returns the same pointer when nothing needs reducing, and the
    // comparison below then shares one Image instead of making a second.
    const ConstBitmapPtr decoded = bitmap;
    if (options.maxPixelSide > 0) {
        bitmap = downscaleForThumbnail(bitmap, options.maxPixelSide);
        if (!bitmap) return base::Error("the picture cannot be reduced to a thumbnail (see the log)");
    }
    // The orientation is attached to the image, not applied to the pixels. The size limit holds
    // either way, as a quarter turn only swaps the sides.
    const Orientation orientation = orientationFromExif(d.exifOrientation);
    out.image = Image::make(bitmap, options.scale, orientation);
    if (options.keepScaledDecode)
        out.scaledDecode = decoded == bitmap ? out.image : Image::make(decoded, options.scale, orientation);
    if (options.readProperties) {
        std::string warning;
        // Trouble with the metadata is only logged; the decoded picture is still returned.
        out.properties = readProperties(data, size, &warning);
        if (!warning.empty()) base::log::warning(warning);
    }
    return out;
}

}  // namespace

std::uint64_t decodeCount() { return gDecodes.load(std::memory_order_relaxed); }

void codec::countDecode() { gDecodes.fetch_add(1, std::memory_order_relaxed); }

// Every call counts, failed ones included. The guard covers what the inner catch does not, such as
// running out of memory while reducing the picture or reading its properties, and reports it with
// the format's name like any decoder error.
DecodeResult decodeImage(const std::uint8_t* data, std::size_t size, const DecodeOptions& options) {
    gDecodes.fetch_add(1, std::memory_order_relaxed);
    return codec::guardedCall([&] { return decodeUnguarded(data, size, options); },
                              [&](const std::string& reason) -> DecodeResult {
                                  return decodeError(sniffFormat(data, size), reason);
                              });
}

DecodeResult decodeImage(const std::vector<std::uint8_t>& bytes, const DecodeOptions& options) {
    return decodeImage(bytes.data(), bytes.size(), options);
}

// The read is limited to kMaxPictureFileBytes. A read error is passed on as it is, while a decode
// error, which knows nothing of the file, gets the path in front.
DecodeResult decodeFile(const std::string& path, const DecodeOptions& options) {
    base::Result<base::Value::Data> bytes = base::files::readFile(path, kMaxPictureFileBytes);
    if (!bytes) return base::Error(bytes.error());
    DecodeResult r = decodeImage(*bytes, options);
    if (!r) return base::Error(path + ": " + r.error());
    return r;
}

DecodeResult decodeThumbnail(const std::vector<std::uint8_t>& bytes, int maxPixelSide, DecodeOptions options) {
    // Zero must be refused here, because decodeImage takes a limit of 0 as a request for the full
    // size.
    if (maxPixelSide < 1) return base::Error("invalid thumbnail size");
    options.maxPixelSide = maxPixelSide;
    return decodeImage(bytes, options);
}

// PNG data goes through its own checker; every other format is really decoded, reduced to at most
// 32 pixels a side, and the error is passed on. An empty status means the picture passed.
base::Status checkPicture(const std::vector<std::uint8_t>& bytes) {
    if (sniffFormat(bytes) == ImageFormat::PNG) {
        std::string why;
        if (!codec::checkPNG(bytes.data(), bytes.size(), &why)) return base::Error(why);
        return {};
    }
    DecodeResult check = decodeThumbnail(bytes, 32);
    if (!check) return base::Error(check.error());
    return {};
}

DecodeResult decodeThumbnailFile(const std::string& path, int maxPixelSide, DecodeOptions options) {
    if (maxPixelSide < 1) return base::Error("invalid thumbnail size");
    options.maxPixelSide = maxPixelSide;
    return decodeFile(path, options);
}

namespace {

double scaleFromFileName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::size_t dot = name.find_last_of('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) return 2;
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) return 3;
    return 1;
}

}  // namespace

// A failure is logged and comes back as null, so the caller has to test the pointer but gets no
// reason.
ImagePtr imageWithContentsOfFile(const std::string& path) {
    DecodeOptions options;
    options.scale = scaleFromFileName(path);
    DecodeResult r = decodeFile(path, options);
    if (!r) base::log::warning(r.error());
    return r ? r->image : nullptr;
}

ImagePtr imageWithData(const std::vector<std::uint8_t>& bytes) {
    DecodeResult r = decodeImage(bytes);
    if (!r) base::log::warning(r.error());
    return r ? r->image : nullptr;
}

// When the bitmap already fits, the same pointer comes back and nothing is copied; decodeUnguarded
// relies on this to tell whether a reduction took place.
ConstBitmapPtr downscaleForThumbnail(const ConstBitmapPtr& bitmap, int maxPixelSide) {
    if (!bitmap || maxPixelSide < 1) return nullptr;
    int tw = 0, th = 0;
    codec::thumbnailSize(bitmap->width(), bitmap->height(), maxPixelSide, &tw, &th);
    if (tw == bitmap->width() && th == bitmap->height()) return bitmap;
    return resize(*bitmap, tw, th, ResizeFilter::Area);
}

// ---- Encoding ---------------------------------------------------------------------------------

namespace {
thread_local bool tParallelEncoding = false;
}  // namespace

// The earlier value is saved and put back, so an inner scope does not switch off an outer one. As
// the flag is per thread, a scope must end on the thread that began it.
ParallelEncoding::ParallelEncoding() : previous_(tParallelEncoding) { tParallelEncoding = true; }
ParallelEncoding::~ParallelEncoding() { tParallelEncoding = previous_; }
bool ParallelEncoding::active() { return tParallelEncoding; }

// JPEG cannot carry alpha, so a picture that has it goes to PNG.
ImageFileType preferredTypeFor(const Image& image) {
    return image.hasAlpha() ? ImageFileType::PNG : ImageFileType::JPEG;
}

// The quality matters for JPEG only; PNG ignores it.
std::vector<std::uint8_t> encodeImage(const Image& image, ImageFileType type, double quality) {
    return type == ImageFileType::JPEG ? encodeJPEG(image, quality) : encodePNG(image);
}

// Requests that cannot be served directly are first made simpler by calling this function again
// with one option removed: rowsReady, then region. What is left is a JPEG region, a JPEG written
// in strips, or a picture encoded whole in memory.
base::Status writeImageFile(const std::string& path, const Image& image, ImageFileType type, double quality,
                            const base::Value* properties, const WriteOptions& options) {
    if (path.empty()) return base::Error("empty file path");
    if (options.rowsReady && !(options.region && type == ImageFileType::JPEG && image.orientation() == Orientation::Up)) {
        // Only a JPEG region is encoded as its rows come; anything else waits for them all.
        if (!options.rowsReady(image.bitmapHeight()))
            return base::Error("the picture could not be decoded to its last row");
        WriteOptions whole = options;
        // With the callback cleared, the second call cannot come back into this branch.
        whole.rowsReady = nullptr;
        return writeImageFile(path, image, type, quality, properties, whole);
    }
    if (options.region && (type != ImageFileType::JPEG || image.orientation() != Orientation::Up)) {
        const ImagePtr piece = image.cropped(*options.region);
        if (!piece) return base::Error("nothing of the picture lies in the rectangle to write");
        WriteOptions whole = options;
        // The piece is already cut out, and the rectangle was in the coordinates of the full
        // picture, so it must not be applied again.
        whole.region.reset();
        return writeImageFile(path, *piece, type, quality, properties, whole);
    }
    // flushFolder has a say only when flushToDisk is set; without that, no folder flush is asked
    // for.
    const base::files::FolderFlush flush = !options.flushToDisk  ? base::files::FolderFlush::Never
                                           : options.flushFolder ? base::files::FolderFlush::AfterEachWrite
                                                                 : base::files::FolderFlush::ByCaller;
    Size px = image.pixelSize();
    std::vector<std::uint8_t> bytes;
    if (options.region) {
        // The rectangle Image::cropped takes: clipped, then widened to whole pixels.
        const Rect bounds(0, 0, image.bitmapWidth(), image.bitmapHeight());
        const Rect& o = *options.region;
        // NaN makes every comparison false, so clipping could not be trusted to reject it; such a
        // rectangle is replaced by an empty one and refused below.
        const bool nan = std::isnan(o.origin.x) || std::isnan(o.origin.y) || std::isnan(o.size.width) ||
                         std::isnan(o.size.height);
        Rect r = nan ? Rect() : o.standardized().intersection(bounds);
        // A rectangle from x 10.4 to 15.6 becomes 10 to 16, so six pixels wide.
        if (!r.isNull() && !r.isEmpty()) r = r.integral().intersection(bounds);
        if (nan || o.isNull() || r.isNull() || r.isEmpty()) return base::Error("nothing of the picture lies in the rectangle to write");
        // The metadata must state the size of the piece that is encoded, not that of the full
        // picture.
        px = r.size;
        bytes = encodeJPEGRegion(image, *options.region, quality, options.rowsReady);
    }
    PropertyWriteOptions po;
    po.stripGPS = options.stripGPS;
    po.pixelWidth = static_cast<int>(px.width);
    po.pixelHeight = static_cast<int>(px.height);
    // Metadata that cannot be written costs only a warning; the picture is still saved without it.
    auto addProperties = [&](std::vector<std::uint8_t>& bytes) {
        if (base::Status meta = writeProperties(bytes, properties, po); !meta) {
            base::log::warning("metadata left out of " + path + ": " + meta.error());
        }
    };

    if (type == ImageFileType::JPEG && !options.region) {
        // A picture the encoder takes in strips goes into the file strip by strip as they are done,
        // the metadata written into its headers first: the same bytes, never whole in memory.
        base::files::AtomicFileWriter file;
        base::Status wrote;
        std::string error;
        const codec::JPEGStream streamed = codec::streamJPEG(
            image, quality,
            [&](const std::uint8_t* bytes, std::size_t size) {
                // The file is opened at the first bytes, so a picture the strip encoder does not
                // take leaves no file behind. After a failure wrote keeps the first error, and the
                // false returned tells the encoder to stop.
                if (wrote && !file.isOpen()) wrote = file.open(path);
                if (wrote) wrote = file.write(bytes, size);
                return wrote.ok();
            },
            [&](std::vector<std::uint8_t>& headers, std::string*) {
                addProperties(headers);
                return true;
            },
            &error);
        if (streamed == codec::JPEGStream::Written) return file.commit(flush);
        file.abandon();
        // A file error ends the call, since encoding the picture again would not help the disk.
        // Only when the file was not at fault does control go on to the whole encoding below.
        if (!wrote) return wrote;
        // An encoding failure: the picture is encoded whole instead, as encodeJPEG does.
        if (streamed == codec::JPEGStream::Failed) base::log::warning(error);
    }

    if (!options.region) bytes = encodeImage(image, type, quality);
    // Both the region and the whole encoders report failure by returning no bytes, so this one
    // test serves for both.
    if (bytes.empty()) {
        return base::Error(std::string("cannot encode the picture as ") + (type == ImageFileType::JPEG ? "JPEG" : "PNG"));
    }
    addProperties(bytes);
    return base::files::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0666, flush);
}

}  // namespace gfx

namespace gfx::testing {

void setLibraryFailpoint(std::function<void(const char* where)> hook) {
    std::lock_guard<std::mutex> lock(codec::gFailpointMutex);
    // Flag and hook change under one mutex. A failpoint() call that saw the flag just before the
    // hook was cleared waits for the lock and then copies an empty function, which is why it tests
    // the copy before calling it.
    codec::gFailpointSet.store(static_cast<bool>(hook), std::memory_order_release);
    codec::gFailpoint = std::move(hook);
}

}  // namespace gfx::testing
