/*
 * Packs nine slots into four equal columns that all have to end at the same height. setupViews and
 * canvasSize derive one column width c, from the width or, if the box would be too tall, from the
 * height. The two photos of the first column set the total height, and slots 4, 7 and 8 take what
 * their neighbours leave. The set-up's size hook also passes the real shapes of 4 and 8 on to the
 * slots, so the two calculations have to stay in step.
 */
#include "templates/collage-a/bento_lab_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

// The layout does not read entries 4, 7 and 8, whose heights it works out itself; they serve as
// starting slot ratios and in the thumbnail geometry. The vector is built once, so the returned
// reference stays valid.
const std::vector<double>& BentoLabView::itemRatioArray() {
    static const std::vector<double> ratios = {double(0.625f), double(2.0f / 3.0f), double(1.25f),
                                               double(1.25f),  double(1.5f),        double(20.0f / 33.0f),
                                               double(1.5f),   double(1.5f),        double(3.0f)};
    return ratios;
}

void BentoLabView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    setWhiteCanvas();
    s.paddingLeft = s.paddingTop = thumb() ? 15 : 20;
    s.itemSpacing = thumb() ? 3 : 8;
    s.itemCorner = thumb() ? 8 : 10;
    const auto& ratios = itemRatioArray();
    for (std::size_t i = 0; i < ratios.size(); ++i) addSlot(long(i), ratios[i], 0, std::nullopt);
    s.maxNodeCount = std::int64_t(nodeArray.size());
}

LabThumbGeometry BentoLabView::thumbGeometry() const {
    LabThumbGeometry g;
    g.itemRatioArray = itemRatioArray();
    return g;
}

void BentoLabView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), s = double(st.itemSpacing);
    const auto& r = itemRatioArray();
    // At W 390, padding 20 and spacing 8, c is 81.5, h0 130.4 and h1 122.25, so 300.65 is needed.
    // Height left over is split evenly above and below.
    double c = (W - 2 * pl - 3 * s) / 4, h0 = c / r[0], h1 = c / r[1];
    const double needed = 2 * pt + h0 + h1 + s;
    double x0 = pl, y0 = pt + (H - needed) / 2;
    if (needed > H) {
        // Too tall, so the first column is solved for H instead. H 250 gives c = 202 / 3.1 =
        // 65.16, and the columns are centred in the width from x0 = 52.68.
        c = (H - 2 * pt - s) / (1 / r[0] + 1 / r[1]);
        h0 = c / r[0];
        h1 = c / r[1];
        x0 = (W - 4 * c - 3 * s) / 2;
        y0 = pt;
    }
    const double h2 = c / r[2], h3 = c / r[3], h5 = c / r[5], h6 = c / r[6];
    // h4 makes the middle stack end level with slot 6, and h7 fills the rest of the first column's
    // height: 123.61 and 55.84 for c 81.5. The frames below measure the fourth column from the
    // right edge and the band from the bottom; this meets the same grid because x0 and y0 leave
    // equal margins on both sides.
    const double h4 = h5 + h6 - h2, h7 = h0 + h1 - h5 - h6 - s;
    const gfx::Rect frames[] = {{x0, y0, c, h0},
                                {x0, y0 + h0 + s, c, h1},
                                {x0 + c + s, y0, c, h2},
                                {x0 + 2 * c + 2 * s, y0, c, h3},
                                {x0 + c + s, y0 + h2 + s, 2 * c + s, h4},
                                {W - x0 - c, y0, c, h5},
                                {W - x0 - c, y0 + h5 + s, c, h6},
                                {x0 + c + s, H - y0 - h7, c, h7},
                                {W - x0 - 2 * c - s, H - y0 - h7, 2 * c + s, h7}};
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < kSlotCount; ++i) {
        placeSlot(i, frames[i]);
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

size_rules::Result BentoLabView::canvasSize(const size_rules::Input& in) {
    if (size_rules::hasRatioString(in)) return size_rules::canvasRatio(in);
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    const auto& a = itemRatioArray();
    double c = (in.minWidth - 2 * L - 3 * s) / 4;
    size_rules::Result out{in.minWidth, 2 * T + c / a[0] + c / a[1] + s, {}};
    if (out.height > in.maxHeight) {
        out.height = in.maxHeight;
        c = (in.maxHeight - 2 * T - s) / (1 / a[0] + 1 / a[1]);
        out.width = 2 * L + 4 * c + 3 * s;
    }
    const double S = c / a[0] + c / a[1];
    // The same heights as h4 and h7 in setupViews. At c 81.5 and s 8 the ratios are 171 / 123.61 =
    // 1.38 and 171 / 55.84 = 3.06. If paddings eat up the width, c or a height is not positive and
    // no ratio is added.
    const double middle = c / a[5] + c / a[6] - c / a[2], band = S - c / a[5] - c / a[6] - s;
    if (c > 0 && middle > 0) out.slotRatios.push_back({4, (2 * c + s) / middle});
    if (c > 0 && band > 0) out.slotRatios.push_back({8, (2 * c + s) / band});
    return out;
}

gfx::Size BentoLabView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

void BentoLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<BentoLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "bentoView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<BentoLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        const size_rules::Result r = canvasSize(labSizeInput(view, context));
        // Applied here and not in canvasSizeForWidth, which measures without touching the slots.
        applySlotRatios(view, r);
        return r.size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
