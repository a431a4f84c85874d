#pragma once
// photoPart's readers of a photo's original read into memory that is not cleared first
// (base::files::readFileBytes), so that a large photo's decoding starts sooner.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/photo_part.h"
#include "platform/base/file_bytes.h"

namespace vl {

// photoPartReader over the `size` bytes of the photo's file at `data` (which must outlive the
// reader), in place of a copy of them.
PhotoPartReader photoPartReader(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                double pixelsPerUnit, double marginPixels, const std::uint8_t* data, std::size_t size);

// photoPartStreamReaders' `count` readers where photoPart streams the part from the photo's
// original (no rendition covers it), over the original's bytes (*original, which they read: it
// must outlive them). None, and no bytes, where photoPart reads a rendition, would not stream the
// part, or the file cannot be read: photoPartStreamReaders then. Any thread.
std::vector<PhotoPartReader> photoPartOriginalReaders(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                                      double pixelsPerUnit, double marginPixels, int count,
                                                      std::shared_ptr<const base::files::FileBytes>* original);

}  // namespace vl
