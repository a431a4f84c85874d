// The cut grid, the export geometry and the cut job (see nine_cut_grid.h).
#include "widgets/nine_cut_grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/gfx/context.h"
#include "platform/gfx/gradient.h"
#include "platform/gfx/image_renderer.h"

namespace vl {

namespace {

int clampCount(int n) { return std::clamp(n, kCutGridMin, kCutGridMax); }

// Line k is one-based and sits at index k - 1; the last entry is the fixed outer edge, so k must
// stay below count. A refused call returns -1 and changes nothing.
double dragLine(std::vector<double>& ratios, int count, int k, double ratio) {
    if (k < 1 || k >= count || int(ratios.size()) != count) return -1;
    const double low = k >= 2 ? ratios[std::size_t(k - 2)] : 0.0;
    const double high = ratios[std::size_t(k)];
    // A NaN or infinite ratio leaves the line where it was. The inner max keeps the bounds
    // ordered, since std::clamp is undefined when the low bound exceeds the high one.
    const double stored = std::isfinite(ratio) ? std::clamp(ratio, low, std::max(low, high)) : ratios[std::size_t(k - 1)];
    ratios[std::size_t(k - 1)] = stored;
    return stored;
}

// Positions must ascend within 0 to 1 and end at exactly 1.0. Equal neighbours pass, although the
// piece between them has no width.
bool positionsValid(const std::vector<double>& ratios, int count) {
    if (count < kCutGridMin || count > kCutGridMax || int(ratios.size()) != count || ratios.back() != 1.0) return false;
    double last = 0;
    for (double r : ratios) {
        // The negated comparison also refuses NaN, for which r >= last is false.
        if (!(r >= last) || r > 1.0) return false;
        last = r;
    }
    return true;
}

// A piece edge: the ratio in float times the extent in float, widened.
double edgeProduct(double ratio, double extent) { return double(float(ratio) * float(extent)); }

}  // namespace

CutGrid CutGrid::standard() {
    CutGrid grid;
    grid.rowRatioArray = evenCutPositions(grid.row);
    grid.columnRatioArray = evenCutPositions(grid.column);
    return grid;
}

std::vector<double> evenCutPositions(int n) {
    n = clampCount(n);
    // The step is rounded to float before it is widened, so thirds come out as the float value of
    // 1/3 and its double, not as the closest doubles.
    const float step = 1.0f / float(n);
    std::vector<double> positions;
    positions.reserve(std::size_t(n));
    for (int i = 1; i < n; ++i) positions.push_back(double(i) * double(step));
    // The end is written as a literal instead of being computed as n * step, because
    // positionsValid compares it with 1.0 exactly.
    positions.push_back(1.0);
    return positions;
}

// Changing the count discards dragged lines and spaces them evenly again. Count and array must
// change together: dragging, validation and cutGridPieceRects all refuse a grid whose sizes
// differ.
void setCutRow(CutGrid& grid, int row) {
    grid.row = clampCount(row);
    grid.rowRatioArray = evenCutPositions(grid.row);
}

void setCutColumn(CutGrid& grid, int column) {
    grid.column = clampCount(column);
    grid.columnRatioArray = evenCutPositions(grid.column);
}

// Returns the ratio actually stored, which can differ from the one asked for, or -1 when k names
// no inner line.
double dragCutRowLine(CutGrid& grid, int k, double ratio) { return dragLine(grid.rowRatioArray, grid.row, k, ratio); }

double dragCutColumnLine(CutGrid& grid, int k, double ratio) {
    return dragLine(grid.columnRatioArray, grid.column, k, ratio);
}

bool cutGridIsValid(const CutGrid& grid) {
    return positionsValid(grid.rowRatioArray, grid.row) && positionsValid(grid.columnRatioArray, grid.column);
}

// The gap as a share of three items and the two gaps between them: width 100 and spacing 10 give
// 10 / 320 = 0.03125. A total of zero or less gives 0 instead of a division.
float momentSpacingRatio(const MomentInfo& moment) {
    const float whole = 3.0f * float(moment.itemWidth) + 2.0f * float(moment.itemSpacing);
    return whole > 0 ? float(moment.itemSpacing) / whole : 0.0f;
}

// Small frames are listed left to right, then down, as two across and three down; medium ones are
// a single stack of three. Other types give an empty list.
std::vector<gfx::Rect> cutWidgetFrames(NineCutType type, const IconInfo& icon, double screenWidth) {
    std::vector<gfx::Rect> frames;
    if (type == NineCutType::WidgetSmall) {
        // The pair is centred with its gap, and a half point is dropped: screen 393, gap 20 and
        // width 160 give 53 / 2 = 26.5, so x0 is 26 and the second frame starts at 206.
        const double x0 = std::trunc((screenWidth - double(icon.horizontalSpacing) - 2.0 * double(icon.smallWidth)) / 2);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                frames.push_back({x0 + c * double(icon.horizontalSpacing + icon.smallWidth),
                                  double(icon.marginTop) + r * double(icon.verticalSpacing + icon.smallHeight),
                                  double(icon.smallWidth), double(icon.smallHeight)});
    } else if (type == NineCutType::WidgetMedium) {
        const double x0 = std::trunc((screenWidth - double(icon.mediumWidth)) / 2);
        for (int r = 0; r < 3; ++r)
            frames.push_back({x0, double(icon.marginTop) + r * double(icon.verticalSpacing + icon.mediumHeight),
                              double(icon.mediumWidth), double(icon.mediumHeight)});
    }
    return frames;
}

gfx::Path cutOverlayPath(gfx::Size canvas, const std::vector<gfx::Rect>& frames, double corner) {
    gfx::Path path;
    path.addRect({0, 0, canvas.width, canvas.height});
    // Each frame runs against the winding of the outer rectangle, so a nonzero fill covers the
    // canvas and leaves the frames open.
    for (const gfx::Rect& f : frames) path.addPath(gfx::Path::roundedRect(f, corner).reversed());
    return path;
}

CutGeometry cutGeometry(const CutGeometryInput& in) {
    CutGeometry g;
    const gfx::Rect& P = in.picture;
    const gfx::Rect& F = in.pictureFrame;
    // The canvas is the frame plus an equal margin on both sides, so its size is right only for a
    // frame centred in it.
    const double W = 2 * F.origin.x + F.size.width, H = 2 * F.origin.y + F.size.height;
    g.canvas = {W, H};
    const double Sw = in.source.width, Sh = in.source.height;
    // Written as a negation so that NaN sizes stop here too. Only the canvas size has been set at
    // this point.
    if (!(Sw > 0 && Sh > 0 && P.size.width > 0 && P.size.height > 0 && W > 0 && H > 0)) return g;
    const double M = std::max(1.0, in.sourceScale);
    const double ss = in.screenScale > 0 ? in.screenScale : 1;
    const double kx = W / P.size.width, ky = H / P.size.height;
    // A and B are the size of the composition in pixels. A source 3000 wide, shown 500 wide on a
    // canvas of 375, gives A = 3000 * 0.75 = 2250.
    g.A = std::int64_t(std::trunc(Sw * kx));
    g.B = std::int64_t(std::trunc(Sh * ky));
    if (!in.contentFit) {
        // With a mask the crop covers just the frame, and cutComposition centres it on the canvas;
        // without one it covers the whole canvas.
        const double rx = in.hasMask ? F.size.width / P.size.width : kx;
        const double ry = in.hasMask ? F.size.height / P.size.height : ky;
        // A picture whose left edge lies 125 points before the origin, at width 500, starts the
        // crop at a quarter of the source: 750 of 3000 pixels. A positive origin gives a negative
        // start, which cutPixelRect later trims.
        g.crop = gfx::Rect{std::trunc(Sw * (-P.origin.x / P.size.width)), std::trunc(Sh * (-P.origin.y / P.size.height)),
                           std::trunc(Sw * rx), std::trunc(Sh * ry)};
    } else {
        // The canvas drawn at source resolution: the picture (in the frame's coordinates, so moved
        // by the frame's place when a mask frame holds it) scaled by z.
        g.z = Sw / (M * P.size.width);
        // Replaces the fill values of A and B. With a source 3000 wide, M of 2 and a picture width
        // of 375, z is 4, so a canvas width of 375 gives A = 1500. One z serves both axes, which
        // keeps the proportions.
        g.A = std::int64_t(std::trunc(g.z * std::trunc(W)));
        g.B = std::int64_t(std::trunc(g.z * std::trunc(H)));
        const double ox = in.hasMask ? F.origin.x : 0, oy = in.hasMask ? F.origin.y : 0;
        g.fitPicture = {g.z * (P.origin.x + ox), g.z * (P.origin.y + oy), g.z * P.size.width, g.z * P.size.height};
    }
    // In the fill example, at screen scale 3, this is 2250 / 375 / 3 = 2. The screen scale is
    // divided out because cutComposition draws captions in a context that applies it again.
    g.textFactor = std::trunc(Sw * kx) / W / ss;
    // Composition pixels per canvas point, used to scale the widget frames: 2250 / 375 = 6.
    g.widgetFactor = double(g.A) / W;
    return g;
}

// Here row counts the pieces across the width and column those down the height, so rowRatioArray
// holds x positions. Swapping them would transpose the cut. Pieces run left to right, then down.
std::vector<gfx::Rect> cutGridPieceRects(const CutGrid& grid, double A, double B, double w) {
    std::vector<gfx::Rect> rects;
    if (int(grid.rowRatioArray.size()) != grid.row || int(grid.columnRatioArray.size()) != grid.column) return rects;
    // The gap is a whole number of pixels, taken from w and used on both axes.
    const double s = std::trunc(grid.spacingRatio * w);
    const int count = grid.row * grid.column;
    rects.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int t = i % grid.row, o = i / grid.row;
        // Each inner line gives half the gap to either side, while outer edges stay flush. With A
        // = 1000, a line at 0.5 and a gap of 31, the pieces meet it at 484.5 and 515.5. Lines
        // closer than the gap produce a negative width, which cutPixelRect turns away.
        const double left = t == 0 ? 0 : edgeProduct(grid.rowRatioArray[std::size_t(t - 1)], A) + s / 2;
        const double right = t == grid.row - 1 ? A : edgeProduct(grid.rowRatioArray[std::size_t(t)], A) - s / 2;
        const double top = o == 0 ? 0 : edgeProduct(grid.columnRatioArray[std::size_t(o - 1)], B) + s / 2;
        const double bottom = o == grid.column - 1 ? B : edgeProduct(grid.columnRatioArray[std::size_t(o)], B) - s / 2;
        rects.push_back({left, top, right - left, bottom - top});
    }
    return rects;
}

std::vector<gfx::Rect> cutWidgetPieceRects(const std::vector<gfx::Rect>& frames, double factor) {
    std::vector<gfx::Rect> rects;
    rects.reserve(frames.size());
    for (const gfx::Rect& f : frames)
        rects.push_back({f.origin.x * factor, f.origin.y * factor, f.size.width * factor, f.size.height * factor});
    return rects;
}

std::optional<gfx::Rect> cutPixelRect(const gfx::Rect& r, int width, int height) {
    // A negative or empty rectangle is no piece (never standardised into another one).
    if (!(r.size.width > 0 && r.size.height > 0) || !std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) ||
        !std::isfinite(r.size.width) || !std::isfinite(r.size.height))
        return std::nullopt;
    // Edges round outward, then are held inside the image: x 10.2 with width 5.5 ends at 15.7 and
    // becomes 10 to 16. Neighbouring pieces may therefore share a pixel when there is no gap.
    const double x0 = std::max(0.0, std::floor(r.origin.x)), y0 = std::max(0.0, std::floor(r.origin.y));
    const double x1 = std::min(double(width), std::ceil(r.origin.x + r.size.width));
    const double y1 = std::min(double(height), std::ceil(r.origin.y + r.size.height));
    // A rectangle wholly outside the image has crossed edges after the clamping.
    if (!(x1 > x0 && y1 > y0)) return std::nullopt;
    return gfx::Rect{x0, y0, x1 - x0, y1 - y0};
}

// Points are in unit coordinates, scaled by the caller to its size. Any direction other than 0 or
// 1 runs along the diagonal.
std::pair<gfx::Point, gfx::Point> cutGradientPoints(long direction) {
    switch (direction) {
    case 0: return {{0, 0.5}, {1, 0.5}};
    case 1: return {{0.5, 0}, {0.5, 1}};
    default: return {{0, 0}, {1, 1}};
    }
}

namespace {

// The canvas colour over the whole A × B composition: one colour plain, two or more a gradient.
void paintCanvasColour(gfx::BitmapContext& context, const CutSnapshot& snap, gfx::Size size) {
    if (snap.canvasColors.empty()) return;
    if (snap.canvasColors.size() == 1) {
        context.setFillColor(snap.canvasColors.front());
        context.fillRect({0, 0, size.width, size.height});
        return;
    }
    const std::size_t n = snap.canvasColors.size();
    std::vector<double> locations;
    // Stops are evenly spread, so three colours sit at 0, 0.5 and 1. The early return for a single
    // colour keeps n - 1 from being zero.
    for (std::size_t i = 0; i < n; ++i) locations.push_back(double(std::min(1.0f, float(i) / float(n - 1))));
    const auto [start, end] = cutGradientPoints(snap.canvasDirection);
    context.save();
    context.clipToRect({0, 0, size.width, size.height});
    context.drawLinearGradient(gfx::Gradient(snap.canvasColors, locations),
                               {start.x * size.width, start.y * size.height}, {end.x * size.width, end.y * size.height});
    context.restore();
}

// The mask picture drawn to fill `rect` keeping its proportions (cut at the longer side).
gfx::Rect aspectFill(const gfx::ImagePtr& picture, const gfx::Rect& rect) {
    const gfx::Size s = picture->size();
    if (!(s.width > 0 && s.height > 0)) return rect;
    // The larger factor fills both sides: a 100 x 50 picture in a 200 x 200 rectangle scales by 4
    // to 400 x 200 and overhangs by 100 left and right.
    const double k = std::max(rect.size.width / s.width, rect.size.height / s.height);
    const double w = s.width * k, h = s.height * k;
    return {rect.origin.x + (rect.size.width - w) / 2, rect.origin.y + (rect.size.height - h) / 2, w, h};
}

void drawMasked(gfx::BitmapContext& context, const gfx::ImagePtr& picture, const gfx::Rect& at,
                const gfx::ImagePtr& mask, const gfx::Rect& maskRect) {
    context.save();
    if (mask) {
        // The filled mask can overhang maskRect, so the plain clip comes as well to cut the
        // overhang off.
        context.clipToRect(maskRect);
        context.clipToMask(aspectFill(mask, maskRect), mask);
    }
    context.drawImage(at, picture);
    context.restore();
}

}  // namespace

// When cropOut is set on return, the image is the untouched source and piece coordinates must be
// offset by that crop. Otherwise the image is the composition itself, starting at 0, 0.
gfx::ImagePtr cutComposition(const CutSnapshot& snap, std::optional<gfx::Rect>* cropOut) {
    if (cropOut) cropOut->reset();
    if (!snap.source) return nullptr;
    const CutGeometry& g = snap.geometry;
    if (g.A <= 0 || g.B <= 0) return nullptr;
    const int srcW = snap.source->bitmapWidth(), srcH = snap.source->bitmapHeight();
    const gfx::Size whole{double(g.A), double(g.B)};
    gfx::ImagePtr r;

    // runCutJob repeats this condition and the one for a plain fill to decide whether to finish
    // decoding first, so the two must change together.
    if (g.crop && g.crop->size.width > 0) {
        const std::optional<gfx::Rect> crop = cutPixelRect(*g.crop, srcW, srcH);
        if (!crop) return nullptr;
        if (!snap.maskPicture && !snap.captions) {
            // A plain fill: the pieces come straight from the source, offset by the crop.
            if (cropOut) *cropOut = crop;
            return snap.source;
        }
        r = snap.source->cropped(*crop);
        if (!r) return nullptr;
        if (snap.maskPicture) {
            const double w = r->bitmapWidth(), h = r->bitmapHeight();
            // The crop keeps its pixel size and is centred: 1500 pixels in a width of 2250 start
            // at 375. The same rectangle bounds the mask.
            const gfx::Rect at{double(float(double(g.A) - w) / 2.0f), double(float(double(g.B) - h) / 2.0f), w, h};
            r = gfx::renderImage(whole, false, 1, [&](gfx::BitmapContext& c) {
                paintCanvasColour(c, snap, whole);
                drawMasked(c, r, at, snap.maskPicture, at);
            });

        }
    } else {
        // Fit: the canvas composed at source resolution.
        gfx::Rect maskRect = g.fitPicture;
        if (snap.maskPicture) {
            // The shape fills the centred square the canvas shows.
            const double side = std::min(whole.width, whole.height);
            // A 1500 x 2000 canvas gives a square of side 1500 starting at y = 250.
            maskRect = {(whole.width - side) / 2, (whole.height - side) / 2, side, side};
        }
        const gfx::ImagePtr source = snap.source;
        r = gfx::renderImage(whole, false, 1, [&](gfx::BitmapContext& c) {
            paintCanvasColour(c, snap, whole);
            drawMasked(c, source, g.fitPicture, snap.maskPicture, maskRect);
        });
    }
    if (r && snap.captions) {
        const double ss = snap.screenScale > 0 ? snap.screenScale : 1;
        // Captions are laid out in points, with the scale passed to renderImage: 2250 pixels at
        // scale 3 are 750 points.
        const gfx::Size points{double(g.A) / ss, double(g.B) / ss};
        const gfx::ImagePtr base = r;
        r = gfx::renderImage(points, false, ss, [&](gfx::BitmapContext& c) {
            c.drawImage({0, 0, points.width, points.height}, base);
            snap.captions(c, points, g.textFactor);
        });
    }

    return r;
}

// Cropping is put off until the piece is asked for. If rows is set, the source may still be
// decoding, so this waits for the rows the piece covers and gives null when the wait fails.
gfx::ImagePtr CutPiece::image() const {
    if (!from) return nullptr;
    if (rows && !rows->waitForRows(int(std::floor(rect.origin.y)), int(std::ceil(rect.origin.y + rect.size.height))))
        return nullptr;
    return from->cropped(rect);
}

CutResult runCutJob(const CutSnapshot& snap) {
    CutResult result;
    // Only a plain fill hands the source on untouched; every other composition draws it, whole.
    const CutGeometry& g = snap.geometry;
    const bool plainFill = g.crop && g.crop->size.width > 0 && !snap.maskPicture && !snap.captions;
    // Drawing needs every pixel, so decoding is completed before cutComposition runs. A plain fill
    // skips this, and its pieces wait for their own rows instead.
    if (snap.sourceRows && snap.source && !plainFill) {
        if (base::Status decoded = snap.sourceRows->finish(); !decoded) {
            result.notes.push_back("the picture cannot be decoded: " + decoded.error());
            base::log::warning("cut: " + result.notes.back());
            return result;
        }
    }
    std::optional<gfx::Rect> crop;
    const gfx::ImagePtr r = cutComposition(snap, &crop);
    if (!r) return result;
    // The row decoding is handed on only when the result is the very image being decoded; a
    // composed image has nothing left to wait for.
    const std::shared_ptr<const gfx::RowDecoding> rows =
        snap.sourceRows && r == snap.source && r == snap.sourceRows->image() ? snap.sourceRows : nullptr;
    // Pieces are measured inside the crop, as if it were the whole image, and moved by its origin
    // only when they are stored.
    const double w = crop ? crop->size.width : r->bitmapWidth();
    const double h = crop ? crop->size.height : r->bitmapHeight();
    const gfx::Point origin = crop ? crop->origin : gfx::Point{0, 0};
    const bool widgets = snap.type == NineCutType::WidgetSmall || snap.type == NineCutType::WidgetMedium;
    const std::vector<gfx::Rect> rects = widgets ? cutWidgetPieceRects(snap.widgetFrames, snap.geometry.widgetFactor)
                                                 : cutGridPieceRects(snap.grid, double(snap.geometry.A),
                                                                     double(snap.geometry.B), w);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // Trimming to the crop size before the offset keeps a piece from reaching source pixels
        // beyond the crop.
        const std::optional<gfx::Rect> inside = cutPixelRect(rects[i], int(w), int(h));
        if (!inside) {
            const gfx::Rect& p = rects[i];
            // The note counts from 1, while a stored piece carries its zero-based place in the
            // layout. A piece left out leaves a gap in those numbers, so they need not match
            // positions in result.pieces.
            result.notes.push_back("piece " + std::to_string(i + 1) + " is empty (" + std::to_string(p.size.width) +
                                   " x " + std::to_string(p.size.height) + "), left out");
            base::log::warning("cut: " + result.notes.back());
            continue;
        }
        result.pieces.push_back({int(i), r,
                                 {inside->origin.x + origin.x, inside->origin.y + origin.y, inside->size.width,
                                  inside->size.height},
                                 rows});
    }
    return result;
}

}  // namespace vl
