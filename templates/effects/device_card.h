#pragma once
// The device cards of the effect templates' exports: a card's photo drawn inside the device's
// screen (toolkit's deviceScreenRect) under the device's frame.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/ui/layer.h"
#include "toolkit/device_manager.h"
#include "toolkit/lab_node.h"

namespace vl {

// One card of an export: its layer (bounds already set), its slot, its device (none: a plain
// card), the device's frame picture and the corner of a card without a device.
struct DeviceCard {
    ui::Layer* card = nullptr;
    const LabNode* node = nullptr;
    const DeviceModel* device = nullptr;
    gfx::ImagePtr frame;
    double corner = 0;
};

// A card's fetched photo and where its layer lies in the screen (the node's frame, or the part of
// it that the photo kept).
struct DeviceCardPhoto {
    gfx::ImagePtr picture;
    gfx::Rect frame;
};

// Adds to every card its photo, the part the screen shows made at the screen's pixels (`scale` per
// point; photoPart), clipped to the screen's rounded rectangle (the device's corner; without a
// device the card's `corner`, at most half the shorter side), then the device's frame over the
// whole card when there is one. The photos are made side by side (each blocks on a decode), as
// many at once as fetchLanes gives for an export of `outputPixels`, and the layers built in order
// once all have come.
// Returns how many photos the library could not deliver.
std::size_t addDeviceCardPhotos(const std::vector<DeviceCard>& cards, double scale, double outputPixels);

// addDeviceCardPhotos in two steps, for an export that draws the same cards in several trees:
// the photos fetched (*lost: how many the library could not deliver), then added to the cards of
// one tree (cards of the same bounds, devices and nodes as those they were fetched for).
// `visible`, when given, holds for each card the part of it that can show at all, in the card's
// space (what lies outside is cut off by the export's own clips, such as the canvas's edges): only
// the photo there is fetched. An empty rectangle there stands for the whole card.
std::vector<DeviceCardPhoto> fetchDeviceCardPhotos(const std::vector<DeviceCard>& cards, double scale, double outputPixels,
                                                   std::size_t* lost, const std::vector<gfx::Rect>* visible = nullptr);
void addFetchedDeviceCardPhotos(const std::vector<DeviceCard>& cards, const std::vector<DeviceCardPhoto>& photos, double scale);

// The pixels a library photo is fetched at for a crop of the node drawn at `drawnPixels` (the
// drawn size over the crop's fractions, as the slot renderer fetches).
double fetchedPixels(const LabNode& node, gfx::Size drawnPixels);

// How many photos an export fetches at once: the decodes in flight (each its picture of at most
// `largestFetchPixels` and a few MiB of file and decoder buffers) take about as much memory as the
// export's own bitmap of `outputPixels`, so that the export's memory stays proportional to its
// size; at least two, at most one a CPU.
// `decodeOverheadBytes` is what a decode holds besides its picture: the file's bytes and the
// decoder's buffers and the lane's own heap: a few MiB for a camera original, about half that for
// a reduced rendition (whose file is a tenth of the original's).
inline constexpr double kOriginalDecodeOverhead = 4.0 * 1024 * 1024;
inline constexpr double kRenditionDecodeOverhead = 2.0 * 1024 * 1024;
std::size_t fetchLanes(double outputPixels, double largestFetchPixels, double decodeOverheadBytes = kOriginalDecodeOverhead);

// Whether the node's library photo, drawn whole at `photoPoints` points and `scale` pixels a point,
// is read from one of the library's reduced renditions rather than from its original (the
// rendition covering that size; see photos::renditionSideCovering).
bool readsRendition(const LabNode& node, gfx::Size photoPoints, double scale);

// The picture as encodeJPEG encodes it (the same pixels; the file has restart markers besides),
// its rows encoded in strips on threads of their own. An image that is not upright Display P3 is
// encoded by encodeJPEG. Empty when encoding fails.
std::vector<std::uint8_t> encodeJPEGInStrips(const gfx::Image& image, double quality);

// What LabBaseView::labJPEGWithMinWidth gives for `view` (its prepared export drawn, at the
// reported size, as JPEG), encoded by encodeJPEGInStrips.
std::vector<std::uint8_t> labJPEGInStrips(LabBaseView& view, double minWidth, double quality, std::string* error);

// Runs work(i) for every i below n, on up to `lanes` threads at once (one: in order on the calling
// thread); returns when all have run.
void sideBySide(std::size_t n, std::size_t lanes, const std::function<void(std::size_t)>& work);

// The JPEG of a tree of device cards, W x H pixels at `scale` pixels a point on an opaque canvas,
// drawn and encoded in pieces of about `pieceRows` rows taken top to bottom by a few threads, each
// piece with a tree of its own (`makeRoot` builds a fresh one and its cards, the same cards in the
// same order every time). Of each upright card's library photo read from its original file, a
// piece's tree holds only the rows it draws of the picture fetchDeviceCardPhotos would fetch of it
// (`visible` as that takes it): the pieces that show a photo take their rows of its one decoding in
// turn, top to bottom, each keeping for the next the few rows both draw, so that no photo is held
// whole and each is decoded once, whatever order the threads run in. A photo's file is read when
// the first piece showing it comes and let go with its decoding once the last has taken its rows.
// The other photos (no library JPEG, one read from a reduced rendition, a turned card, a file the
// row reader does not take) are fetched as fetchDeviceCardPhotos fetches them, once for every piece.
// *lost: how many photos the library could not deliver. Empty and a reason on failure. Any thread;
// blocks.
std::vector<std::uint8_t> deviceCardsJPEGInPieces(const std::function<std::shared_ptr<ui::Layer>(std::vector<DeviceCard>*)>& makeRoot,
                                                  int W, int H, double scale, double quality,
                                                  const std::vector<gfx::Rect>* visible, std::size_t* lost,
                                                  std::string* error, int pieceRows = 64);

// deviceCardsJPEGInPieces with the same pixels, each streamed photo's rows made ahead by a thread of
// its own from the start, in the same runs (its file opened and the rows above its first piece
// passed over at once, the runs at most a couple of pieces beyond the next piece a thread takes),
// so that a photo's decoding never waits for a piece busy with another photo's, and the rows it
// passes over are passed while the pieces above draw: for an export whose photos are long serial
// decodes (camera originals drawn near full size), several of them side by side. The pieces are
// taken from `zones` zones of rows in turn (each boundary near its even share, where the fewest
// photos cross it), and a photo in several zones is decoded once for each, so that the zones' rows
// are made side by side. A thread more for each photo and zone, and its file's bytes from the start.
std::vector<std::uint8_t> deviceCardsJPEGInPiecesDecodedAhead(
    const std::function<std::shared_ptr<ui::Layer>(std::vector<DeviceCard>*)>& makeRoot, int W, int H, double scale,
    double quality, const std::vector<gfx::Rect>* visible, std::size_t* lost, std::string* error, int zones = 1,
    int pieceRows = 64);

}  // namespace vl
