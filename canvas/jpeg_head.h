#pragma once
// Where a JPEG file's properties end: all its segments before the first scan.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vl {

// The length of a JPEG file's head: its bytes up to the end of the first scan's header; none when
// the bytes are no JPEG or end before it.
std::optional<std::size_t> jpegHeadLength(const std::uint8_t* bytes, std::size_t size);

}  // namespace vl
