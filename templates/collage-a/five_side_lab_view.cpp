/*
 * Lays out two tall photos with a block of three between them, and sizes the canvas around that
 * figure. The common height of the three columns is the key quantity: setupViews finds it from the
 * view's width or, if that is too tall, from its height, and canvasSize solves the same equation
 * before the view has its size. The stored ratios seed the slots in initView and later serve as
 * fallbacks for the nodes' current ones.
 */
#include "templates/collage-a/five_side_lab_view.h"

#include <algorithm>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

namespace {
// Entry `i` of the ratios, usable as a divisor.
double entry(const std::vector<double>& ratios, std::size_t i) {
    return size_rules::usableRatio(i < ratios.size() ? ratios[i] : 1);
}
}  // namespace

std::vector<double> FiveSideLabView::defaultRatios() {
    return {double(0.5625f), 1, 1, double(16.0f / 9.0f), double(0.5625f)};
}

void FiveSideLabView::initView() {
    LabSlotTemplate::initView();
    auto& s = mutableSettingsAs<FiveSideSettings>();
    s.paddingTop = s.paddingBottom = thumb() ? 20 : 40;
    s.paddingLeft = s.paddingRight = thumb() ? 10 : 20;
    s.itemSpacing = thumb() ? 2 : 4;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowPaper = s.allowCanvasRatio = s.allowPaddingAll = s.autoCanvasRatio = true;
    s.allowItemRatio = false;
    s.itemRatio = 1;
    s.itemRatioString.clear();
    s.maxNodeCount = 5;
    // Stored ahead of the slot loop, which reads five entries from it.
    s.ratioArray = defaultRatios();
    setWhiteCanvas();
    for (std::size_t i = 0; i < 5; ++i) addSlot(long(i), s.ratioArray[i], 0, std::nullopt);
    if (thumb()) reloadDataAtIndex(-1);
}

const std::vector<double>& FiveSideLabView::ratioArray() const { return settings().as<FiveSideSettings>()->ratioArray; }

LabThumbGeometry FiveSideLabView::thumbGeometry() const {
    LabThumbGeometry g;
    g.ratioArray = ratioArray();
    return g;
}

void FiveSideLabView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double l = double(st.paddingLeft), r = double(st.paddingRight), t = double(st.paddingTop),
                 b = double(st.paddingBottom), s = double(st.itemSpacing);
    // The node's current target ratio comes first, with 0 for a missing node and the stored ratio
    // as the fallback.
    auto ratioOf = [this](std::size_t i) {
        const double target = i < nodeArray.size() && nodeArray[i] ? nodeArray[i]->targetRatio : 0;
        return size_rules::usableRatio(target, entry(ratioArray(), i));
    };
    const double r0 = ratioOf(0), r1 = ratioOf(1), r4 = ratioOf(4);
    // Solves paddings + 2 * wA + 3 * s + r1 * (hA - s) = W with hA = wA / r0, counting both tall
    // photos as wA wide. With W 375, side paddings 20, spacing 4, r0 0.5625 and r1 1, wA is 327 /
    // 3.778 = 86.6 and hA is 153.9; the middle block is then also 153.9 wide.
    double wA = (W - l - r - 3 * s + s * r1) / (r1 / r0 + 2), hA = wA / r0, x0 = l, y0 = 0;
    if (hA + t + b > H) {
        // When the height is the limit, the columns fill it between the paddings and the leftover
        // width is split in the ratio of the side paddings. Raising each padding to at least 1
        // avoids dividing zero by zero.
        hA = H - t - b;
        wA = r0 * hA;
        y0 = t;
        x0 = std::max(l, 1.0) / (std::max(l, 1.0) + std::max(r, 1.0)) * (W - (2 * wA + r1 * (hA - s) + 3 * s));
    } else {
        // The free height, paddings included, is shared in the ratio of top to bottom padding, so
        // equal paddings centre the photos.
        y0 = std::max(t, 1.0) / (std::max(t, 1.0) + std::max(b, 1.0)) * (H - hA);
    }
    // The two rows of the middle block and their gap add up to hA, so the block lines up with the
    // tall photos above and below.
    const double hs = (hA - s) / 2, ws = r1 * hs, wm = 2 * ws + s, w4 = r4 * hA;
    const gfx::Rect frames[] = {{x0, y0, wA, hA},
                                {x0 + wA + s, y0, ws, hs},
                                {x0 + wA + 2 * s + ws, y0, ws, hs},
                                {x0 + wA + s, y0 + hs + s, wm, hs},
                                {x0 + wA + wm + 2 * s, y0, w4, hA}};
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < 5; ++i) {
        placeSlot(i, frames[i]);
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

size_rules::Result FiveSideLabView::canvasSize(const size_rules::Input& in, const std::vector<double>& ratios) {
    if (size_rules::paperUsesCanvasRatio(in)) return size_rules::canvasRatio(in);
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    const double a0 = entry(ratios, 0), a1 = entry(ratios, 1);
    // e is the column height, the hA of setupViews, solved directly: the same equation multiplied
    // through by the tall photo's ratio.
    double e = (in.minWidth - L - R - 3 * s + s * a1) / (a1 + 2 * a0);
    size_rules::Result out{in.minWidth, e + T + B, {}};
    if (out.height > in.maxHeight) {
        out.height = in.maxHeight;
        e = in.maxHeight - T - B;
        // With the height capped, the width is rebuilt from its parts: two tall photos, two small
        // ones of height (e - s) / 2, three gaps and the side paddings.
        out.width = 2 * e * a0 + 3 * s + (e - s) * a1 + L + R;
    }
    if (e > 0) out.slotRatios.push_back({3, 2 * ((e - s) * a1 + s) / e});
    return out;
}

gfx::Size FiveSideLabView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width), ratioArray()).size();
}

void FiveSideLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FiveSideLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "fiveSideView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FiveSideLabView>(gfx::Rect{}, false));
    };
    // The ratios come from the view being sized, so stored ratios that differ from the defaults
    // count; the defaults serve only a view of another type.
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* five = dynamic_cast<FiveSideLabView*>(&view);
        const size_rules::Result r =
            canvasSize(labSizeInput(view, context), five ? five->ratioArray() : defaultRatios());
        applySlotRatios(view, r);
        return r.size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
