#pragma once
// The batch border tool's look of one photo: where the photo lies on its canvas (shared by the
// preview cell and the saved file), the canvas gradient's points, and the full-size render of one
// photo, a windowless layer tree drawn off the main thread.

#include <optional>
#include <vector>

#include "marks/batch_saver.h"
#include "platform/gfx/geometry.h"

namespace vl {

// The canvas and the photo frame on it for a canvas `width` wide and at most `maxHeight` high,
// with every length of the node scaled by `k`: the photo is as wide as the paddings leave and as
// high as its ratio says; a canvas that would be too high takes `maxHeight` and narrows instead.
struct BorderGeometry {
    gfx::Size canvas;
    gfx::Rect photo;
};
BorderGeometry borderGeometry(const LabNode& node, double width, double maxHeight, double k = 1);

// The photo's width / height: its target ratio, or its source's when that is not above 0.
double borderPhotoRatio(const LabNode& node);

// The gradient's start and end points (unit square) for a GradientDirection: 0 horizontal,
// 1 vertical, anything else diagonal.
std::pair<gfx::Point, gfx::Point> gradientPoints(long direction);
// n stops evenly spaced, single precision, capped at 1.
std::vector<double> gradientLocations(std::size_t n);

// The size covering W x H with a picture of shape q (width / height; W / H when q is not positive).
gfx::Size coverSize(double q, double W, double H);

// What the render of one photo needs of the screen, frozen on the main thread.
struct BorderExportParams {
    double exportWidth = 4032;   // pixels of the longer side
    double minWidth = 390;       // the preview width the node's lengths are measured in
    double scale = 3;            // the screen's scale
};

// The export canvas in points (its longer side is trunc(exportWidth / scale)) and k, export points
// per preview point.
struct BorderExportLayout {
    BorderGeometry geometry;
    double k = 1;
    double T = 0;
};
BorderExportLayout borderExportLayout(const LabNode& node, const BorderExportParams& params);

// The saver's renderer for the batch border tool: the photo (decoded at the JPEG scale just above
// its drawn size) on its canvas with background, stroke, corner, shadow, angle, texts, stickers and
// watermark; a picture with alpha (written as PNG).
std::optional<BatchRendered> renderBorderedPhoto(const LabNode& node, const BorderExportParams& params);
// Off, renderBorderedPhoto takes the general way at every step (tests compare the two): the photo
// decoded whole before its reduction, drawn through a converted copy, its shadow cast by a
// composited layer.
void setBorderExportShortcuts(bool on);

}  // namespace vl
