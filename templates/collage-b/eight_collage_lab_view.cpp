/*
 * Arranges eight photo slots in three equal columns and supplies the canvas size that fits them. A
 * canvas bound by width gets its height from the first column's ratios, and one bound by height
 * gets its width from node 3. placeSlots repeats both calculations, so a change in one place has
 * to be made in the other or the slots no longer fill the content. The set-up's size rule returns
 * slot ratios with the size and writes them to the view first.
 */
#include "templates/collage-b/eight_collage_lab_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/ui/make.h"

namespace vl {

const RatioArrayCreation& EightCollageLabView::creation() const {
    static const RatioArrayCreation c = [] {
        RatioArrayCreation r;
        r.ratios = {4.0f / 3.0f, 9.0f / 16.0f, 4.0f / 3.0f, 1.0f, 1.0f, 4.0f / 3.0f, 9.0f / 16.0f, 4.0f / 3.0f};
        r.canvasRatio = -1;
        r.canvasLabel = RatioArrayCreation::Label::Auto;
        r.autoCanvasRatio = true;
        r.allowItemRatio = false;
        r.itemRatio = 1;
        r.itemLabel = RatioArrayCreation::Label::None;
        r.paddingTop = r.paddingLeft = 40;
        r.spacing = 8;
        r.corner = 10;
        r.thumbPaddingTop = r.thumbPaddingLeft = 20;
        r.thumbSpacing = 4;
        r.thumbCorner = 5;
        r.maxNodeCount = 8;
        return r;
    }();
    return c;
}

// J is the column width left after two gaps. With w = 316, spacing 8 and ratios 4:3, 9:16 and 4:3,
// J is 100 and the height is 75 + 177.8 + 75 + 16 = 343.8.
double EightCollageLabView::contentHeight(double w) const {
    const double s = spacing(), J = (w - 2 * s) / 3;
    return J / nodeRatio(0) + J / nodeRatio(1) + J / nodeRatio(2) + 2 * s;
}

// Inverts the middle column, taking its two slots as equally high: h = 208 with spacing 8 gives
// 100 each, so ratio 1 makes J = 100 and the width 316.
double EightCollageLabView::contentWidth(double h) const {
    const double s = spacing(), J = nodeRatio(3) * ((h - s) / 2);
    return 3 * J + 2 * s;
}

std::vector<gfx::Rect> EightCollageLabView::placeSlots(const LabFit& fit) const {
    const double s = spacing();
    double J = 0, h3 = 0, h4 = 0;
    // Here node 4 takes node 3's height and its own ratio is not read; in the other branch each
    // follows its own ratio.
    if (fit.heightBound) {
        h3 = h4 = (fit.height - s) / 2;
        J = nodeRatio(3) * h3;
    } else {
        J = (fit.width - 2 * s) / 3;
        h3 = J / nodeRatio(3);
        h4 = J / nodeRatio(4);
    }
    const double x0 = fit.x, y0 = fit.y, x1 = x0 + J + s, x2 = x0 + 2 * J + 2 * s;
    const double r0 = nodeRatio(0), r1 = nodeRatio(1), r2 = nodeRatio(2), r5 = nodeRatio(5), r6 = nodeRatio(6), r7 = nodeRatio(7);
    return {
        {x0, y0, J, J / r0},
        {x0, y0 + J / r0 + s, J, J / r1},
        {x0, y0 + J / r0 + J / r1 + 2 * s, J, J / r2},
        {x1, y0, J, h3},
        {x1, y0 + h3 + s, J, h4},
        {x2, y0, J, J / r5},
        {x2, y0 + J / r5 + s, J, J / r6},
        {x2, y0 + J / r5 + J / r6 + 2 * s, J, J / r7},
    };
}

void EightCollageLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<EightCollageLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "eightCollageView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<EightCollageLabView>(gfx::Rect{}, false));
    };
    // Outside the canvas-ratio case the rule also stretches the middle pair (nodes 3 and 4).
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* eight = dynamic_cast<EightCollageLabView*>(&view);
        const size_rules::Input in = labSizeInput(view, context);
        // A failed cast passes an empty ratio list to the rule.
        const size_rules::Result result = size_rules::paperOr(in, [eight](const size_rules::Input& i) {
            return size_rules::eightCollage(i, eight ? eight->ratioArray : std::vector<double>{});
        });
        applySlotRatios(view, result);
        return result.size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
