#pragma once
// The editor's export render: what the main thread freezes (the template's export job and copies
// of the captions, stickers and watermark lying over it) and the render that any thread runs from
// those copies only.
//
//   main thread:  LabExportSnapshot snap = prepareLabExport(canvas, exportWidth, captions, stickers, scale);
//   any thread:   LabExportOutcome out = renderLabExport(snap);
//
// The result has exactly the job's pixel size and carries the template render's own metadata. A
// template whose photos could not all be delivered, or that rendered nothing, fails.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "toolkit/sticker_node.h"
#include "toolkit/text_node.h"

namespace vl {

// At most this many pixels in one export (500 MiB of 4-byte pixels).
inline constexpr double kExportPixelCap = 131072000;

// The factor an export of W x H pixels is scaled by: 1 up to the cap, else sqrt(cap / (W x H)),
// computed in double so that no product overflows.
double exportScaleFactor(double width, double height);

struct LabExportSnapshot {
    LabExportJob job;
    gfx::Size pixelSize;          // the job's size, whole pixels
    double scale = 1;             // the screen scale s
    double k = 1;                 // export points per canvas point
    std::vector<TextNodePtr> captions;       // copies with their bounds set up; non-empty wording only
    std::vector<StickerNodePtr> stickers;    // copies
    bool watermarkShown = false;  // the watermark's type is not 1
    gfx::ImagePtr watermarkImage;
    double watermarkRatio = 0;
    gfx::Point watermarkPosition{0.5, 0.5};
    bool clearCanvas = false;     // the first canvas colour is clear: the result keeps alpha
    std::string error;            // why no job was made
    bool valid() const { return job.valid() && error.empty(); }
    // Nothing lies over the template and the picture keeps no alpha: the template's own JPEG
    // render is the whole export.
    bool bare() const { return captions.empty() && stickers.empty() && !watermarkShown && !clearCanvas; }
};

struct LabExportOutcome {
    gfx::ImagePtr image;          // exactly snapshot.pixelSize; null on failure
    std::optional<base::Value> imageInfo;
    long missingPhotoCount = 0;
    std::string error;
    bool ok() const { return image != nullptr && missingPhotoCount == 0; }
};

// The layer of one caption (a copy whose bounds are set up) over a W x H pixel export at screen
// scale s, its lengths scaled by k export points per canvas point. Any thread.
std::shared_ptr<ui::Layer> captionLayer(const TextNode& node, double W, double H, double s, double k);

// Main thread: lets the template store its settings, prepares its export at `exportWidth` (scaled
// down and prepared again when the size is over the cap) and copies what lies over it. A width
// that is not positive, or a template that reports an empty size, gives an invalid snapshot.
LabExportSnapshot prepareLabExport(LabBaseView& canvas, double exportWidth, const std::vector<TextNodePtr>& captions,
                                   const std::vector<StickerNodePtr>& stickers, double screenScale);

// Any thread: the template's render, with captions, stickers and watermark composed over it only
// when there are any.
LabExportOutcome renderLabExport(const LabExportSnapshot& snapshot);

// The export of a bare snapshot as a JPEG file's bytes, encoded by the template as it draws (no
// second full-size bitmap) with the render's own metadata written in.
struct LabExportEncoded {
    std::vector<std::uint8_t> bytes;   // empty on failure
    long missingPhotoCount = 0;
    std::string error;
    // The encoder gave a picture of another size than the job's: the caller renders the bitmap
    // way instead (which redraws to the job's size).
    bool wrongSize = false;
    bool ok() const { return !bytes.empty() && missingPhotoCount == 0; }
};

// Any thread, for a bare snapshot only (an error otherwise).
LabExportEncoded renderLabExportJPEG(const LabExportSnapshot& snapshot);

}  // namespace vl
