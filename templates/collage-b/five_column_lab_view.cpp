/*
 * Places five photos on a three-column measure in which the frames follow from one narrow width v
 * and the slots' ratios. creation supplies the fixed settings, contentHeight and contentWidth
 * convert between the block's two dimensions, and placeSlots turns a fit into frames. These share
 * one equation, so a change to the arrangement has to be made in all of them.
 */
#include "templates/collage-b/five_column_lab_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/ui/make.h"

namespace vl {

const RatioArrayCreation& PieceFiveLabView::creation() const {
    static const RatioArrayCreation c = [] {
        RatioArrayCreation r;
        r.ratios = {4.0f / 3.0f, 1.0f, 9.0f / 16.0f, 1.0f, 0.8f};
        r.canvasRatio = -1;
        r.canvasLabel = RatioArrayCreation::Label::Auto;
        r.autoCanvasRatio = true;
        r.allowItemRatio = false;
        r.itemRatio = -1;
        r.itemLabel = RatioArrayCreation::Label::Auto;
        r.paddingTop = r.paddingLeft = 40;
        r.spacing = 4;
        r.corner = 0;
        r.thumbPaddingTop = r.thumbPaddingLeft = 20;
        r.thumbSpacing = 2;
        r.thumbCorner = 0;
        r.maxNodeCount = 5;
        return r;
    }();
    return c;
}

// Adds up the left edge: slots 0, 2 and 3 with two spacings. With w = 304 and s = 4, v is 100 and
// the height 150 + 177.8 + 100 + 8 = 435.8.
double PieceFiveLabView::contentHeight(double w) const {
    const double s = spacing(), v = (w - s) / 3;
    return 2 * v / nodeRatio(0) + v / nodeRatio(2) + v / nodeRatio(3) + 2 * s;
}

// The inverse of contentHeight: 435.8 less 8, divided by 1.5 + 1.78 + 1, gives v = 100 again.
double PieceFiveLabView::narrowForHeight(double h) const {
    const double s = spacing();
    return (h - 2 * s) / (2 / nodeRatio(0) + 1 / nodeRatio(2) + 1 / nodeRatio(3));
}

double PieceFiveLabView::contentWidth(double h) const { return 3 * narrowForHeight(h) + spacing(); }

std::vector<gfx::Rect> PieceFiveLabView::placeSlots(const LabFit& fit) const {
    const double s = spacing();
    const double v = fit.heightBound ? narrowForHeight(fit.height) : (fit.width - s) / 3;
    const double x0 = fit.x, y0 = fit.y;
    const double r0 = nodeRatio(0), r1 = nodeRatio(1), r2 = nodeRatio(2), r3 = nodeRatio(3), r4 = nodeRatio(4);
    // Slot 1 is placed up from the bottom of slot 0: with v = 100 it is 100 high beside 150 and
    // starts 50 down. Slot 4 ends on its own ratio, 250 high beside a column of 281.8.
    return {
        {x0, y0, 2 * v, 2 * v / r0},
        {x0 + 2 * v + s, y0 + 2 * v / r0 - v / r1, v, v / r1},
        {x0, y0 + 2 * v / r0 + s, v, v / r2},
        {x0, y0 + 2 * v / r0 + v / r2 + 2 * s, v, v / r3},
        {x0 + v + s, y0 + 2 * v / r0 + s, 2 * v, 2 * v / r4},
    };
}

void PieceFiveLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<PieceFiveLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "pieceFiveView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<PieceFiveLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return size_rules::paperOr(labSizeInput(view, context), [](const size_rules::Input& in) { return size_rules::pieceFive(in); })
            .size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
