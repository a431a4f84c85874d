#pragma once
// Picture files: decoding (JPEG, PNG, HEIC/HEIF and AVIF where libheif has an AV1 decoder, WebP,
// GIF first frame, TIFF first page, BMP), reduced-size decoding for thumbnails, and encoding (JPEG,
// PNG) with the working space's ICC profile.
//
// Decoding keeps pixels as stored: the EXIF orientation becomes the image's orientation, and the
// bitmap is tagged with the embedded ICC profile's space (untagged files are sRGB); conversion to
// the working space happens when the picture is drawn. A file with an alpha channel gives a
// premultiplied-first bitmap, any other a none-skip-first one. The format is found from the
// content, never from a file name.
//
// Bad input never crashes: a truncated, corrupt or unknown file, or one whose header declares more
// pixels than gfx::pixelCap() or a side over kMaxImageSide (refused before any pixel memory is
// allocated; for HEIF every image, grid and overlay size the file declares), gives an error. So does
// anything a library throws. Every decode first takes its output's bytes from the process-wide
// gfx::DecodeBudget (decode_budget.h), waiting while the budget is spent. All functions are safe to
// call from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/base/value.h"
#include "platform/gfx/image.h"

namespace gfx {

enum class ImageFormat { Unknown, JPEG, PNG, HEIF, WebP, GIF, TIFF, BMP };

// "JPEG", "PNG", "HEIF", "WebP", "GIF", "TIFF", "BMP" or "unknown".
const char* formatName(ImageFormat format);

// The format from the first bytes (magic numbers); Unknown when none matches.
ImageFormat sniffFormat(const std::uint8_t* bytes, std::size_t size);
inline ImageFormat sniffFormat(const std::vector<std::uint8_t>& bytes) {
    return sniffFormat(bytes.data(), bytes.size());
}

// The longest side a decoded picture may have, whatever the pixel cap: the JPEG encoder's own limit,
// so that every picture that loads can be saved in either format.
constexpr int kMaxImageSide = 65500;

struct DecodeOptions {
    // The image's scale (points = pixels / scale).
    double scale = 1.0;
    // Also read the property dictionary (see metadata.h) into DecodeResult::properties.
    bool readProperties = false;
    // When positive, decode a thumbnail: the longest oriented side is reduced to exactly this many
    // pixels (never enlarged), decoding at reduced size where the format allows.
    int maxPixelSide = 0;
    // With maxPixelSide: also keep the picture as the decoder gave it, before its reduction to
    // exactly maxPixelSide (DecodedImage::scaledDecode), for a caller that needs more pixels later.
    bool keepScaledDecode = false;
};

struct DecodedImage {
    ImagePtr image;               // never null
    ImageFormat format = ImageFormat::Unknown;
    base::Value properties;       // filled when DecodeOptions::readProperties was set
    // With DecodeOptions::keepScaledDecode: the picture at the decoder's own reduced size (a JPEG
    // scale of 1/2, 1/4 or 1/8, or the whole size), with the same orientation and scale as `image`;
    // `image` itself when no reduction followed. Null otherwise.
    ImagePtr scaledDecode;
};

// The decoded picture, or the reason it cannot be decoded.
using DecodeResult = base::Result<DecodedImage>;

DecodeResult decodeImage(const std::uint8_t* bytes, std::size_t size, const DecodeOptions& options = {});
// The JPEG scale a thumbnail decode for `maxPixelSide` reads a width x height JPEG at: the
// denominator (2, 4 or 8) of the smallest of 1/2, 1/4 and 1/8 whose longer side still reaches it,
// or 1 (the whole size).
int jpegScaleDenominator(int width, int height, int maxPixelSide);
// How many pictures were decoded in this process (every decode above counts once), for tests that
// check that a piece of work decodes nothing.
std::uint64_t decodeCount();
DecodeResult decodeImage(const std::vector<std::uint8_t>& bytes, const DecodeOptions& options = {});
DecodeResult decodeFile(const std::string& path, const DecodeOptions& options = {});

// Reduced-size decoding (JPEG scaled decoding, HEIF thumbnails, WebP scaled decoding, then area
// averaging to the exact size).
DecodeResult decodeThumbnail(const std::vector<std::uint8_t>& bytes, int maxPixelSide, DecodeOptions options = {});
DecodeResult decodeThumbnailFile(const std::string& path, int maxPixelSide, DecodeOptions options = {});

// Convenience forms: nullptr on failure (the reason is logged as a warning). A file whose name
// ends in "@2x" or "@3x" before its extension gets that scale.
ImagePtr imageWithContentsOfFile(const std::string& path);
ImagePtr imageWithData(const std::vector<std::uint8_t>& bytes);

// The largest picture file the decoders read.
constexpr std::size_t kMaxPictureFileBytes = std::size_t(1) << 31;

// Area-averaging reduction so that the longest side is exactly `maxPixelSide` (aspect kept, each
// side at least 1 pixel). Works on the stored (premultiplied) pixels; keeps alpha layout and colour
// space. Returns the same bitmap when it is already small enough; nullptr for maxPixelSide < 1.
ConstBitmapPtr downscaleForThumbnail(const ConstBitmapPtr& bitmap, int maxPixelSide);

// ---- Encoding --------------------------------------------------------------------------------

enum class ImageFileType { JPEG, PNG };

// The JPEG quality used when a caller asks for "the encoder's default". Qualities of 0.9 and above
// keep full-resolution colour (4:4:4); lower ones halve it both ways (4:2:0).
constexpr double kDefaultJPEGQuality = 0.9;

// JPEG when the bitmap has no alpha channel (none, none-skip-first, none-skip-last), else PNG.
ImageFileType preferredTypeFor(const Image& image);

// Encoded bytes, empty on failure. Both draw the image upright (orientation applied), convert it to
// Display P3 when it is in another space and embed the Display P3 profile. JPEG has no alpha: the
// premultiplied colours are written, which is the picture over black. PNG keeps alpha
// (un-premultiplied) and is written without an alpha channel for opaque bitmaps.
std::vector<std::uint8_t> encodeJPEG(const Image& image, double quality = kDefaultJPEGQuality);
std::vector<std::uint8_t> encodePNG(const Image& image);
std::vector<std::uint8_t> encodeImage(const Image& image, ImageFileType type, double quality = kDefaultJPEGQuality);
// The bytes encodeJPEG(*image.cropped(pixelRect), quality) gives, without the cropped copy or a
// converted one: the rectangle's rows are converted into Display P3 a band at a time, in a small
// buffer on the calling thread, and handed to the encoder as they come. Rectangles that are not
// whole pixels inside the bitmap, turned pictures and pieces large enough for the strip encoder
// go through the copy. Empty on failure (an empty or outside rectangle included).
std::vector<std::uint8_t> encodeJPEGRegion(const Image& image, const Rect& pixelRect,
                                           double quality = kDefaultJPEGQuality);
// For a picture whose rows are still being decoded (RowDecoding): rowsReady(n) is called before
// the encoder reads any of the bitmap's top n rows it has not read yet, and returns once they hold
// their pixels, or false to give up (an empty result). The same bytes as above.
using RowsReady = std::function<bool(int rows)>;
std::vector<std::uint8_t> encodeJPEGRegion(const Image& image, const Rect& pixelRect, double quality,
                                           const RowsReady& rowsReady);

struct WriteOptions {
    bool stripGPS = false;   // leave the {GPS} group out of the written metadata
    // Write only this rectangle of the image's bitmap, as image.cropped(*region) would give it:
    // JPEG is encoded straight from the image's pixels (encodeJPEGRegion), without a copy.
    std::optional<Rect> region;
    // Flush the file's folder to disk after the rename (the file itself is always flushed). Off
    // for a batch written into one folder, which the caller then flushes once
    // (base::files::flushFolder).
    bool flushFolder = true;
    // Off for a scratch file that this process reads back and removes at once: neither the file
    // nor its folder is flushed (base::files::FolderFlush::Never).
    bool flushToDisk = true;
    // Set for a picture whose rows are still being decoded: see encodeJPEGRegion. Anything written
    // otherwise than straight from a JPEG region waits for the whole bitmap first.
    RowsReady rowsReady;
};

// Writes one picture file: encodes it, writes the metadata dictionary (see writeProperties in
// metadata.h: "Orientation" 1 at the top level when a dictionary is given, and always in {TIFF};
// pixel-dimension tags set to the written size), and writes the file with base::files'
// atomic writer (flushed to disk with its folder before it counts as written). Never leaves a
// partial file under `path`. An error on any failure, including a failed write or rename.
[[nodiscard]] base::Status writeImageFile(const std::string& path, const Image& image, ImageFileType type,
                                          double quality = kDefaultJPEGQuality,
                                          const base::Value* properties = nullptr, const WriteOptions& options = {});

}  // namespace gfx

namespace gfx::testing {

// Called where the layer hands work to a library: "decode" (a decoder starts), "pixel threads" (a
// pixel operation starts its thread pool), "metadata" (Exiv2 reads or writes) and "encode". A test
// may throw from it to show that whatever a library throws becomes an error result. An empty
// function removes the hook.
void setLibraryFailpoint(std::function<void(const char* where)> hook);

}  // namespace gfx::testing
