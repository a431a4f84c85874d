#pragma once
// JPEG in bands: a reader that decodes a file's rows from the top as they are asked for, and a
// writer that encodes rows as they are finished, so that a picture passes from one file to another
// without a whole bitmap in memory. Both give the same bytes as the whole-picture codecs
// (decodeImage, encodeJPEG) for the files they take.
//
// Pixels are gfx::Bitmap's storage: B, G, R and a fourth byte (255 from the reader, ignored by the
// writer), rows `stride` bytes apart.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/value.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"

namespace gfx {

class JPEGRowReader {
public:
    // nullptr and a reason when the data is no JPEG this reader takes: broken or over the pixel
    // cap, CMYK, or with several scans (progressive files keep every coefficient until their last
    // scan, so reading them in bands saves nothing; decode them whole). `scaleDenominator` is 1, 2,
    // 4 or 8 (libjpeg-turbo's reduced decoding).
    static std::unique_ptr<JPEGRowReader> open(const std::uint8_t* data, std::size_t size, int scaleDenominator,
                                               std::string* error);
    ~JPEGRowReader();

    int width() const;    // of the output rows (after the scale), as stored (not oriented)
    int height() const;
    // The embedded profile's space, sRGB when the file has none (as decodeImage tags it).
    const ColorSpacePtr& colorSpace() const;
    int exifOrientation() const;   // 1..8, 1 when the file says none

    // Reads up to `rows` further rows into `dst`. Returns how many were read (0 after the last);
    // -1 and a reason when the data is broken or ends early.
    int read(std::uint8_t* dst, std::size_t stride, int rows, std::string* error);

    JPEGRowReader(const JPEGRowReader&) = delete;
    JPEGRowReader& operator=(const JPEGRowReader&) = delete;

private:
    struct Impl;
    explicit JPEGRowReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class JPEGRowWriter {
public:
    // The settings of encodeJPEG: quality 0..1 (0.9 and up keeps full colour resolution, 4:4:4,
    // below it 4:2:0), Display P3 pixels, the Display P3 profile embedded. nullptr for an empty or
    // oversized picture.
    static std::unique_ptr<JPEGRowWriter> open(int width, int height, double quality, std::string* error);
    ~JPEGRowWriter();

    // Encodes the next `rows` rows; false (and nothing more is written) after an error or past the
    // last row.
    bool write(const std::uint8_t* src, std::size_t stride, int rows);
    // After every row: the file's bytes. Empty (and a reason) when a row is missing or encoding failed.
    std::vector<std::uint8_t> finish(std::string* error);

    JPEGRowWriter(const JPEGRowWriter&) = delete;
    JPEGRowWriter& operator=(const JPEGRowWriter&) = delete;

private:
    struct Impl;
    explicit JPEGRowWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A JPEG photo decoded to the size decodeThumbnail(bytes, maxPixelSide) gives it, with the same
// pixels, without its scaled decode ever whole in memory: the rows are read a few at a time and
// averaged into the result as they come (the result and a ring of source rows in memory, instead of
// the scaled bitmap and then the result). Oriented as the file says, tagged with its profile's
// space. nullptr and a reason for files the row reader does not take and sizes the averaging does
// not; decode those whole.
ImagePtr thumbnailJPEG(const std::uint8_t* data, std::size_t size, int maxPixelSide, std::string* error);

// A JPEG photo with a border of `border` pixels on every side in `fill` (Display P3 bytes), encoded
// as JPEG at `quality` in Display P3, streamed in bands of rows: the photo's rows are decoded,
// framed, converted into the working space and encoded as they come, so that memory stays at a
// few bands whatever the photo's size. Files the row reader does not take (and oriented ones, which
// must be turned first) go through a whole decode instead, with the same result. Empty and a reason
// on failure.
std::vector<std::uint8_t> borderedJPEG(const std::vector<std::uint8_t>& jpeg, int border, RGBA8 fill, double quality,
                                       std::string* error);

}  // namespace gfx
