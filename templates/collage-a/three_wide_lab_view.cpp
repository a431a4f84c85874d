/*
 * Stacks three strips of one ratio and sizes the canvas that holds them. initView fills the
 * settings and adds the slots; canvasSize then works out a canvas from those settings, and
 * setupViews fits the strips into whatever bounds the view was given. The two must keep the same
 * arithmetic, or an automatic canvas would no longer fit its strips. registerLabs makes the type
 * known to the catalogue and the editor, both of which reach canvasSize.
 */
#include "templates/collage-a/three_wide_lab_view.h"

#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

void ThreeWideLabView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.paddingLeft = s.paddingTop = thumb() ? 4 : 8;
    s.itemSpacing = thumb() ? 4 : 8;
    // The ratio of -1 goes with the text "Auto", which names no ratio, so canvasSize derives the
    // height from the strips.
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.itemRatio = 4;
    s.itemRatioString = "4:1";
    s.allowItemRatio = true;
    s.maxNodeCount = 3;
    setWhiteCanvas();
    for (long i = 0; i < 3; ++i) addSlot(i, s.itemRatio, i + 1, std::nullopt);
    if (thumb()) reloadDataAtIndex(-1);
}

void ThreeWideLabView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double l = double(st.paddingLeft), t = double(st.paddingTop), s = double(st.itemSpacing);
    const double q = size_rules::usableRatio(st.itemRatio);
    double h = (W - 2 * l) / q;
    const double needed = 3 * h + 2 * t + 2 * s;
    double w = W - 2 * l, x = l, y0 = t + (H - needed) / 2;
    // For W = 390 with padding and spacing 8, h is 93.5 and needed 312.5. At H = 390 the strips
    // start at 46.75; at H = 200 they shrink to 224 by 56 with x = 83.
    if (H < needed) {
        h = (H - 2 * s - 2 * t) / 3;
        w = q * h;
        x = (W - w) / 2;
        y0 = t;
    }
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < 3; ++i)
        placeSlot(i, {x, y0 + double(i) * (h + s), w, h});
}

long ThreeWideLabView::maxItemSpacing() const {
    if (frameArray.empty()) return 0;
    // A strip 374 wide gives 93.
    return long(std::trunc(frameArray.front().width() / 4));
}

size_rules::Result ThreeWideLabView::canvasSize(const size_rules::Input& in) {
    if (size_rules::hasRatioString(in)) return size_rules::canvasRatio(in);
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    const double ir = size_rules::usableRatio(in.itemRatio);
    size_rules::Result out{in.minWidth, 2 * T + 3 * (in.minWidth - 2 * L) / ir + 2 * s, {}};
    // Above the limit the height is fixed and the width solved from it. With the editor's defaults
    // and a limit of 200 it is 16 + 4 * 168 / 3 = 240, which the strips fill exactly.
    if (out.height > in.maxHeight) {
        out.height = in.maxHeight;
        out.width = 2 * L + ir * (in.maxHeight - 2 * T - 2 * s) / 3;
    }
    return out;
}

gfx::Size ThreeWideLabView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

void ThreeWideLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ThreeWideLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "wideThreeView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<ThreeWideLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return canvasSize(labSizeInput(view, context)).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
