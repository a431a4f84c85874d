#pragma once
// Internal to platform/gfx: the pieces the format decoders, the encoders and the metadata reader
// share. Only our own types here; each codec_*.cpp keeps its library's headers to itself.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/codec.h"
#include "platform/gfx/image.h"
#include "platform/gfx/internal/pixels.h"
#include "platform/gfx/jpeg_stream.h"

namespace gfx::codec {

// Runs the hook set by testing::setLibraryFailpoint(), when there is one.
void failpoint(const char* where);

// Counts one decode in decodeCount(), for the decoders outside decodeImage (the streamed ones).
void countDecode();

// The reason an exception gives: what a library threw, a failed allocation or a thread pool that
// could not start, as one sentence.
std::string reasonForCurrentException();

// Runs `f`; any exception it throws becomes `failed(reason)`. Used at every entry point of the layer
// that calls into a library, so that nothing a library throws reaches a caller.
template <class F, class G>
auto guardedCall(F&& f, G&& failed) -> decltype(f()) {
    try {
        return f();
    } catch (...) {
        return failed(reasonForCurrentException());
    }
}

// What a file's header says, read without decoding pixels.
struct ProbeInfo {
    ImageFormat format = ImageFormat::Unknown;
    int width = 0, height = 0;           // as stored
    bool hasAlpha = false;
    int depth = 8;                       // bits per component
    std::string colorModel = "RGB";      // "RGB", "Gray" or "CMYK"
    int exifOrientation = 0;             // 0 when the file has none
    std::vector<std::uint8_t> icc;       // embedded profile, empty when none
    std::vector<std::uint8_t> exif;      // EXIF block in TIFF layout, empty when none
    double dpiX = 0, dpiY = 0;           // 0 when the file does not say
    bool orientationApplied = false;     // the decoder applies the file's own rotation (HEIF)
    bool pngLegacyExifText = false;      // PNG with "Raw profile type exif/APP1" text chunks
};

bool probeJPEG(const std::uint8_t* data, std::size_t size, ProbeInfo* info, std::string* error);
// Where the first scan's SOS marker (or an EOI before any scan) starts in the first `size` bytes
// of a JPEG file, by probeJPEG's marker walk; none when they are no JPEG or end before it.
std::optional<std::size_t> jpegScanStart(const std::uint8_t* data, std::size_t size);
bool probePNG(const std::uint8_t* data, std::size_t size, ProbeInfo* info, std::string* error);
// A PNG whose structure and image data hold together, checked without decoding it.
bool checkPNG(const std::uint8_t* data, std::size_t size, std::string* error);
bool probeHEIF(const std::uint8_t* data, std::size_t size, ProbeInfo* info, std::string* error);
bool probeWebP(const std::uint8_t* data, std::size_t size, ProbeInfo* info, std::string* error);
bool probeGIF(const std::uint8_t* data, std::size_t size, ProbeInfo* info, std::string* error);
// TIFF and BMP (Qt's readers).
bool probeQt(const std::uint8_t* data, std::size_t size, ImageFormat format, ProbeInfo* info, std::string* error);
// Sniffs the format and runs its probe.
bool probe(const std::uint8_t* data, std::size_t size, ProbeInfo* info, std::string* error);

// A decoded bitmap as stored, with its EXIF orientation (1 when none).
struct Decoded {
    BitmapPtr bitmap;
    int exifOrientation = 1;
    std::string error;
};

// `maxPixelSide` > 0 asks for a reduced decode whose longest side is at least that (the caller
// reduces the rest); decoders that cannot reduce decode whole.
Decoded decodeJPEG(const std::uint8_t* data, std::size_t size, int maxPixelSide);
Decoded decodePNG(const std::uint8_t* data, std::size_t size, int maxPixelSide);
Decoded decodeHEIF(const std::uint8_t* data, std::size_t size, int maxPixelSide);
Decoded decodeWebP(const std::uint8_t* data, std::size_t size, int maxPixelSide);
Decoded decodeGIF(const std::uint8_t* data, std::size_t size, int maxPixelSide);
Decoded decodeQt(const std::uint8_t* data, std::size_t size, ImageFormat format);

// The size of a thumbnail of a width x height picture: the longest side made `maxPixelSide`, the
// other in proportion (rounded, at least 1 pixel). The size itself when it is not larger.
void thumbnailSize(int width, int height, int maxPixelSide, int* thumbWidth, int* thumbHeight);

// The bytes of the bitmap a decode of this picture makes (reduced as the format's decoder reduces
// for a thumbnail of `maxPixelSide`), taken from the decode budget before decoding.
std::uint64_t decodedBytes(const ProbeInfo& info, int maxPixelSide);

// Checks a declared size against the side limit and the pixel cap; false and a reason when refused.
bool checkDimensions(std::int64_t width, std::int64_t height, std::string* error);
// Allocates a bitmap after checkDimensions(); nullptr and a reason when refused. Decoders write
// every pixel, so the bitmap is not cleared unless asked for (a GIF frame smaller than its screen).
enum class Clear { No, Yes };
BitmapPtr allocateBitmap(int width, int height, bool alpha, ColorSpacePtr space, std::string* error,
                         Clear clear = Clear::No);

// The space a decoded picture is tagged with: the embedded RGB profile's space, else sRGB.
ColorSpacePtr spaceForICC(const std::vector<std::uint8_t>& icc);
// The description text of an ICC profile, empty when it has none.
std::string iccDescription(const std::vector<std::uint8_t>& icc);
// The ICC header's data colour space: "RGB", "Gray", "CMYK" or empty.
std::string iccColorModel(const std::vector<std::uint8_t>& icc);

// The bitmap an encoder writes: upright (a redrawn copy for oriented images), and with
// `convertToP3` also in Display P3, converting in place when a copy was made anyway, so that at most
// one extra full-size bitmap exists. nullptr when the copy cannot be made.
ConstBitmapPtr bitmapForEncoding(const Image& image, bool convertToP3);
// Whether the bitmap's pixels must be converted to be written as Display P3.
bool needsP3Conversion(const Bitmap& bitmap);

// A large picture's JPEG encoded in about `strips` horizontal strips at once (JPEGStripWriter), on
// the pixel threads: the pixels of encodeJPEG's file for a Display P3 bitmap, with restart markers
// besides. Empty and a reason on failure.
std::vector<std::uint8_t> encodeJPEGInStrips(const Bitmap& bitmap, double quality, int strips, std::string* error);
// A PNG file of `bitmap` as encodePNG writes it (Display P3, `icc` embedded; `from` the bitmap's
// space when its pixels must be converted, else null), its image data deflated in about `pieces`
// bands of rows at once on the pixel threads and joined into one zlib stream: the same pixels,
// other bytes. Empty and a reason on failure.
std::vector<std::uint8_t> encodePNGInPieces(const Bitmap& bitmap, const ColorSpace* from, const ColorSpace* to,
                                            const std::vector<std::uint8_t>& icc, int pieces, std::string* error);
// Pictures from this many pixels up are encoded in strips when several threads may run.
inline constexpr std::int64_t kStripEncodePixels = std::int64_t(24) << 20;
// The same file as encodeJPEGInStrips gives (the profile too when the edit adds it) handed to
// `sink` a piece at a time, in order, as the strips are done (JPEGStripWriter::streamTo), its
// headers through `edit` first: the file is never whole in memory. False and a reason on failure,
// after which the sink may have had part of the file.
bool streamJPEGInStrips(const Bitmap& bitmap, double quality, int threads, const JPEGStripWriter::Sink& sink,
                        const JPEGStripWriter::HeaderEdit& edit, std::string* error);
inline constexpr int kStreamStripsPerThread = 8;

// encodeJPEG's file for `image`, when encodeJPEG encodes it in strips, handed to `sink` as it is
// encoded; its headers, with the profile in them, pass through `edit` first. Whole (and nothing
// written) when encodeJPEG encodes this picture in one piece; Failed and a reason when encoding or
// the sink failed, after which the sink may have had part of the file.
enum class JPEGStream { Whole, Written, Failed };
JPEGStream streamJPEG(const Image& image, double quality, const JPEGStripWriter::Sink& sink,
                      const JPEGStripWriter::HeaderEdit& edit, std::string* error);

// Big-endian / little-endian readers with bounds already checked by the caller.
inline std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }

// An EXIF payload as files carry it, reduced to the TIFF block: strips a leading "Exif\0\0" and,
// for HEIF, the 4-byte offset in front of it. Empty when no TIFF header is found.
std::vector<std::uint8_t> tiffBlockFromExifPayload(const std::uint8_t* data, std::size_t size, bool heifOffset);

// PNG chunk and JPEG segment rewriting for metadata (codec_png.cpp / codec_jpeg.cpp).
// Replaces the Exif (and, when `icc` is non-empty, the ICC) payload of encoded bytes.
bool replaceJPEGMetadata(std::vector<std::uint8_t>& jpeg, const std::vector<std::uint8_t>* tiffExif,
                         const std::vector<std::uint8_t>* icc, std::string* error);
bool replacePNGExif(std::vector<std::uint8_t>& png, const std::vector<std::uint8_t>& tiffExif, std::string* error);

}  // namespace gfx::codec
