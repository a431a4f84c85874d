// Format sniffing, the decode and encode entry points, thumbnail reduction, colour conversion for
// encoding, and atomic file writes. The format-specific work is in codec_<format>.cpp.
#include "platform/gfx/codec.h"

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lcms2.h>

#include "platform/base/log.h"
#include "platform/gfx/internal/codec_internal.h"
#include "platform/gfx/metadata.h"
#include "platform/gfx/pixel_ops.h"

namespace gfx {

const char* formatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::JPEG: return "JPEG";
    case ImageFormat::PNG: return "PNG";
    case ImageFormat::HEIF: return "HEIF";
    case ImageFormat::WebP: return "WebP";
    case ImageFormat::GIF: return "GIF";
    case ImageFormat::Unknown: break;
    }
    return "unknown";
}

namespace {

bool isHEIFBrand(const std::uint8_t* b) {
    static const char* const brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis"};
    for (const char* brand : brands) {
        if (std::memcmp(b, brand, 4) == 0) return true;
    }
    return false;
}

}  // namespace

ImageFormat sniffFormat(const std::uint8_t* b, std::size_t n) {
    if (!b) return ImageFormat::Unknown;
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::JPEG;
    static const std::uint8_t pngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 8 && std::memcmp(b, pngSig, 8) == 0) return ImageFormat::PNG;
    if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) return ImageFormat::GIF;
    if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) return ImageFormat::WebP;
    if (n >= 16 && std::memcmp(b + 4, "ftyp", 4) == 0) {
        // ftyp box: size, "ftyp", major brand, minor version, compatible brands.
        std::size_t boxSize = codec::be32(b);
        if (boxSize < 16 || boxSize > n) boxSize = std::min<std::size_t>(n, 64);
        if (isHEIFBrand(b + 8)) return ImageFormat::HEIF;
        for (std::size_t off = 16; off + 4 <= boxSize; off += 4) {
            if (isHEIFBrand(b + off)) return ImageFormat::HEIF;
        }
    }
    return ImageFormat::Unknown;
}

namespace codec {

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
    const std::uint8_t* cs = icc.data() + 16;
    if (std::memcmp(cs, "RGB ", 4) == 0) return "RGB";
    if (std::memcmp(cs, "GRAY", 4) == 0) return "Gray";
    if (std::memcmp(cs, "CMYK", 4) == 0) return "CMYK";
    return {};
}

ColorSpacePtr spaceForICC(const std::vector<std::uint8_t>& icc) {
    if (icc.empty() || iccColorModel(icc) != "RGB") return ColorSpace::sRGB();
    ColorSpacePtr space = ColorSpace::fromICC(icc);
    if (!space) {
        base::log::warning("the embedded colour profile cannot be used; the picture is taken as sRGB");
        return ColorSpace::sRGB();
    }
    return space;
}

std::string iccDescription(const std::vector<std::uint8_t>& icc) {
    if (icc.size() < 128) return {};
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    if (!profile) return {};
    std::string text;
    cmsUInt32Number n = cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (n > 1 && n < 4096) {
        std::vector<char> buf(n);
        cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", buf.data(), n);
        text.assign(buf.data());
    }
    cmsCloseProfile(profile);
    return text;
}

void thumbnailSize(int width, int height, int maxPixelSide, int* thumbWidth, int* thumbHeight) {
    *thumbWidth = width;
    *thumbHeight = height;
    const int longest = std::max(width, height);
    if (maxPixelSide < 1 || longest <= maxPixelSide) return;
    const double s = double(maxPixelSide) / longest;
    *thumbWidth = width >= height ? maxPixelSide : std::max(1, int(std::lround(width * s)));
    *thumbHeight = height > width ? maxPixelSide : std::max(1, int(std::lround(height * s)));
}

bool needsP3Conversion(const Bitmap& bitmap) {
    return bitmap.colorSpace() && !bitmap.colorSpace()->isSame(*ColorSpace::displayP3());
}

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
            pixels->setColorSpace(ColorSpace::displayP3());
        }
        return bitmap;
    }
    if (convertToP3 && needsP3Conversion(*bitmap)) return bitmap->convertedTo(ColorSpace::displayP3());
    return bitmap;
}

std::vector<std::uint8_t> tiffBlockFromExifPayload(const std::uint8_t* data, std::size_t size, bool heifOffset) {
    if (!data) return {};
    std::size_t start = 0;
    if (heifOffset && size >= 4) {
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

bool probe(const std::uint8_t* data, std::size_t size, ProbeInfo* info, std::string* error) {
    ImageFormat f = sniffFormat(data, size);
    info->format = f;
    switch (f) {
    case ImageFormat::JPEG: return probeJPEG(data, size, info, error);
    case ImageFormat::PNG: return probePNG(data, size, info, error);
    case ImageFormat::HEIF: return probeHEIF(data, size, info, error);
    case ImageFormat::WebP: return probeWebP(data, size, info, error);
    case ImageFormat::GIF: return probeGIF(data, size, info, error);
    case ImageFormat::Unknown: break;
    }
    if (error) *error = "not a picture in a known format (JPEG, PNG, HEIF, WebP or GIF)";
    return false;
}

}  // namespace codec

// ---- Decoding ---------------------------------------------------------------------------------

namespace {
std::atomic<std::uint64_t> gDecodes{0};
}  // namespace

std::uint64_t decodeCount() { return gDecodes.load(std::memory_order_relaxed); }

DecodeResult decodeImage(const std::uint8_t* data, std::size_t size, const DecodeOptions& options) {
    gDecodes.fetch_add(1, std::memory_order_relaxed);
    DecodeResult r;
    if (!data || size == 0) {
        r.error = "no data";
        return r;
    }
    r.format = sniffFormat(data, size);
    if (r.format == ImageFormat::Unknown) {
        r.error = "not a picture in a known format (JPEG, PNG, HEIF, WebP or GIF)";
        return r;
    }
    if (!(options.scale > 0) || !std::isfinite(options.scale)) {
        r.error = "invalid image scale";
        return r;
    }
    codec::Decoded d;
    try {
        switch (r.format) {
        case ImageFormat::JPEG: d = codec::decodeJPEG(data, size, options.maxPixelSide); break;
        case ImageFormat::PNG: d = codec::decodePNG(data, size, options.maxPixelSide); break;
        case ImageFormat::HEIF: d = codec::decodeHEIF(data, size, options.maxPixelSide); break;
        case ImageFormat::WebP: d = codec::decodeWebP(data, size, options.maxPixelSide); break;
        case ImageFormat::GIF: d = codec::decodeGIF(data, size, options.maxPixelSide); break;
        case ImageFormat::Unknown: break;
        }
    } catch (const std::bad_alloc&) {
        d = {};
        d.error = "out of memory";
    } catch (const std::exception& e) {
        d = {};
        d.error = e.what();
    } catch (...) {
        d = {};
        d.error = "unexpected decoder failure";
    }
    if (!d.bitmap) {
        r.error = std::string(formatName(r.format)) + ": " + (d.error.empty() ? "cannot be decoded" : d.error);
        return r;
    }
    ConstBitmapPtr bitmap = std::move(d.bitmap);
    if (options.maxPixelSide > 0) {
        bitmap = downscaleForThumbnail(bitmap, options.maxPixelSide);
        if (!bitmap) {
            r.error = "out of memory for the thumbnail";
            return r;
        }
    }
    r.image = Image::make(bitmap, options.scale, orientationFromExif(d.exifOrientation));
    if (options.readProperties) {
        std::string warning;
        r.properties = readProperties(data, size, &warning);
        if (!warning.empty()) base::log::warning(warning);
    }
    return r;
}

DecodeResult decodeImage(const std::vector<std::uint8_t>& bytes, const DecodeOptions& options) {
    return decodeImage(bytes.data(), bytes.size(), options);
}

bool readFileBytes(const std::string& path, std::vector<std::uint8_t>* out, std::string* error, std::size_t maxBytes) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(path + " is not a regular file");
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return fail(path + " is too large (" + std::to_string(st.st_size) + " bytes)");
    }
    out->resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < out->size()) {
        ssize_t n = ::read(fd, out->data() + got, out->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out->resize(got);
    return true;
}

DecodeResult decodeFile(const std::string& path, const DecodeOptions& options) {
    std::vector<std::uint8_t> bytes;
    DecodeResult r;
    if (!readFileBytes(path, &bytes, &r.error)) return r;
    r = decodeImage(bytes, options);
    if (!r.image) r.error = path + ": " + r.error;
    return r;
}

namespace {

DecodeResult invalidThumbnailSize() {
    DecodeResult r;
    r.error = "invalid thumbnail size";
    return r;
}

}  // namespace

DecodeResult decodeThumbnail(const std::vector<std::uint8_t>& bytes, int maxPixelSide, DecodeOptions options) {
    if (maxPixelSide < 1) return invalidThumbnailSize();
    options.maxPixelSide = maxPixelSide;
    return decodeImage(bytes, options);
}

DecodeResult decodeThumbnailFile(const std::string& path, int maxPixelSide, DecodeOptions options) {
    if (maxPixelSide < 1) return invalidThumbnailSize();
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

ImagePtr imageWithContentsOfFile(const std::string& path) {
    DecodeOptions options;
    options.scale = scaleFromFileName(path);
    DecodeResult r = decodeFile(path, options);
    if (!r.image) base::log::warning(r.error);
    return r.image;
}

ImagePtr imageWithData(const std::vector<std::uint8_t>& bytes) {
    DecodeResult r = decodeImage(bytes);
    if (!r.image) base::log::warning(r.error);
    return r.image;
}

ConstBitmapPtr downscaleForThumbnail(const ConstBitmapPtr& bitmap, int maxPixelSide) {
    if (!bitmap || maxPixelSide < 1) return nullptr;
    int tw = 0, th = 0;
    codec::thumbnailSize(bitmap->width(), bitmap->height(), maxPixelSide, &tw, &th);
    if (tw == bitmap->width() && th == bitmap->height()) return bitmap;
    return resize(*bitmap, tw, th, ResizeFilter::Area);
}

// ---- Encoding ---------------------------------------------------------------------------------

ImageFileType preferredTypeFor(const Image& image) {
    return image.hasAlpha() ? ImageFileType::PNG : ImageFileType::JPEG;
}

std::vector<std::uint8_t> encodeImage(const Image& image, ImageFileType type, double quality) {
    return type == ImageFileType::JPEG ? encodeJPEG(image, quality) : encodePNG(image);
}

bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (path.empty()) return fail("empty file path");
    std::size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) return fail(path + " names a folder, not a file");
    std::string tmpl = (dir == "/" ? std::string("/") : dir + "/") + "." + base + ".tmp-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot create a file in " + dir + ": " + std::strerror(errno));
    std::string tmp(name.data());
    ::fchmod(fd, 0644);
    std::size_t done = 0;
    int writeErr = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            writeErr = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && !writeErr) writeErr = errno;
    if (writeErr) {
        ::unlink(tmp.c_str());
        return fail("cannot write " + path + ": " + std::strerror(writeErr));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        return fail("cannot move the written file to " + path + ": " + std::strerror(e));
    }
    return true;
}

bool writeImageFile(const std::string& path, const Image& image, ImageFileType type, double quality,
                    const base::Value* properties, std::string* error, const WriteOptions& options) {
    std::vector<std::uint8_t> bytes = encodeImage(image, type, quality);
    if (bytes.empty()) {
        if (error) *error = std::string("cannot encode the picture as ") + (type == ImageFileType::JPEG ? "JPEG" : "PNG");
        return false;
    }
    PropertyWriteOptions po;
    po.stripGPS = options.stripGPS;
    Size px = image.pixelSize();
    po.pixelWidth = static_cast<int>(px.width);
    po.pixelHeight = static_cast<int>(px.height);
    std::string metaError;
    if (!writeProperties(bytes, properties, po, &metaError)) {
        base::log::warning("metadata left out of " + path + ": " + metaError);
    }
    return writeFileAtomically(path, bytes, error);
}

}  // namespace gfx
