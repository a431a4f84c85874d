/*
 * Places two larger photos above a grid of three columns and two rows, with one item ratio r
 * shaping all eight. contentHeight goes from width to height, and cellHeightForHeight solves the
 * same equation backwards for contentWidth and for a height-bound placeSlots. These formulas have
 * to change together, or the slots stop matching the canvas. Because r alone fixes the shape, the
 * size rule returns a size and no slot ratios.
 */
#include "templates/collage-b/eight_horn_lab_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "editor/lab_size_rules.h"
#include "platform/ui/make.h"

namespace vl {

const RatioArrayCreation& EightHornLabView::creation() const {
    static const RatioArrayCreation c = [] {
        RatioArrayCreation r;
        // The slots are made at the item ratio's shapes; initView gives the nodes their exact values.
        r.ratios = {1.0f / 1.5f, 1.0f / 1.5f, 1, 1, 1, 1, 1, 1};
        r.canvasRatio = double(0.7f);
        r.canvasLabel = RatioArrayCreation::Label::Ratio;
        r.canvasRatioString = "7:10";
        r.autoCanvasRatio = true;
        r.allowItemRatio = true;
        r.itemRatio = 1;
        r.itemLabel = RatioArrayCreation::Label::Ratio;
        r.itemRatioString = "1:1";
        r.paddingTop = r.paddingLeft = 40;
        r.spacing = 4;
        r.corner = 0;
        r.thumbPaddingTop = r.thumbPaddingLeft = 20;
        r.thumbSpacing = 2;
        r.thumbCorner = 0;
        r.maxNodeCount = 8;
        return r;
    }();
    return c;
}

void EightHornLabView::initView() {
    RatioArrayLabView::initView();
    // The shape follows the item ratio alone: no ratio list is kept.
    ratioArray.clear();
    const double r = settings().itemRatio;
    // Runs after the base has made the nodes, and replaces the ratios they were created with by
    // ones derived from the current item ratio. Empty entries are skipped.
    for (std::size_t i = 0; i < nodeArray.size(); ++i)
        if (nodeArray[i]) nodeArray[i]->reloadWithTargetRatio(slotRatioForItemRatio(long(i), r));
    if (thumb()) reloadDataAtIndex(-1);
}

// Zero, negative and NaN ratios all fail the test and give 0. A ratio of 1.5 gives 1 for nodes 0
// and 1 and 1.5 for the grid.
double EightHornLabView::slotRatioForItemRatio(long index, double ratio) const {
    if (!(ratio > 0)) return 0;
    return index < 2 ? ratio / 1.5 : ratio;
}

double EightHornLabView::itemRatioValue() const { return size_rules::usableRatio(settings().itemRatio); }

double EightHornLabView::contentHeight(double w) const {
    const double s = spacing(), r = itemRatioValue();
    const double c = (w - 2 * s) / 3, ch = c / r;
    // Two widths T and their gap equal three cells and two gaps: 2 * (1.5c + s/2) + s = 3c + 2s.
    // With w = 308, s = 4 and r = 1, c is 100, T is 152 and Th is 228, so the height is 436.
    const double T = 1.5 * c + s / 2, Th = T / (r / 1.5);
    return Th + 2 * ch + 2 * s;
}

double EightHornLabView::cellHeightForHeight(double h) const {
    const double s = spacing(), r = itemRatioValue();
    // Solves contentHeight for ch after putting c = r * ch into T. The constant part of Th moves
    // to the numerator: h = 436, s = 4, r = 1 gives (436 - 8 - 3) / 4.25 = 100.
    return (h - 2 * s - (s / 2) / (r / 1.5)) / (r * 1.5 / (r / 1.5) + 2);
}

double EightHornLabView::contentWidth(double h) const {
    const double s = spacing(), r = itemRatioValue();
    return 3 * (r * cellHeightForHeight(h)) + 2 * s;
}

std::vector<gfx::Rect> EightHornLabView::placeSlots(const LabFit& fit) const {
    const double s = spacing(), r = itemRatioValue();
    double c = 0, ch = 0;
    if (fit.heightBound) {
        ch = cellHeightForHeight(fit.height);
        c = r * ch;
    } else {
        c = (fit.width - 2 * s) / 3;
        ch = c / r;
    }
    const double T = 1.5 * c + s / 2, Th = T / (r / 1.5);
    const double x0 = fit.x, y0 = fit.y;
    std::vector<gfx::Rect> rects = {{x0, y0, T, Th}, {x0 + T + s, y0, T, Th}};
    // Node k + 2 goes to column k % 3 and row k / 3, so k = 4 is the middle cell of the lower row.
    for (int k = 0; k < 6; ++k)
        rects.push_back({x0 + (k % 3) * (c + s), y0 + Th + s + (k / 3) * (ch + s), c, ch});
    return rects;
}

void EightHornLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<EightHornLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "eightHornView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<EightHornLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return size_rules::paperOr(labSizeInput(view, context), [](const size_rules::Input& in) { return size_rules::eightHorn(in); })
            .size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
