/*
 * Lays out and registers a collage of five slots whose content height follows from its width and
 * the reverse. The two conversions are inverses of each other, and placeSlots starts from
 * whichever side the fit marks as binding, so a change to the geometry has to reach all of them.
 * Registration supplies the factories and the editor's canvas size rule.
 */
#include "templates/collage-b/five_mix_lab_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/ui/make.h"

namespace vl {

namespace {

constexpr double k07 = double(0.7f);
constexpr double k03 = double(0.3f);
constexpr double k3of7 = double(3.0f / 7.0f);

}  // namespace

const RatioArrayCreation& FiveMixLabView::creation() const {
    // Built on the first call and then shared by every instance, so nothing here may depend on a
    // particular view.
    static const RatioArrayCreation c = [] {
        RatioArrayCreation r;
        r.ratios = {1.0f, 4.0f / 3.0f, 0.7f, 9.0f / 16.0f, 2.5f};
        r.canvasRatio = double(10.0f / 7.0f);
        r.canvasLabel = RatioArrayCreation::Label::None;
        r.autoCanvasRatio = true;
        r.allowItemRatio = false;
        r.itemRatio = -1;
        r.itemLabel = RatioArrayCreation::Label::Auto;
        r.paddingTop = r.paddingLeft = 25;
        r.spacing = 8;
        r.corner = 0;
        r.thumbPaddingTop = r.thumbPaddingLeft = 10;
        r.thumbSpacing = 3;
        r.thumbCorner = 0;
        r.maxNodeCount = 1;
        r.plainRenderer = true;
        r.showsCorner = false;
        r.bindInThumbnail = false;
        return r;
    }();
    return c;
}

// Slots 0, 1 and 4 alone set the height. With the default ratios, s = 8 and w = 1008: A = 700, h =
// 346, and the height is 280 + 346 + 259.5 + 16 = 901.5.
double FiveMixLabView::contentHeight(double w) const {
    const double s = spacing();
    const double A = k07 * (w - s), h = (A - s) / 2;
    return A / arrayRatio(4) + h / arrayRatio(0) + h / arrayRatio(1) + 2 * s;
}

// contentHeight solved for A: H − 2s = A / r4 + q × (A − s) / 2, so the s / 2 term changes sides.
// H = 901.5 gives back 892.5 / 1.275 = 700.
double FiveMixLabView::blockWidthForHeight(double H) const {
    const double s = spacing();
    const double q = 1 / arrayRatio(0) + 1 / arrayRatio(1);
    return ((H - 2 * s) + (s / 2) * q) / (q / 2 + 1 / arrayRatio(4));
}

double FiveMixLabView::contentWidth(double H) const { return blockWidthForHeight(H) / k07 + spacing(); }

std::vector<gfx::Rect> FiveMixLabView::placeSlots(const LabFit& fit) const {
    const double s = spacing();
    double A = 0, B = 0;
    if (fit.heightBound) {
        A = blockWidthForHeight(fit.height);
        // 0.3 / 0.7 of the block: the same split as the other branch, without going through the
        // width.
        B = A * k3of7;
    } else {
        A = k07 * (fit.width - s);
        B = k03 * (fit.width - s);
    }
    const double r0 = arrayRatio(0), r1 = arrayRatio(1), r2 = arrayRatio(2), r3 = arrayRatio(3), r4 = arrayRatio(4);
    const double h = (A - s) / 2, x0 = fit.x, y0 = fit.y;
    // The content's bottom edge. Slots 2 and 3 are placed upwards from it, so their own ratios
    // move their tops and not their lower edges.
    const double yB = y0 + h / r0 + s + h / r1 + s + A / r4;
    return {
        {x0, y0, h, h / r0},
        {x0, y0 + h / r0 + s, h, h / r1},
        {x0 + h + s, yB - A / r4 - s - h / r2, h, h / r2},
        {x0 + A + s, yB - B / r3, B, B / r3},
        {x0, yB - A / r4, A, A / r4},
    };
}

void FiveMixLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FiveMixLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "fiveMixView";
    setup.create = [](LabSetupContext&) { return std::static_pointer_cast<LabBaseView>(ui::make<FiveMixLabView>(gfx::Rect{}, false)); };
    // A square around the content in the editor (paper or ratio canvases take the canvas ratio).
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return size_rules::paperOr(labSizeInput(view, context), [](const size_rules::Input& in) {
                   return size_rules::squareOverMixedFive(in);
               }).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
