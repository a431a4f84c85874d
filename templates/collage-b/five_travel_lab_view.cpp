/*
 * Computes a six-slot row from either its width or its height and registers the lab with its
 * factories and canvas rule. Two node ratios drive the whole geometry: the small slots' size gives
 * the row's height, and that height gives the tall slots' width. The sizing rule works from
 * ratioArray, while the placement reads nodeRatio.
 */
#include "templates/collage-b/five_travel_lab_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "editor/lab_size_rules.h"
#include "platform/ui/make.h"

namespace vl {

const RatioArrayCreation& FiveTravelLabView::creation() const {
    static const RatioArrayCreation c = [] {
        RatioArrayCreation r;
        r.ratios = {1.0f, 1.0f, 9.0f / 16.0f, 9.0f / 16.0f, 1.0f, 1.0f};
        r.canvasRatio = -1;
        r.canvasLabel = RatioArrayCreation::Label::Auto;
        r.autoCanvasRatio = false;   // once a ratio is chosen the Auto entry is not offered again
        r.allowItemRatio = false;
        r.itemRatio = -1;
        r.itemLabel = RatioArrayCreation::Label::Auto;
        r.paddingTop = 40;
        r.paddingLeft = 20;
        r.spacing = 4;
        r.corner = 0;
        r.thumbPaddingTop = 30;
        r.thumbPaddingLeft = 15;
        r.thumbSpacing = 2;
        r.thumbCorner = 0;
        r.maxNodeCount = 6;
        return r;
    }();
    return c;
}

// With b = a, the row's height is 2a + s, so w = 2a + 2 × t2 × (2a + s) + 3s, solved here for a.
// For t2 = 9/16, s = 4 and w = 866.5: a = 850 / 4.25 = 200.
double FiveTravelLabView::smallWidth(double w) const {
    const double s = spacing(), t2 = nodeRatio(2);
    return (w - 3 * s - 2 * t2 * s) / (2 + 4 * t2);
}

double FiveTravelLabView::contentHeight(double w) const { return 2 * (smallWidth(w) / nodeRatio(0)) + spacing(); }

// Two small widths, two tall widths and the three gaps between the four columns. h = 404 with node
// 0 at 1 gives b = 200 and 400 + 454.5 + 12 = 866.5.
double FiveTravelLabView::contentWidth(double h) const {
    const double s = spacing(), t0 = nodeRatio(0), t2 = nodeRatio(2);
    const double b = (h - s) / 2;
    return 2 * (t0 * b) + 2 * (t2 * h) + 3 * s;
}

std::vector<gfx::Rect> FiveTravelLabView::placeSlots(const LabFit& fit) const {
    const double s = spacing(), t0 = nodeRatio(0), t2 = nodeRatio(2);
    double a = 0, b = 0, hT = 0;
    // Each branch starts from the binding side and derives the rest, keeping hT = 2b + s so that
    // the tall slots end level with the stacks.
    if (fit.heightBound) {
        hT = fit.height;
        b = (hT - s) / 2;
        a = t0 * b;
    } else {
        a = smallWidth(fit.width);
        b = a / t0;
        hT = 2 * b + s;
    }
    const double wT = t2 * hT, x0 = fit.x, y0 = fit.y;
    const double xRight = x0 + a + 2 * wT + 3 * s;
    // Slot order is left stack, tall pair, right stack. It must match the order of the ratios in
    // creation().
    return {
        {x0, y0, a, b},
        {x0, y0 + b + s, a, b},
        {x0 + a + s, y0, wT, hT},
        {x0 + a + wT + 2 * s, y0, wT, hT},
        {xRight, y0, a, b},
        {xRight, y0 + b + s, a, b},
    };
}

void FiveTravelLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FiveTravelLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "fiveTravelView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FiveTravelLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* travel = dynamic_cast<FiveTravelLabView*>(&view);
        // A view of another type yields an empty list. The size rule's lambda refers to this local
        // copy, so it must not outlive this call.
        const std::vector<double> ratios = travel ? travel->ratioArray : std::vector<double>{};
        return size_rules::paperOr(labSizeInput(view, context),
                                   [&ratios](const size_rules::Input& in) { return size_rules::fiveTravel(in, ratios); })
            .size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
