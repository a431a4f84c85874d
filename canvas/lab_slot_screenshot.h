#pragma once
// The export picture of a slot template: the canvas background and every slot's photo, fetched
// again from the photo library at the size its slot needs in the export, drawn into one opaque
// bitmap of exactly the prepared pixel size.
//
// The renderer reads only the export state frozen by prepareWithMinWidth (nodes, slot frames,
// colours, background snapshot) and writes its outputs there: the metadata to save with the picture
// (the first photo's, under SameDayMetadataRule) and the number of photos that could not be
// delivered, so that the caller reports a failure instead of a silent empty slot.
//
// Slots are fetched, cropped and rounded in parallel; when the slots' pixel boxes do not overlap,
// each slot is also drawn in parallel straight into its own part of the output. A JPEG photo that
// nothing rounds (unless the traits stream rounded photos) or frames is then streamed: its rows are
// decoded at reduced size and averaged straight onto the slot's rectangle, whole pixels or not,
// its edge pixels sharing their area with the canvas (both renders below do it with the same code, so they give the same pixels). Any
// other photo is decoded at reduced size (never whole), cropped, shaped and drawn, and released as
// soon as it is drawn (the banded JPEG takes a photo drawn larger than it is, in a slot on whole
// pixels, from its shown part alone, decoded at its own pixels in bands at once, and draws it
// scaled up a few rows at a time as the strips take them); how many such decodes run at once is bounded by the size of their bitmaps,
// so the output bitmap dominates the memory used.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "platform/base/value.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "toolkit/lab_node.h"

namespace vl {

class LabSlotScreenshot {
public:
    enum class Crop { WhenOff, Always };
    enum class Rounding { None, ByHeight, ByWidth, ByWidthFromOne, Capsule, Bordered };

    // How a template's slots are rendered; a template fills one (screenshotTraits), starting from
    // one of the named configurations or from the defaults.
    struct Traits {
        bool metadata = true;             // SameDayMetadataRule decides the state's imageInfo
        bool clearsBackground = true;     // the state's background snapshot is released afterwards
        Crop crop = Crop::WhenOff;        // WhenOff: only when the node's crop is off the whole picture by > 5 px
        Rounding rounding = Rounding::None;
        bool lightGreyEmptyFill = false;  // else the canvas's itemTintColor
        std::int64_t itemBorderWidth = 0;                       // Rounding::Bordered, whole points
        gfx::Color itemBorderColor = gfx::Color::displayP3(1, 1, 1, 1);
        // A canvas colour of alpha 0 makes the picture carry alpha (premultiplied) instead of an
        // opaque bitmap, so the clear canvas stays clear in a PNG.
        bool alphaForClearCanvas = false;
        // An empty slot is not filled: the canvas shows through.
        bool emptyShowsCanvas = false;
        // A rounded JPEG photo is streamed too, its corners cut from the rows as they come (4 x 4
        // samples a corner pixel), instead of being fetched, rounded and drawn whole.
        bool streamsRounded = false;
        // The streamed JPEG's strips are also cut at this many even shares of the height (none when
        // below 2), for layouts whose slots start on few rows: a line of slots as high as the picture
        // is then read by a reader for each strip and encoded by several threads at once.
        int evenStrips = 0;

        // Crop when off, no rounding, canvas tint for empty slots, metadata (the defaults).
        static Traits plain();
        // ... rounded by height, light grey.
        static Traits plainRounded();
        // ... rounded by width, light grey.
        static Traits plainWidthRounded();
        // ... no rounding, light grey.
        static Traits plainGrey();
        // Rounded by height, canvas tint, metadata untouched, background kept.
        static Traits paper();
        // A border of the given width and colour instead of rounding.
        static Traits paperBordered(std::int64_t borderWidth, const gfx::Color& borderColor);
        // Rounded to half the picture height.
        static Traits paperCapsule();
        // Always cropped, no rounding, canvas tint, metadata.
        static Traits wedding();
        // Always cropped, rounded by width when itemCorner >= 1.
        static Traits weddingRounded();
    };

    // The light grey that some configurations fill empty slots with: Display P3 (0.945, 0.957, 0.973).
    static gfx::Color lightGrey();

    // Renders `state` (after prepareWithMinWidth(minWidth)). The picture has exactly
    // state.pixelSize when it is set, else the size the shorter-side rule gives for viewSize;
    // nullptr when no bitmap of that size can be made. Sets state.missingPhotoCount (library photos
    // that could not be delivered; their slots show the empty fill) and, with traits.metadata, state.imageInfo (recomputed on every render). Any thread; blocks while it fetches.
    static gfx::ImagePtr render(LabExportState& state, double minWidth, const Traits& traits);

    // The same picture encoded as JPEG at `quality` (Display P3 profile, no metadata: the caller
    // writes state.imageInfo), made without a whole-picture bitmap. Every slot has a thread: a
    // streamed photo (see above) is decoded row by row, only the part it shows, into a ring of a few
    // bands (no picture of it is ever whole); an enlarged photo (see above) is painted from its
    // part a few rows at a time into such a ring; any other slot is fetched and drawn whole into a
    // bitmap of its box, those fetches taking turns within the decode bound.
    // The picture is encoded in horizontal strips (one from each row of slots) on threads of their
    // own as the rows of their slots come, and the strips are joined into one file. A streamed
    // photo that breaks off shows the empty fill below its last good row and counts as missing.
    // Slots that overlap fall back to render() and one encode. Empty (and a reason) when nothing could be made.
    static std::vector<std::uint8_t> renderJPEG(LabExportState& state, double minWidth, const Traits& traits,
                                                double quality, std::string* error);

    // The rectangle slot `frame` (canvas points, top-left origin) covers in a bitmap of height
    // `bitmapHeight` pixels with a bottom-left origin, at `scale` pixels per point.
    static gfx::Rect drawingRect(const gfx::Rect& frame, double scale, double bitmapHeight);

    // The photo of a node fetched as the slot renderer fetches it, for a crop drawn at `drawnPixels`:
    // a library photo at that size divided by the crop fractions (aspect fill, synchronous), else
    // the node's picture. A library photo that does not come sets *missing (and gives nullptr).
    // Templates with renderers of their own fetch through it. Any thread; blocks.
    static gfx::ImagePtr fetchPhoto(const LabNode& node, gfx::Size drawnPixels, bool* missing);
    // A fetched photo shaped as the slot renderer shapes it for `frame` (canvas points): cropped
    // by the traits' rule, bordered or rounded by their rounding. Null for a null picture. Any thread.
    static gfx::ImagePtr preparedPhoto(gfx::ImagePtr picture, const LabNode& node, const gfx::Rect& frame,
                                       const Traits& traits, const LabExportState& state);
};

// The shot metadata rule of exports: the picture carries the first photo's image properties only
// when every slot holds a library photo and each was taken less than 12 hours (43,200 s) before or
// after the one before it (consecutive photos are compared, not each with the first).
struct SameDayMetadataRule {
    static constexpr double kMaxGapSeconds = 43200;

    // Whether the rule holds for the nodes in slot order.
    static bool holds(const std::vector<LabNodePtr>& nodes);
    // The first photo's properties when the rule holds and its original data can be read (fetched
    // synchronously); none otherwise.
    static std::optional<base::Value> imageInfo(const std::vector<LabNodePtr>& nodes);
};

}  // namespace vl
