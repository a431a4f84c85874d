#pragma once
// Checking that picture bytes are a picture that decodes, as cheaply as the format allows, before
// they are kept (the photo library checks every file it adds).

#include <cstdint>
#include <vector>

#include "platform/base/result.h"

namespace gfx {

// A PNG's structure, chunk names and critical chunks' CRCs and its image data stream are checked
// without making a bitmap (the rows inflated through a small window: the stream must end, its
// Adler-32 matching, with exactly the rows the header declares, each with a known filter type);
// other formats are decoded at their smallest reduced size. The reason when the bytes fail.
[[nodiscard]] base::Status checkPicture(const std::vector<std::uint8_t>& bytes);

}  // namespace gfx
