#pragma once
// Rendering one photo of the batch watermark tool at full size: the photo, cut to its crop, with its
// watermark picture drawn into the same bitmap. Runs on any thread; reads only the node it is given.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "marks/batch_saver.h"
#include "platform/gfx/geometry.h"

namespace vl {

// A photo's full-size picture, upright as it is shown, and its properties (empty for an image).
struct FullSizePhoto {
    gfx::ImagePtr image;
    base::Value metadata;
};
// The library asset's data fetched synchronously and decoded, or the node's image; nothing when
// neither gives a picture. `maxPixelSide` > 0 decodes reduced so that the longest side has that many
// pixels (a JPEG at the n/8 scale just above it).
// With `streamed`, a library JPEG reduced that way is averaged down as its rows are decoded (the
// same pixels), so that its decode at the n/8 scale is never whole in memory.
std::optional<FullSizePhoto> loadFullSizePhoto(const LabNode& node, int maxPixelSide = 0, bool streamed = false);

// Converts pixels that belong to the caller into Display P3 where they lie (the conversion drawing
// them into a Display P3 bitmap would make into a copy), and tags them so.
void convertToWorkingSpace(gfx::Bitmap& pixels);

// Crops within 5 pixels of the whole picture in both sides count as no crop.
inline constexpr double kCropTolerance = 5;
// The crop to draw, in pixels of the upright picture: the node's crop, or the whole picture when the
// crop is within the tolerance.
gfx::Rect effectiveCrop(const gfx::Rect& clip, gfx::Size picturePixels);

// Where the watermark picture goes in a W × H output, in pixels from the top left: the full-canvas
// style (9) fills the square of the larger side centred on the output; every other style is `ratio`
// of the width wide, as high as the picture's shape says, centred on the position's point.
gfx::Rect watermarkRect(long type, double ratio, gfx::Point position, gfx::Size picturePixels, double W, double H);

// The saver's renderer for the batch watermark tool.
std::optional<BatchRendered> renderWatermarkedPhoto(const LabNode& node);

// The watermark picture of a save that starts before the picture is drawn: the photos are fetched
// and decoded on every core while the main thread draws it, and only the drawing of the mark waits
// for it. Set once, from any thread.
class PendingWatermarkPicture {
public:
    void set(gfx::ImagePtr picture);   // nullptr: the photos are saved without a watermark
    gfx::ImagePtr wait() const;        // the picture, once it is set

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable set_;
    bool ready_ = false;
    gfx::ImagePtr picture_;
};

// renderWatermarkedPhoto for nodes whose watermark picture is `picture` rather than their own (which
// is not read): a node with a watermark gets it at its type, ratio and position. A library JPEG has
// started decoding before the picture is waited for; the pixels are those renderWatermarkedPhoto
// makes with the picture in the node.
BatchRenderer watermarkRendererWith(std::shared_ptr<const PendingWatermarkPicture> picture);

// The bytes of pictures renderWatermarkedPhoto holds for one photo, from the node alone: the decoded
// photo, and a second bitmap of the crop's size unless the watermark can be drawn into the photo's
// own (a library photo stored upright, kept whole, in a format without alpha).
std::uint64_t watermarkedPhotoBytes(const LabNode& node);
// The same with `marked` saying whether a watermark picture is drawn (for watermarkRendererWith:
// every node with a watermark).
std::uint64_t watermarkedPhotoBytesFor(const LabNode& node, bool marked);

}  // namespace vl
