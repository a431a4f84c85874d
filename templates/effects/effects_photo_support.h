#pragma once
// Helpers the device templates of this group share for their exports.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/photo_part.h"
#include "platform/base/value.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "toolkit/lab_node.h"

namespace ui {
class Layer;
}

namespace vl::effects {

// The library photo's own image properties, read from its original data (synchronously); none for
// a picture that is no library photo, or when the data cannot be read.
std::optional<base::Value> ownMetadata(const LabNode& node);

// Whether an export canvas of this background is opaque everywhere before anything is drawn on it
// (a picture without alpha, else a plain colour of full alpha), so that its rows can be encoded
// as they are drawn.
bool opaqueCanvas(const gfx::ImagePtr& background, const std::vector<gfx::Color>& colours);

// The picture of W x H pixels that the layer trees `makeRoot` makes give at scale `scale` (roots
// of (W / scale) x (H / scale) points on an opaque canvas), drawn and encoded as JPEG at `quality`
// in strips at once, each strip band by band with a tree of its own (made on the strip's thread;
// the trees may share pictures), so that the whole picture is never in memory. Its pixels are
// those of the whole tree drawn at once, but for the filtered edges of turned pictures, which
// may come out a few levels apart. Empty and a reason on failure. Any thread; blocks.
std::vector<std::uint8_t> bandedLayerJPEG(const std::function<std::shared_ptr<ui::Layer>()>& makeRoot, int W, int H,
                                          double scale, double quality, std::string* error);
// The same, each strip's tree made for the rows [firstRow, endRow) of the picture that the strip
// draws (its own rows and the few around them that its bands' edges sample), so that a tree may
// hold only the part of a photo that those rows show.
std::vector<std::uint8_t> bandedLayerJPEG(const std::function<std::shared_ptr<ui::Layer>(int firstRow, int endRow)>& makeRoot,
                                          int W, int H, double scale, double quality, std::string* error);

// The picture of a one-photo template, drawn and encoded as bandedLayerJPEG draws it, each strip in
// pieces of a few bands, each piece's tree given the part of the photo that its rows show (so that
// a strip holds one piece of the photo at a time): `partFor(top, bottom, streamedOnly)`
// makes the part for the rows [top, bottom) in root points (photoPart's way), and `makeRoot` the
// tree that draws it. A photo that cannot be streamed is fetched once, whole, for every strip
// (partFor(0, H / scale, false)). *missing tells whether a photo that should show did not come.
// The pieces are taken top to bottom; with `source` (the one decoding of the photo's file that
// partFor's parts read, see photoPart), each piece holds its rows from the moment it is taken
// until its tree is made, so that the file is decoded once for the whole picture.
std::vector<std::uint8_t> bandedPhotoJPEG(const std::function<PhotoPart(double top, double bottom, bool streamedOnly)>& partFor,
                                          const std::function<std::shared_ptr<ui::Layer>(const PhotoPart&)>& makeRoot, int W,
                                          int H, double scale, double quality, bool* missing, std::string* error,
                                          gfx::JPEGAreaSource* source = nullptr);

}  // namespace vl::effects
