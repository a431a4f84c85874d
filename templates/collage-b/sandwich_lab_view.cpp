/*
 * Lays out and sizes a five-photo collage, one wide slot above a two-by-two grid. Registration
 * supplies factories for thumbnails and for the editor, and initView then sets the defaults and
 * creates the slots whose frames setupViews computes. Sizing runs the same band arithmetic the
 * other way, from a width to a canvas, so the two formulas must change together or the block no
 * longer fills its canvas.
 */
#include "templates/collage-b/sandwich_lab_view.h"

#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

void SandwichLabView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.paddingLeft = s.paddingTop = 0;
    s.itemSpacing = thumb() ? 2 : 4;
    s.allowPaper = false;
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowItemRatio = true;
    // Divided as float and then widened, so it is not exactly equal to the double 4.0 / 3.0.
    s.itemRatio = double(4.0f / 3.0f);
    s.itemRatioString = "4:3";
    setWhiteCanvas();
    const gfx::Color tint = gfx::Color::displayP3(226 / 255.0, 232 / 255.0, 234 / 255.0, 1);
    // Reads itemRatio, so it must be set first: at 4:3 slot 0 gets about 2.677 and the others
    // 1.333.
    for (std::size_t i = 0; i < kSlotCount; ++i)
        addSlot(long(i), slotRatioForItemRatio(long(i), s.itemRatio), long(i) + 1, tint);
    s.maxNodeCount = 5;
    if (thumb()) reloadDataAtIndex(-1);
}

void SandwichLabView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), s = double(st.itemSpacing);
    const double R = size_rules::usableRatio(st.itemRatio);
    double o = (W - 2 * pl - s) * 0.5, r = o / R;
    const double t = 2 * pt + 3 * r + 2 * s;
    double x0 = pl, y0 = pt + (H - t) * 0.5;
    // Too tall, so height decides: with W 304, H 308, no padding and spacing 4, r drops from 112.5
    // to 100, o becomes 133.3 and x0 16.7.
    if (H < t) {
        r = (H - 2 * pt - 2 * s) / 3;
        o = R * r;
        x0 = (W - 2 * o - s) * 0.5;
        y0 = pt;
    }
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < kSlotCount; ++i) {
        if (i == 0) {
            placeSlot(i, {x0, y0, 2 * o + s, r});
        } else {
            // Odd slots go left and even ones right; slot 4 gets column 1, band 2.
            const double column = i % 2 == 0 ? 1 : 0;
            const double band = std::floor(double(i - 1) / 2) + 1;
            placeSlot(i, {x0 + (o + s) * column, y0 + (r + s) * band, o, r});
        }
    }
}

size_rules::Result SandwichLabView::canvasSize(const size_rules::Input& in) {
    // A ratio string bypasses the height cap below.
    if (size_rules::hasRatioString(in)) return size_rules::canvasRatio(in);
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    const double ir = size_rules::usableRatio(in.itemRatio);
    const double c = (in.minWidth - 2 * L - s) / 2;
    size_rules::Result out{in.minWidth, 2 * T + 3 * c / ir + 2 * s, {}};
    if (out.height > in.maxHeight) {
        out.height = in.maxHeight;
        // Solves the height formula for the width, so setupViews fits three bands exactly:
        // maxHeight 308 with spacing 4 gives 270.7.
        out.width = 2 * L + 2 * ir * (in.maxHeight - 2 * T - 2 * s) / 3 + s;
    }
    return out;
}

gfx::Size SandwichLabView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

void SandwichLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<SandwichLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "sandwichView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<SandwichLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) { return canvasSize(labSizeInput(view, context)).size(); };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
