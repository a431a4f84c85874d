#pragma once
// The Grid export: the scale within the memory budget, the page partition, and the render of the
// whole collage from copies made on the main thread.
//
//   main thread:  GridExportJob job = editor.prepareExport();     // copies of nodes and settings
//   any thread:   GridExportOutcome out = renderGridExport(job);  // decodes, composes, draws
//
// Pages (at most 9 photos of a strip, or one waterfall column) decide where each photo goes; each
// page is drawn straight into the output bitmap. Photos are decoded at reduced size, just above
// their cell size, by a few lanes on the global pool whose cells' pictures in flight stay within a
// budget beside the output; opaque cells on whole pixels are copied into it row by row.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grid/grid_canvas_layout.h"
#include "platform/base/value.h"
#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "toolkit/device_manager.h"
#include "toolkit/image_node.h"

namespace gfx {
class BitmapContext;
}

namespace vl {

inline constexpr std::uint64_t kGridBudgetSmallPhone = 314572800;   // 300 MiB
inline constexpr std::uint64_t kGridBudget = 524288000;             // 500 MiB
inline constexpr int kGridMaxOutputSide = 65500;                    // the JPEG limit
inline constexpr long kGridRenderPageSize = 9;
inline constexpr double kSameDaySeconds = 43200;                    // 12 hours
inline constexpr long kGridMaxResolution = 32768;

// The output's budget in bytes: 300 MiB on a phone whose screen scale is at most 2, else 500 MiB;
// 80 % of that (single precision) with a device frame.
std::uint64_t gridExportBudget(bool phone, double screenScale, bool withDevice);

struct GridExportScale {
    double scale = 0;
    int outWidth = 0, outHeight = 0;
    bool ok() const { return outWidth >= 1 && outHeight >= 1; }
};

// The scale from the resolution (the output height in the horizontal strip, the width otherwise),
// shrunk so that a 4-byte canvas fits the budget and the longer side stays within the JPEG limit.
// A zero canvas or resolution gives a failed scale.
GridExportScale gridExportScale(long resolution, GridType gridType, double canvasWidth, double canvasHeight,
                                std::uint64_t budget);

// Which photos each page holds, by index: strips in pages of at most 9, waterfalls one column per
// page (photo k in column k mod columns; a column may be empty).
std::vector<std::vector<long>> gridPagePartition(long count, GridType gridType);

// The resolutions offered for a layout: the strips and the waterfall grids have their own lists.
std::vector<long> gridResolutionList(GridType gridType);
// A row of the resolution list, "WxH" of the output that resolution gives for a canvas of W x H
// points: the horizontal strip measures the resolution as the height, the others as the width.
std::string gridResolutionTitle(long resolution, GridType gridType, double canvasWidth, double canvasHeight);

// A resolution typed by the user: nothing for an empty text, 0, or no digits; clamped to 32,768.
std::optional<long> parseGridResolution(const std::string& text);

// What the render reads: copies only.
struct GridExportJob {
    std::vector<ImageNodePtr> nodes;      // copies of the editor's nodes
    GridType gridType = 1;
    double itemMaxWidth = 0, itemMaxHeight = 0;
    double itemSpacing = 0;
    double paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    gfx::EdgeInsets contentInsets;
    double canvasWidth = 0, canvasHeight = 0;   // collectionContentWidth / Height
    std::vector<gfx::Color> canvasColors{gfx::Color::displayP3(1, 1, 1, 1)};
    long canvasDirection = 0;
    std::shared_ptr<DeviceModel> device;        // a copy
    gfx::ImagePtr deviceFrameImage;             // the frame picture, turned when landscape
    gfx::ImagePtr watermarkImage;               // none for type 1
    double watermarkRatio = 0.5;
    gfx::Point watermarkPosition{0.5, 0.5};
    // The canvas texts (copies with their boxes set up, non-empty wording only) and stickers
    // (copies), drawn over the whole canvas at the output's scale. The nodes' own texts and
    // stickers are copies too.
    std::vector<TextNodePtr> canvasTexts;
    std::vector<StickerNodePtr> canvasStickers;
    double screenScale = 1;                     // the main screen's, for the photos' own overlays
    GridExportScale scale;
};

struct GridExportOutcome {
    gfx::ImagePtr image;                        // outWidth x outHeight (more with a growing frame)
    std::optional<base::Value> imageInfo;       // the same-day rule's properties
    std::string error;
    long missingPhotoCount = 0;
    bool ok() const { return image != nullptr && error.empty(); }
};

// Whether the canvas keeps its transparency (one clear canvas colour): the export is then a PNG.
bool gridCanvasIsClear(const std::vector<gfx::Color>& colors);

// Any thread. Reads only the job.
GridExportOutcome renderGridExport(const GridExportJob& job);

// Main thread: a copy of `node` that an export may read on another thread: its texts (with their
// boxes set up), stickers and watermark are copies of their own.
ImageNodePtr gridExportCopy(const ImageNode& node);
// Copies of the texts an export draws (non-empty wording, boxes set up) and of the stickers.
std::vector<TextNodePtr> gridExportTexts(const std::vector<TextNodePtr>& texts);
std::vector<StickerNodePtr> gridExportStickers(const std::vector<StickerNodePtr>& stickers);

// Any thread. Draws texts and stickers laid out on a canvas of `canvas` points into `rect` of the
// context (top-left origin): the canvas is stretched over the rectangle. `textFactor` scales each
// text's font, border and corner (1 on the collage's own canvas).
void drawGridOverlays(gfx::BitmapContext& ctx, const gfx::Rect& rect, gfx::Size canvas, const std::vector<TextNodePtr>& texts,
                      const std::vector<StickerNodePtr>& stickers, double textFactor = 1);

// Which library photo's properties the saved file carries (an index into the job's nodes), by the
// same-day rule: per page, collecting stops at a photo that is not a library photo or was taken
// 12 hours or more from the library photo before it; the last photo collected wins. Nothing when
// the last page collected nothing.
std::optional<long> gridSameDaySource(const std::vector<ImageNodePtr>& nodes, const std::vector<std::vector<long>>& pages);

namespace testing {
// Whether the export decodes library JPEGs into pixels of its own and copies opaque cells into the
// output (the default), or takes every picture through the picture request and draws every cell.
// Both give the same pixels; tests compare them.
void setGridExportShortcuts(bool on);
}  // namespace testing

// The gradient from the canvas or a cell: start and end in unit coordinates by direction.
void gridGradientPoints(long direction, gfx::Point& start, gfx::Point& end);
std::vector<double> gridGradientLocations(std::size_t count);

}  // namespace vl
