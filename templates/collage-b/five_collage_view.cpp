/*
 * Lays out five photos as two bands measured in fourteenths of one length, for the catalogue
 * thumbnail and the editor alike. initView fixes the settings and adds the slots with their crop
 * ratios; setupViews then turns bounds, paddings and spacing into frames and gives each slot view
 * its node. The canvas size comes from a separate size rule, which canvasSizeForWidth and the
 * registered setup both reach through canvasSize.
 */
#include "templates/collage-b/five_collage_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

const std::vector<double>& FiveCollageView::slotRatios() {
    static const std::vector<double> ratios = {double(4.0f / 3.0f), double(4.0f / 3.0f), 1, double(1.0f / 3.0f),
                                               double(5.0f / 6.0f)};
    return ratios;
}

void FiveCollageView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.itemSpacing = thumb() ? 4 : 8;
    // Gives 4 x 5 = 20 for a thumbnail and 8 x 6 = 48 for the editor.
    s.paddingLeft = s.itemSpacing * (thumb() ? 5 : 6);
    s.paddingTop = s.paddingLeft;
    s.allowPaper = false;
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowItemRatio = false;
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    setWhiteCanvas();
    const gfx::Color tint = gfx::Color::displayP3(226 / 255.0, 232 / 255.0, 234 / 255.0, 1);
    const auto& ratios = slotRatios();
    for (std::size_t i = 0; i < ratios.size(); ++i) addSlot(long(i), ratios[i], 0, tint);
    s.maxNodeCount = std::int64_t(nodeArray.size());
}

void FiveCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), s = double(st.itemSpacing);
    double L = W - 2 * pl - s;
    // For a 390-wide editor canvas L = 390 - 96 - 8 = 286 and m is about 594.3. At a height of 700
    // the block is centred from y0 = 100.9; at 500 it does not fit, so L is worked back from the
    // height as 231 and the block, L + s = 239 wide, is centred from x0 = 75.5.
    const double m = 2 * pt + 2 * (6.0 / 7.0) * L + s;
    double x0 = pl, y0 = pt + (H - m) * 0.5;
    if (H < m) {
        L = (H - s - 2 * pt) * 0.5 * 7 / 6;
        x0 = (W - (L + s)) * 0.5;
        y0 = pt;
    }
    const double u = L / 14;
    // The order must match the slot indices. Slot 2 spans both stacked photos and the spacing
    // between them, hence 12u + s.
    const gfx::Rect frames[kSlotCount] = {{x0, y0, 8 * u, 6 * u},
                                          {x0, y0 + 6 * u + s, 8 * u, 6 * u},
                                          {x0 + 8 * u + s, y0, 6 * u, 12 * u + s},
                                          {x0, y0 + 12 * u + 2 * s, 4 * u, 12 * u},
                                          {x0 + 4 * u + s, y0 + 12 * u + 2 * s, 10 * u, 12 * u}};
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < kSlotCount; ++i) {
        placeSlot(i, frames[i]);
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

size_rules::Result FiveCollageView::canvasSize(const size_rules::Input& in) { return size_rules::fiveCollage(in); }

gfx::Size FiveCollageView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

void FiveCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FiveCollageView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "fiveCollageView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FiveCollageView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        const size_rules::Result r = canvasSize(labSizeInput(view, context));
        // The size rule also yields slot ratios; they are applied to the view here, so sizing the
        // canvas updates the crop as well.
        applySlotRatios(view, r);
        return r.size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
