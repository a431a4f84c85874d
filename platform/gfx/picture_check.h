#pragma once
// Checking that picture bytes are a picture that decodes, as cheaply as the format allows, before
// they are kept (the photo library checks every file it adds).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/result.h"
#include "platform/gfx/geometry.h"

namespace gfx {

// A PNG's structure, chunk names and critical chunks' CRCs and its image data stream are checked
// without making a bitmap (the rows inflated through a small window: the stream must end, its
// Adler-32 matching, with exactly the rows the header declares, each with a known filter type);
// other formats are decoded at their smallest reduced size. The reason when the bytes fail.
[[nodiscard]] base::Status checkPicture(const std::vector<std::uint8_t>& bytes);

// The stored size of JPEG bytes that are whole: readable segments from the start marker through
// the frame header to the scan, and an end marker as their last two bytes (bytes cut short lack
// it). For bytes an encoder has just written: the coded blocks are not checked (that takes a
// decode, which costs about what the encoding did). nullopt otherwise.
std::optional<Size> wholeJPEGSize(const std::uint8_t* bytes, std::size_t size);
inline std::optional<Size> wholeJPEGSize(const std::vector<std::uint8_t>& bytes) {
    return wholeJPEGSize(bytes.data(), bytes.size());
}

}  // namespace gfx
