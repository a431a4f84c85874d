#pragma once
// Picture files: decoding (JPEG, PNG, HEIC/HEIF, WebP, GIF first frame), reduced-size decoding for
// thumbnails, and encoding (JPEG, PNG) with the working space's ICC profile.
//
// Decoding keeps pixels as stored: the EXIF orientation becomes the image's orientation, and the
// bitmap is tagged with the embedded ICC profile's space (untagged files are sRGB); conversion to
// the working space happens when the picture is drawn. A file with an alpha channel gives a
// premultiplied-first bitmap, any other a none-skip-first one. The format is found from the
// content, never from a file name.
//
// Bad input never crashes: a truncated, corrupt or unknown file, or one whose header declares more
// pixels than gfx::pixelCap() (refused before any pixel memory is allocated), gives no image and a
// reason. All functions are safe to call from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/value.h"
#include "platform/gfx/image.h"

namespace gfx {

enum class ImageFormat { Unknown, JPEG, PNG, HEIF, WebP, GIF };

// "JPEG", "PNG", "HEIF", "WebP", "GIF" or "unknown".
const char* formatName(ImageFormat format);

// The format from the first bytes (magic numbers); Unknown when none matches.
ImageFormat sniffFormat(const std::uint8_t* bytes, std::size_t size);
inline ImageFormat sniffFormat(const std::vector<std::uint8_t>& bytes) {
    return sniffFormat(bytes.data(), bytes.size());
}

// The longest side a decoded picture may have, whatever the pixel cap.
constexpr int kMaxImageSide = 65535;

struct DecodeOptions {
    // The image's scale (points = pixels / scale).
    double scale = 1.0;
    // Also read the property dictionary (see metadata.h) into DecodeResult::properties.
    bool readProperties = false;
    // When positive, decode a thumbnail: the longest oriented side is reduced to exactly this many
    // pixels (never enlarged), decoding at reduced size where the format allows.
    int maxPixelSide = 0;
};

struct DecodeResult {
    ImagePtr image;               // nullptr on failure
    std::string error;            // the reason when image is null
    ImageFormat format = ImageFormat::Unknown;
    base::Value properties;       // filled when DecodeOptions::readProperties was set
    explicit operator bool() const { return image != nullptr; }
};

DecodeResult decodeImage(const std::uint8_t* bytes, std::size_t size, const DecodeOptions& options = {});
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

// Reads a whole file; false (and a reason) when it cannot be read or is larger than `maxBytes`.
bool readFileBytes(const std::string& path, std::vector<std::uint8_t>* out, std::string* error = nullptr,
                   std::size_t maxBytes = std::size_t(1) << 31);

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

struct WriteOptions {
    bool stripGPS = false;   // leave the {GPS} group out of the written metadata
};

// Writes one picture file: encodes it, writes the metadata dictionary (see writeProperties in
// metadata.h: "Orientation" 1 at the top level when a dictionary is given, and always in {TIFF};
// pixel-dimension tags set to the written size), writes a temporary file in the same folder and
// renames it over `path`. Never leaves a partial file under `path`. False (and a reason) on any
// failure, including a failed write or rename.
bool writeImageFile(const std::string& path, const Image& image, ImageFileType type,
                    double quality = kDefaultJPEGQuality, const base::Value* properties = nullptr,
                    std::string* error = nullptr, const WriteOptions& options = {});

// Writes bytes atomically (temporary file in the same folder, then rename); false and a reason on
// failure, leaving nothing under `path`.
bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string* error = nullptr);

}  // namespace gfx
