#pragma once
// photoPart's readers of a photo's original file without a copy of the file in memory: the
// original mapped (base::files::mapFile), so that a large photo's decoding starts at once instead
// of after the whole file is read, and its pages are the file cache's own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/photo_part.h"
#include "platform/base/mapped_file.h"

namespace vl {

// photoPartReader over the `size` bytes of the photo's file at `data` (which must outlive the
// reader), in place of a copy of them.
PhotoPartReader photoPartReader(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                double pixelsPerUnit, double marginPixels, const std::uint8_t* data, std::size_t size);

// photoPartStreamReaders' `count` readers where photoPart streams the part from the photo's
// original (no rendition covers it), over the original mapped (*mapping, which they read: it must
// outlive them). None, and no mapping, where photoPart reads a rendition, would not stream the
// part, or the file cannot be mapped: photoPartStreamReaders then. Any thread.
std::vector<PhotoPartReader> photoPartOriginalReaders(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                                      double pixelsPerUnit, double marginPixels, int count,
                                                      std::shared_ptr<const base::files::MappedFile>* mapping);

}  // namespace vl
