#pragma once
// The fit rule of the slot templates whose content keeps its own proportions: the content is laid
// out at the full width between the left and right paddings; when it then fits the canvas height
// with the top and bottom paddings, the vertical slack is shared by the top and bottom padding
// weights; otherwise the content takes the full height between those paddings and the horizontal
// slack is shared by the left and right weights. A padding's weight is the padding itself, or 1
// when it is below 2, so paddings of 0 and 1 share the slack evenly.
//
// The slack shared is the canvas side less the content side (the paddings included), as the
// templates' published geometry has it.

#include <functional>

#include "platform/gfx/geometry.h"

namespace vl {

// The padding itself, or 1 when it is below 2.
double paddingWeight(double padding);

struct LabFitPaddings {
    double left = 0, right = 0, top = 0, bottom = 0;
};

// Where the content goes: its origin and size in canvas points.
struct LabFit {
    double x = 0, y = 0;
    double width = 0, height = 0;
    bool heightBound = false;   // the content takes the full height between the paddings
};

// `heightForWidth` gives the content's height at a width, `widthForHeight` its width at a height
// (the inverse). Pure; no division by a zero weight (each weight is at least 1).
LabFit fitContent(gfx::Size canvas, const LabFitPaddings& paddings, const std::function<double(double)>& heightForWidth,
                  const std::function<double(double)>& widthForHeight);

}  // namespace vl
