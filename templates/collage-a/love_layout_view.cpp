/*
 * Arranges eighteen photo slots as a heart on a lab canvas and works out a page size to go with
 * it. initView writes the settings and adds the slots; setupViews turns the current bounds,
 * paddings and spacing into one unit and derives the slot frames from that unit. canvasSize needs
 * no view, only the size input, and both canvasSizeForWidth and the editor's size callback end in
 * it. registerLabs enters the type in two shared registries, one for making the view and one for
 * the editor's setup.
 */
#include "templates/collage-a/love_layout_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

namespace {
// The middle photo is 1 unit wide and a wing photo of 0.8 units stands on each side of it: 1 + 2 *
// 0.8 = 2.6.
constexpr double kWidthUnits = double(2.6f);
// The middle photo gives 1 / 0.75, slot 3 gives 0.4 / 0.75 and twice the small wide photo's height
// gives 0.36: 1.3333 + 0.5333 + 0.36 = 2.2267. It has to change together with the sizes in
// setupViews.
constexpr double kHeightUnits = 2.2266667342185973;   // the page's height in units, less paddings and spacing
constexpr double k04 = double(0.4f), k032 = double(0.32f), k023 = double(0.23f), k08 = double(0.8f);
const double kSixteenNine = double(16.0f / 9.0f), kFourThree = double(4.0f / 3.0f);
}  // namespace

double LoveLayoutView::slotRatio(std::size_t index) {
    switch (index) {
    case 0:
    case 3: return 0.75;
    case 1:
    case 2: return kSixteenNine;
    // Slots 8 and 9 are laid out 4:3, like 6 and 7, and cropped so.
    case 6:
    case 7:
    case 8:
    case 9: return kFourThree;
    // The squares: slots 4, 5 and 10 to 17.
    default: return 1;
    }
}

void LoveLayoutView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.paddingLeft = s.paddingTop = thumb() ? 10 : 20;
    s.itemSpacing = thumb() ? 3 : 6;
    s.allowCanvasRatio = s.autoCanvasRatio = s.allowPaper = true;
    s.canvasRatio = double(0.7f);
    s.canvasRatioString = "7:10";
    s.itemRatio = -1;
    s.allowItemRatio = false;
    s.itemRatioString = base::localized("Auto");
    setWhiteCanvas();
    // Slots are added in index order because setupViews pairs itemViewArray[i] with row i of its
    // table.
    for (std::size_t i = 0; i < kSlotCount; ++i) addSlot(long(i), slotRatio(i), 0, std::nullopt);
    if (thumb()) reloadDataAtIndex(-1);
}

void LoveLayoutView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pr = double(st.paddingRight), pt = double(st.paddingTop),
                 s = double(st.itemSpacing);
    // First try: the unit that fills the width. With W = 300, side paddings of 20 and spacing 6 it
    // is (300 - 40 - 12) / 2.6 = 95.4.
    double u = (W - pl - pr - 2 * s) / kWidthUnits;
    auto sizes = [](double unit, double& A, double& h1, double& B, double& c1, double& c2) {
        A = unit / 0.75;
        h1 = k04 * unit;
        B = h1 * 4 / 3;
        c1 = k032 * unit;
        c2 = c1 * 9 * 0.0625;
    };
    double A, h1, B, c1, c2;
    sizes(u, A, h1, B, c1, c2);
    const double R = A + B + 2 * c2 + s + 3 * pt;
    double Y0;
    // Too tall for the page, so the unit is solved from the height instead and all sizes are
    // computed again. The heart then ends exactly one top padding above the page's bottom edge.
    if (R > H) {
        u = (H - 3 * pt - s) / kHeightUnits;
        sizes(u, A, h1, B, c1, c2);
        Y0 = 2 * pt + 2 * c2;
    } else {
        // Half of the spare height goes above the heart. With u = 95.4, padding 20, spacing 6 and
        // H = 428.6, R is 278.4 and the middle photo starts at 2 * (20 + 37.5) + 34.3 = 149.4.
        Y0 = 2 * (pt + (H - R) * 0.25) + 2 * c2;
    }
    // Derived only now, after the unit is settled; computed earlier they would keep the width's
    // unit on a short page.
    const double g = k023 * u, e8 = k08 * u, e6 = e8 * 0.75, e4 = e8 * 0.5, e3 = e4 * 0.75, m = e8 * 0.6, k = m * 0.5;
    const double M = W / 2, top = Y0 - c2 / 2;
    struct Slot { double w, h, cx, cy; };
    // Each row is width, height and centre. Left and right partners differ only in the sign of
    // their distance from M, so a change to one row needs the same change in the next.
    const Slot slots[kSlotCount] = {
        {u, A, M, Y0 + A / 2},
        {c1, c2, M - u / 2 + c1 / 2, Y0 - s - c2 / 2},
        {c1, c2, M + u / 2 - c1 / 2, Y0 - s - c2 / 2},
        {h1, B, M, Y0 + A + s + B / 2},
        {g, g, M - h1 / 2 - s - g / 2, Y0 + A + s + g / 2},
        {g, g, M + h1 / 2 + s + g / 2, Y0 + A + s + g / 2},
        {e8, e6, M - u / 2 - s - e8 / 2, top - s + e6 / 2},
        {e8, e6, M + u / 2 + s + e8 / 2, top - s + e6 / 2},
        {e4, e3, M - u / 2 - s - e4 / 2, top - 2 * s - e3 / 2},
        {e4, e3, M + u / 2 + s + e4 / 2, top - 2 * s - e3 / 2},
        {k, k, M - u / 2 - 2 * s - e4 - k / 2, top - 2 * s - k / 2},
        {k, k, M + u / 2 + 2 * s + e4 + k / 2, top - 2 * s - k / 2},
        {m, m, M - u / 2 - s - m / 2, top + e6 + m / 2},
        {m, m, M + u / 2 + s + m / 2, top + e6 + m / 2},
        {k, k, M - u / 2 - 2 * s - m - k / 2, top + e6 + k / 2},
        {k, k, M + u / 2 + 2 * s + m + k / 2, top + e6 + k / 2},
        {k, k, M - u / 2 - s - k / 2, top + e6 + m + s + k / 2},
        {k, k, M + u / 2 + s + k / 2, top + e6 + m + s + k / 2},
    };
    frameArray.clear();
    // The second bound keeps the index inside the table should there be more item views than rows.
    for (std::size_t i = 0; i < itemViewArray.size() && i < kSlotCount; ++i) {
        const Slot& sl = slots[i];
        placeSlot(i, {sl.cx - sl.w / 2, sl.cy - sl.h / 2, sl.w, sl.h});
    }
}

size_rules::Result LoveLayoutView::canvasSize(const size_rules::Input& in) {
    if (size_rules::paperUsesCanvasRatio(in)) return size_rules::canvasRatio(in);
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    const double u = (in.minWidth - 2 * s - 2 * L) / kWidthUnits;
    // The factors of u add up to 1.333 + 0.533 + 0.09 + 0.3 = 2.257. For minWidth 300, paddings 20
    // and spacing 6, u is 95.4 and the height 40 + 12 + 215.3 = 267.3.
    size_rules::Result out{in.minWidth,
                           2 * T + 2 * s + u / 0.75 + k04 * u / 0.75 + 0.5 * (k032 * u * 9 * 0.0625) + 0.75 * (k08 * u * 0.5),
                           {}};
    if (out.height > in.maxHeight) {
        out.height = in.maxHeight;
        out.width = 2 * L + 2 * s + kWidthUnits * (in.maxHeight - 2 * T - 2 * s) / 2.446666717529297;
    }
    return out;
}

gfx::Size LoveLayoutView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

void LoveLayoutView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<LoveLayoutView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "loveLayoutView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<LoveLayoutView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return canvasSize(labSizeInput(view, context)).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
