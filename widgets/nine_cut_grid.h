#pragma once
// The cutting editor's grid and the cut itself, as pure functions over values: the grid model (line
// positions as fractions of the canvas), the widget frames of the full-screen types and their
// overlay, the export geometry taken from the framed picture, and the cut job that turns one
// frozen CutSnapshot into the ordered list of piece images. Nothing here touches a view or the
// library, so the job may run on any thread.
//
// Numbers that the cutting has always produced in single precision (the Moment spacing, the 1/n
// step of even lines, each piece edge's product) are formed in float here as well.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/gfx/path.h"
#include "platform/gfx/row_decoding.h"
#include "widgets/icon_info.h"
#include "widgets/moment_info.h"

namespace gfx {
class BitmapContext;
}  // namespace gfx

namespace vl {

// The editor's four kinds of cut.
enum class NineCutType : long { Diy = 0, Moment = 1, WidgetSmall = 2, WidgetMedium = 3 };

inline constexpr int kCutGridMin = 1;
inline constexpr int kCutGridMax = 9;

// The grid: `row` pieces across, `column` pieces down. rowRatioArray holds the x of each vertical
// line as a fraction of the canvas width, left to right, then 1; columnRatioArray the same for the
// horizontal lines and the height. Line k (1-based) is entry k - 1.
struct CutGrid {
    int row = 3;
    int column = 3;
    std::vector<double> rowRatioArray;
    std::vector<double> columnRatioArray;
    double spacingRatio = 0;

    // A 3 × 3 grid with even lines.
    static CutGrid standard();
};

// n entries: i × (1 / n) for i = 1 … n − 1 (the step in float, the product in double), then 1.
std::vector<double> evenCutPositions(int n);
// A new count (kept within 1 … 9) for one direction: that direction's lines go back to even
// positions, the other direction keeps its own.
void setCutRow(CutGrid& grid, int row);
void setCutColumn(CutGrid& grid, int column);
// Line k (1-based) of one direction dragged to `ratio`: only its entry changes, kept between its
// neighbours (or the canvas edges for the outer lines). Returns the entry stored; an unknown line
// changes nothing and returns -1.
double dragCutRowLine(CutGrid& grid, int k, double ratio);
double dragCutColumnLine(CutGrid& grid, int k, double ratio);
// True when both arrays hold their count of entries, end in 1 and never go down.
bool cutGridIsValid(const CutGrid& grid);

// The feed's gap relative to the whole grid's width: itemSpacing / (3 itemWidth + 2 itemSpacing),
// in float; 0 for an empty row.
float momentSpacingRatio(const MomentInfo& moment);

// The widget frames of types 2 (six small, 3 rows of 2) and 3 (three medium) on a screen
// `screenWidth` points wide, in reading order; none for the other types.
std::vector<gfx::Rect> cutWidgetFrames(NineCutType type, const IconInfo& icon, double screenWidth);
// The dimming overlay's path: the canvas rectangle and, reversed, one rounded rectangle of radius
// `corner` per frame, so that under the winding rule the frames are holes.
gfx::Path cutOverlayPath(gfx::Size canvas, const std::vector<gfx::Rect>& frames, double corner);

// --- The export geometry ----------------------------------------------------------------------------

struct CutGeometryInput {
    gfx::Size source;     // Sw × Sh: the chosen picture's pixel size
    double sourceScale = 1;  // M, at least 1
    double screenScale = 2;  // ss
    gfx::Rect picture;    // P: the picture view in the picture frame's coordinates
    gfx::Rect pictureFrame;  // F: the picture frame in the canvas
    bool contentFit = false;
    bool hasMask = false;
};

struct CutGeometry {
    // The canvas in source pixels (A × B).
    std::int64_t A = 0, B = 0;
    // Fill: the source pixels visible in the picture frame; none when the canvas is composed.
    std::optional<gfx::Rect> crop;
    // Fit: the composition's scale z (source pixels per picture point) and the picture's place in
    // the A × B composition (pixels).
    double z = 0;
    gfx::Rect fitPicture;
    // Output points per canvas point for the captions (U) and source pixels per canvas point for
    // the widget frames.
    double textFactor = 0;
    double widgetFactor = 0;
    // The canvas size in points that the geometry was taken on.
    gfx::Size canvas;
};

// The geometry of one cut; an empty source or picture gives A = B = 0.
CutGeometry cutGeometry(const CutGeometryInput& in);

// --- Pieces -----------------------------------------------------------------------------------------

// The piece rectangles of a grid cut of an A × B picture whose pixel width is `w` (the spacing in
// pixels is the whole part of spacingRatio × w), in reading order; outer edges are never trimmed
// and each interior line takes away the spacing, half on each side. Rectangles may be empty.
std::vector<gfx::Rect> cutGridPieceRects(const CutGrid& grid, double A, double B, double w);
// The widget frames in source pixels (each coordinate × factor).
std::vector<gfx::Rect> cutWidgetPieceRects(const std::vector<gfx::Rect>& frames, double factor);
// The smallest whole-pixel rectangle containing `r`, clipped to a width × height image; none when
// that is empty (negative or zero sizes, or outside).
std::optional<gfx::Rect> cutPixelRect(const gfx::Rect& r, int width, int height);

// --- The cut job --------------------------------------------------------------------------------------

// Draws the captions onto the composition: `points` is the composition's size in points (at the
// screen scale) and `factor` the output points per canvas point. Set by the editor (the captions'
// drawing lives with the text views); without it captions are not drawn.
using CutCaptionPainter = std::function<void(gfx::BitmapContext& context, gfx::Size points, double factor)>;

// Everything the job reads, frozen on the main thread when Next is tapped.
struct CutSnapshot {
    NineCutType type = NineCutType::Diy;
    gfx::ImagePtr source;  // decoded once, upright, at full size
    CutGeometry geometry;
    CutGrid grid;
    std::vector<gfx::Rect> widgetFrames;  // canvas points, reading order
    std::vector<gfx::Color> canvasColors;
    long canvasDirection = 2;
    gfx::ImagePtr maskPicture;           // the mask shape, or null
    double screenScale = 2;
    CutCaptionPainter captions;          // null without captions
    // Set while `source` (this decoding's picture) is still being decoded: a plain fill's pieces
    // are encoded as their rows come, anything else is composed once the last row is in.
    std::shared_ptr<const gfx::RowDecoding> sourceRows;
};

// One piece: a rectangle of whole pixels of the picture it is cut from (its bitmap's pixels, as
// gfx::Image::cropped takes them). The pieces of one cut share that picture's pixels; the writing
// step encodes each rectangle straight from them, and image() makes a piece's own copy for those
// who keep it (the share sheet, the widget store).
struct CutPiece {
    int index = 0;            // its place in reading order
    gfx::ImagePtr from;       // the source for a plain fill, else the composition
    gfx::Rect rect;           // inside from's bitmap, never empty
    std::shared_ptr<const gfx::RowDecoding> rows;   // from's decoding while its rows still come
    // The piece's pixels as a picture of its own (a copy of the rectangle; the whole picture
    // itself when the rectangle covers it).
    gfx::ImagePtr image() const;
    gfx::Size pixelSize() const { return rect.size; }
};

struct CutResult {
    std::vector<CutPiece> pieces;    // reading order, empty ones left out
    std::vector<std::string> notes;  // one line per piece left out
};

// The image the pieces are cut from: the source itself for a plain fill (no copy), else the A × B
// composition (canvas colour, the picture, the mask, the captions). Null without a picture.
gfx::ImagePtr cutComposition(const CutSnapshot& snapshot, std::optional<gfx::Rect>* crop);
// The pieces of one snapshot, in reading order, as rectangles of the picture cutComposition gives
// (nothing is copied).
CutResult runCutJob(const CutSnapshot& snapshot);

// The gradient's start and end points (unit square) of a canvas direction: 0 across, 1 down,
// anything else diagonal.
std::pair<gfx::Point, gfx::Point> cutGradientPoints(long direction);

}  // namespace vl
