#pragma once
// The part of a slot's photo that an export shows, made at the pixels it is drawn at: for a JPEG
// library photo stored upright, only that part's rows and columns are decoded (reduced by 1/2, 1/4
// or 1/8 while it keeps the drawn pixels), averaged straight onto the drawn pixels and converted
// into Display P3 as the rows come, so that no whole photo, nor a scaled decode of it, is ever in
// memory. Other pictures are fetched as the slot renderer fetches them (LabSlotScreenshot::
// fetchPhoto), cut to the part shown and converted once.
//
// The renderers with layer trees of their own use it in place of a whole fetched photo: they put
// `picture` into a layer at `frame` where they would have put the whole photo at its frame; the
// same pixels come out, within the rounding of the averaging.

#include <memory>
#include <vector>

#include "platform/base/value.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/gfx/jpeg_stream.h"
#include "toolkit/lab_node.h"

namespace vl {

struct PhotoPart {
    gfx::ImagePtr picture;   // null: nothing to draw (no photo, none shown, or it did not come)
    gfx::Rect frame;         // where the picture is drawn, in the units of the request
    bool missing = false;    // a library photo that could not be delivered
    bool streamed = false;   // made from the file's rows (else from a fetched picture)
    bool hidden = false;     // nothing of the photo shows there
};

// The part of the node's photo that a layer showing the whole photo stretched over `photoFrame`
// shows inside `visible` (both in the same units, `pixelsPerUnit` export pixels to a unit), with
// `marginPixels` more on every side where the photo has them (the filter of a scaled or turned
// drawing samples around what it shows). A node without a library photo gives its own picture at
// `photoFrame`. With `streamedOnly`, a library photo that cannot be streamed gives no picture and
// is not counted missing (the caller fetches it once for all its parts). Any thread; blocks while
// it decodes.
// `fileBytes`, when given, is the photo's file as photoFileBytes read it (several parts of one
// photo made at once then share one copy of the file).
// With `solidEdges`, a streamed part's edge pixels that the photo covers only in part are given
// the colour of what it covers there at full alpha, so that a picture scaled up by its drawing
// does not let what lies under it show along its edges (where a clip ends the drawing at the
// photo's edge, as a cell does that the photo fills exactly).
// With `source` (made from `fileBytes`), a part streamed from the file reads its one shared
// decoding, so that the parts of one photo made top to bottom, as a banded export makes them,
// decode the file once between them.
PhotoPart photoPart(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible, double pixelsPerUnit,
                    double marginPixels = 2, bool streamedOnly = false, const base::Value::Data* fileBytes = nullptr,
                    bool solidEdges = false, gfx::JPEGAreaSource* source = nullptr);

// photoPart's streamed way without its picture, for a caller that lays the rows straight into
// pixels of its own: the reader of the part's rows (each row box().width pixels, B G R A
// premultiplied, at the drawn pixels) and, in *frame, where its box lies in the units of the
// request. nullptr where photoPart would not stream the part at the drawn pixels: no library
// photo, nothing shown, a file the row reader does not take, or a part drawn larger than the photo
// has it. `fileBytes` (photoFileBytes) must outlive the reader. Any thread.
std::unique_ptr<gfx::JPEGAreaRows> photoPartRows(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                                 double pixelsPerUnit, double marginPixels,
                                                 const base::Value::Data& fileBytes, gfx::Rect* frame);

// photoPart's part streamed from the photo's original file, for a caller that makes the picture's
// rows itself, a run of them at a time: the reader of all the rows of the picture photoPart makes
// from `fileBytes` (at the drawn pixels, or at the photo's own pixels where the part is drawn larger
// than the photo has it), and how that picture is laid out, so that the rows [first, end) of its
// box, drawn at frameOfRows(first, end), come out as the same rows of the whole picture do. Where
// photoPart reads one of the library's reduced renditions instead (a part drawn smaller than the
// photo that a rendition covers), this reader still reads the original. No reader (`rows` null)
// where photoPart would not stream from the file: no library photo, nothing shown, or a file the
// row reader does not take. `fileBytes` must outlive the reader. Any thread.
struct PhotoPartReader {
    std::unique_ptr<gfx::JPEGAreaRows> rows;
    double pixelsPerUnit = 0;   // the rows' pixels a unit of the request: less than the request's when enlarged
    bool opaque = false;        // the picture has no alpha (its edges lie on whole drawn pixels)

    // Where the picture of the box's rows [first, end) is drawn, in the units of the request.
    gfx::Rect frameOfRows(int first, int end) const;
};
PhotoPartReader photoPartReader(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                double pixelsPerUnit, double marginPixels, const base::Value::Data& fileBytes);

// photoPartReader's readers for the file photoPart itself streams the part from: one of the
// library's reduced renditions where photoPart reads one (a part drawn smaller than the photo that
// a rendition covers), else the original; so that the rows of each, drawn at frameOfRows, are
// exactly the rows of photoPart's picture. `count` readers of the same rows, each with a decoder
// of its own (several threads can each make a run of the rows, passing over the rows above it
// with JPEGAreaRows::skip). *bytes receives that file, which the readers read (it must outlive
// them). None where photoPart would not stream the part. Any thread.
std::vector<PhotoPartReader> photoPartStreamReaders(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                                    double pixelsPerUnit, double marginPixels, int count,
                                                    base::Value::Data* bytes);

// The file of the node's library photo as photoPart reads it; empty when there is none or it
// cannot be read.
base::Value::Data photoFileBytes(const LabNode& node);
// The asset's file as the library's picture requests read it (the file the index has for the
// asset, else the asset's own path); empty when it cannot be read. Any thread.
base::Value::Data photoFileBytes(const photos::Asset& asset);

// The frame that a picture of `pictureSize` takes when it fills `frame` keeping its aspect (the
// layers' ResizeAspectFill gravity): centred, as large as it must be to cover `frame`.
gfx::Rect aspectFillFrame(gfx::Size pictureSize, const gfx::Rect& frame);

}  // namespace vl
