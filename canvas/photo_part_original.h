#pragma once
// photoPart's readers of a photo's original that read the file as they decode (gfx::JPEGFile),
// so that a large photo's decoding starts at once and the file is never whole in memory.

#include <memory>
#include <vector>

#include "canvas/photo_part.h"
#include "platform/gfx/jpeg_stream.h"

namespace vl {

// photoPartReader over the photo's file held open (`file`, which the reader keeps open).
PhotoPartReader photoPartReader(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                double pixelsPerUnit, double marginPixels, const gfx::JPEGFilePtr& file);

// photoPartStreamReaders' `count` readers where photoPart streams the part from the photo's
// original (no rendition covers it), reading the original's file (*original, held open for more
// readers of it). None, and no file, where photoPart reads a rendition, would not stream the
// part, or the file cannot be opened: photoPartStreamReaders then. Any thread.
std::vector<PhotoPartReader> photoPartOriginalReaders(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                                      double pixelsPerUnit, double marginPixels, int count,
                                                      gfx::JPEGFilePtr* original);

}  // namespace vl
