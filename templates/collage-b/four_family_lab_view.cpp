/*
 * Places a tall slot beside two stacked ones, with a full-width banner below, and registers the
 * lab. One unknown, the stacked slots' height B, fixes the upper part, and the banner's height
 * follows from the content width. The same equation for B appears in contentHeight and placeSlots
 * and is inverted in contentWidth, so the three must stay in step.
 */
#include "templates/collage-b/four_family_lab_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "editor/lab_size_rules.h"
#include "platform/ui/make.h"

namespace vl {

const RatioArrayCreation& FourFamilyLabView::creation() const {
    static const RatioArrayCreation c = [] {
        RatioArrayCreation r;
        r.ratios = {3.0f / 4.0f, 16.0f / 9.0f, 16.0f / 9.0f, 16.0f / 9.0f};
        r.canvasRatio = double(0.7f);
        r.canvasLabel = RatioArrayCreation::Label::Ratio;
        r.canvasRatioString = "7:10";
        r.autoCanvasRatio = true;
        r.allowItemRatio = false;
        r.itemRatio = -1;
        r.itemLabel = RatioArrayCreation::Label::Auto;
        r.paddingTop = r.paddingLeft = 30;
        r.spacing = 6;
        r.corner = 0;
        r.thumbPaddingTop = r.thumbPaddingLeft = 15;
        r.thumbSpacing = 3;
        r.thumbCorner = 0;
        r.maxNodeCount = 4;
        return r;
    }();
    return c;
}

// The upper part fills the width when t0 × (2B + s) + s + t1 × B = w. With the default ratios, s =
// 6 and w = 600.5: B = 590 / 3.278 = 180, so the height is 366 + 6 + 337.8 = 709.8.
double FourFamilyLabView::contentHeight(double w) const {
    const double s = spacing(), t0 = nodeRatio(0), t1 = nodeRatio(1), t3 = nodeRatio(3);
    const double B = (w - s - s * t0) / (2 * t0 + t1);
    return (2 * B + s) + s + w / t3;
}

// contentHeight solved for w: both the upper part and the banner grow with w, hence the sum 2 / E
// + 1 / t3 in the divisor. h = 709.8 leads back to about 600.5.
double FourFamilyLabView::contentWidth(double h) const {
    const double s = spacing(), t0 = nodeRatio(0), t1 = nodeRatio(1), t3 = nodeRatio(3);
    const double E = 2 * t0 + t1;
    return (h - 2 * s + 2 * s * (t0 + 1) / E) / (2 / E + 1 / t3);
}

std::vector<gfx::Rect> FourFamilyLabView::placeSlots(const LabFit& fit) const {
    const double s = spacing(), t0 = nodeRatio(0), t1 = nodeRatio(1), t3 = nodeRatio(3);
    // A height-bound fit is turned into a width first, so both cases share the steps below.
    const double w = fit.heightBound ? contentWidth(fit.height) : fit.width;
    const double h3 = w / t3, B = (w - s - s * t0) / (2 * t0 + t1);
    // Slot 0 spans both stacked slots and their gap. Slot 2 repeats slot 1's size, so node 2's
    // ratio has no effect here.
    const double H0 = 2 * B + s, W0 = t0 * H0, W1 = t1 * B;
    const double x0 = fit.x, y0 = fit.y;
    return {
        {x0, y0, W0, H0},
        {x0 + W0 + s, y0, W1, B},
        {x0 + W0 + s, y0 + B + s, W1, B},
        {x0, y0 + H0 + s, w, h3},
    };
}

void FourFamilyLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FourFamilyLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "fourFamilyView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FourFamilyLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* family = dynamic_cast<FourFamilyLabView*>(&view);
        // Empty when the view is of another type; otherwise a copy of the view's current ratios
        // for the size rule.
        const std::vector<double> ratios = family ? family->ratioArray : std::vector<double>{};
        return size_rules::paperOr(labSizeInput(view, context),
                                   [&ratios](const size_rules::Input& in) { return size_rules::fourFamily(in, ratios); })
            .size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
