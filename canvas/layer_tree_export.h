#pragma once
// The export of a template drawn as a layer tree: straight into one bitmap of exactly the reported
// size, or as a JPEG drawn and encoded in strips at once, a band of rows at a time, so that the
// whole picture is never in memory.
//
// `build` makes the export's tree, (W / S) x (H / S) points, from frozen state only (photos fetched
// beforehand; a band converts and resamples only the part of a picture it shows). It is called once per
// strip thread: a tree is drawn by one thread at a time, so every thread draws its own. `margin`
// is how many pixels a layer's drawing reaches beyond its place (its shadow's blur and offset);
// each band is drawn with that many rows more above and below, so that what is cast across a
// band's edge comes out whole.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/photo_part.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"

namespace gfx {
class JPEGStripWriter;
}  // namespace gfx

namespace ui {
class Layer;
}  // namespace ui

namespace vl {

using LayerTreeBuilder = std::function<std::shared_ptr<ui::Layer>()>;

// Rows [top, top + band's rows) of the picture that `root` gives at `a` pixels a point in a picture
// of `height` rows, drawn into `band` (cleared first) with the same map from points to pixels as
// the whole picture, moved up by `top` rows. False when the band cannot be drawn into.
bool drawLayerTreeRows(const ui::Layer& root, const gfx::BitmapPtr& band, int height, int top, double a);

// Rows [begin, end) of the W x H picture that `root` gives at `a` pixels a point, written to strip
// `strip` of `writer`, `bandRows` rows at a time. Each band is drawn with `overlap` rows more on
// either side (the edges that cross its first and last rows come out as in the whole picture) into
// `band`, made to fit where it does not and kept for the next band and call. Stops before a band
// once `stop` (when given) is set. "" when done, or why it failed.
std::string writeLayerTreeBands(const ui::Layer& root, gfx::JPEGStripWriter& writer, int strip, int begin, int end, int W,
                                int H, double a, int bandRows, int overlap, gfx::BitmapPtr& band,
                                const std::atomic<bool>* stop = nullptr);

// Rows [top, top + rows) of the opaque picture that `root` (none: black) gives at `a` pixels a
// point, written to strip `strip` of `writer`. They are drawn with `margin` rows more on either
// side into `band`: an opaque bitmap W pixels wide, made to fit where it does not and kept for the
// next call (a new one would take fresh pages every time), cleared to black as a new context's
// is. "" when done, or why it failed.
std::string writeOpaqueBand(const ui::Layer* root, gfx::JPEGStripWriter& writer, int strip, int top, int rows,
                            int margin, int W, double a, gfx::BitmapPtr& band);

// The tree drawn into a W x H picture at S pixels a point: opaque, or premultiplied alpha.
// nullptr when no bitmap of that size can be made. Any thread.
gfx::ImagePtr renderLayerTree(const LayerTreeBuilder& build, int W, int H, double S, bool opaque);

// The same picture, opaque, as JPEG at `quality` (the Display P3 profile in). A tree that is not
// opaque is drawn whole and encoded (the JPEG has no alpha either way). Empty and a reason when
// nothing could be made. Any thread; blocks.
// `minBandRows`: the fewest rows a band has (more with a margin); fewer rows hold less in memory
// at once and draw the tree more often.
std::vector<std::uint8_t> layerTreeJPEG(const LayerTreeBuilder& build, int W, int H, double S, bool opaque,
                                        int margin, double quality, std::string* error, int minBandRows = 64);

// The band height for exports whose drawing per band is cheap (a few layers of pictures).
inline constexpr int kSlimBandRows = 32;

// The shadow of a layer whose drawing is exactly an opaque rounded rectangle (a clip filled by a
// photo), made before the drawing and drawn as a layer of its own under that drawing, in place of
// the shadow the layer would cast itself: the casting layer then needs no transparency layer in
// every band of the export, and the bands no rows beyond their own. A sharp shadow is the rounded
// rectangle in the shadow's colour; a blurred one is blurred once at a reduced size (a wide blur
// shows nothing of the reduction) and scaled up by its layer. In the casting layer's points;
// `pixelsPerPoint` is the export's pixels for one of them.
struct RoundedShadow {
    gfx::ImagePtr picture;     // the blurred shadow (none: sharp, or no shadow)
    gfx::Rect frame;           // where it is drawn, in the casting layer's space
    double corner = 0;
    gfx::Color colour = gfx::Color::clear();   // a sharp shadow's fill
    bool sharp = false;

    bool any() const { return picture || sharp; }
    // A fresh layer for one tree; nullptr when there is no shadow.
    std::shared_ptr<ui::Layer> layer(double contentsScale) const;
};

// As a layer of `size` with `corner` casts with the shadow settings given (radius, offset in its
// points). None (any() false) when the settings cast nothing or the picture could not be made.
RoundedShadow makeRoundedShadow(gfx::Size size, double corner, const gfx::Color& colour, double opacity, double radius,
                                gfx::Size offset, double pixelsPerPoint);

// Whether a photo's parts cover `bounds` with opaque pixels (pictures of JPEG rows, or pictures
// without alpha), so that the rounded clip holding them draws exactly its rounded rectangle.
bool photoPartsCover(const std::vector<PhotoPart>& parts, const gfx::Rect& bounds);

// photoPart's part of a slot's photo made in `pieces` bands of rows at once (one thread each), for
// the exports that show one large photo: a photo decoded on one thread is most of such an export's
// time. Each band is a part of its own, drawn in place of the whole part (`frame` in the request's
// units), with photoPart's margin into its neighbours so that the bands meet without a seam. A
// photo that does not stream (no library JPEG, or none of the reader's) gives photoPart's one part.
// `solidEdges` as photoPart takes it, for every band (a photo scaled up by its drawing). Any
// thread; blocks.
std::vector<PhotoPart> photoPartInBands(const LabNode& node, const gfx::Rect& photoFrame, const gfx::Rect& visible,
                                        double pixelsPerUnit, int pieces, bool solidEdges = false);

// Whether the parts of one photo count it missing, as one part would: one of them was not
// delivered, or none gave a picture though the photo shows.
bool photoPartsMissing(const std::vector<PhotoPart>& parts);

// How many bands photoPartInBands is asked for by the exports of one large photo.
inline constexpr int kPhotoBands = 4;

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
// until its tree is made, so that the file is decoded once for the whole picture. `pieces` sizes
// the pieces and how many are drawn at once (each holds its part of the photo and a band).
struct BandedPhotoPieces {
    int rows = 128;    // rows of a piece, rounded to whole bands of 64
    int threads = 8;   // pieces drawn at once, at most
    // Each piece's strip of the file ended as soon as the piece is drawn (its encoder let go) and
    // the file made as the strips come, in order, instead of all at the end: the same bytes.
    bool streamed = false;
};
std::vector<std::uint8_t> bandedPhotoJPEG(const std::function<PhotoPart(double top, double bottom, bool streamedOnly)>& partFor,
                                          const std::function<std::shared_ptr<ui::Layer>(const PhotoPart&)>& makeRoot, int W,
                                          int H, double scale, double quality, bool* missing, std::string* error,
                                          gfx::JPEGAreaSource* source = nullptr, const BandedPhotoPieces& pieces = {});

}  // namespace vl
