/*
 * Lays out five photos as a two-photo row above a block of two stacked photos and a tall one, and
 * sizes the page for them. setupViews fits the figure to the view's current bounds, while
 * canvasSize solves the same equations beforehand to choose the page and the tall slot's ratio, so
 * a change to one must be carried to the other. Both keep the upper row and the lower block
 * equally wide. The settings hold the first ratios, which stand in wherever a node has no usable
 * ratio of its own.
 */
#include "templates/collage-a/five_family_lab_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

namespace {
// An index past the end counts as ratio 1, so a short or empty array still gives a layout.
double entry(const std::vector<double>& ratios, std::size_t i) {
    return size_rules::usableRatio(i < ratios.size() ? ratios[i] : 1);
}
// A padding's share of leftover space: 0 and 1 count alike.
double share(double padding) { return padding > 1 ? padding : 1; }
}  // namespace

std::vector<double> FiveFamilyLabView::defaultRatios() {
    return {0.5, double(16.0f / 9.0f), double(4.0f / 3.0f), double(4.0f / 3.0f), double(0.5625f)};
}

void FiveFamilyLabView::initView() {
    LabSlotTemplate::initView();
    auto& s = mutableSettingsAs<FiveFamilySettings>();
    s.allowPaper = s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.canvasRatio = double(0.7f);
    s.canvasRatioString = "7:10";
    s.allowItemRatio = false;
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.paddingTop = thumb() ? 25 : 50;
    s.paddingLeft = thumb() ? 15 : 30;
    s.itemSpacing = thumb() ? 3 : 6;
    s.paddingRight = s.paddingLeft;
    s.paddingBottom = s.paddingTop;
    s.maxNodeCount = 5;
    // The ratios must be stored before the loop below, which creates one slot per entry.
    s.ratioArray = defaultRatios();
    setWhiteCanvas();
    for (std::size_t i = 0; i < s.ratioArray.size(); ++i) addSlot(long(i), s.ratioArray[i], 0, std::nullopt);
    if (thumb()) reloadDataAtIndex(-1);
}

const std::vector<double>& FiveFamilyLabView::ratioArray() const { return settings().as<FiveFamilySettings>()->ratioArray; }

LabThumbGeometry FiveFamilyLabView::thumbGeometry() const {
    LabThumbGeometry g;
    g.ratioArray = ratioArray();
    return g;
}

void FiveFamilyLabView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pr = double(st.paddingRight), pt = double(st.paddingTop),
                 pb = double(st.paddingBottom), s = double(st.itemSpacing);
    // A node's current target ratio wins; a missing node passes 0, and the stored first ratio is
    // given as the fallback.
    auto ratioOf = [this](std::size_t i) {
        const double target = i < nodeArray.size() && nodeArray[i] ? nodeArray[i]->targetRatio : 0;
        return size_rules::usableRatio(target, entry(ratioArray(), i));
    };
    const double r0 = ratioOf(0), r1 = ratioOf(1), r2 = ratioOf(2);
    const double c = W - pl - pr - s;
    // Width-bound fit: both rows share the photo width c. With W 350, side paddings 30, spacing 6
    // and the default ratios, c is 284, h1 is 284 / 2.278 = 124.7, w2 is 142 and h2 is 106.5.
    double h1 = c / (r0 + r1), w2 = c / 2, h2 = w2 / r2, x0 = pl, y0 = 0;
    if (h1 + 2 * h2 + 2 * s + pt + pb > H) {
        // Too tall, so the height decides. The lower block's two photo heights add up to h1 * (r0
        // + r1) / r2, which gives the divisor here. The width left over goes to the side margins
        // in proportion to the paddings, and w2 comes out as half the upper row's photo width.
        h1 = (H - pt - pb - 2 * s) / ((r0 + r1) / r2 + 1);
        const double F = W - h1 * (r0 + r1) - s;
        x0 = F * share(pl) / (share(pl) + share(pr));
        const double xr = F * share(pr) / (share(pl) + share(pr));
        w2 = (W - x0 - xr - s) / 2;
        h2 = w2 / r2;
        y0 = pt;
    } else {
        // Here the paddings act as weights for the free height, not as fixed margins: equal ones
        // centre the figure. Counting 0 as 1 keeps the divisor above zero.
        y0 = (H - h1 - 2 * h2 - 2 * s) * share(pt) / (share(pt) + share(pb));
    }
    const double w0 = r0 * h1, w1 = r1 * h1;
    // Slot 4 spans both stacked photos and the gap between them, so its bottom edge meets that of
    // slot 3.
    const gfx::Rect frames[] = {{x0, y0, w0, h1},
                                {x0 + w0 + s, y0, w1, h1},
                                {x0, y0 + h1 + s, w2, h2},
                                {x0, y0 + h1 + s + h2 + s, w2, h2},
                                {x0 + w2 + s, y0 + h1 + s, w2, 2 * h2 + s}};
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < 5; ++i) {
        placeSlot(i, frames[i]);
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

// Here w is the width of the photos in a row without the gap. Its upper row is w / (a0 + a1) high
// and its two stacked photos together w / a2.
size_rules::Result FiveFamilyLabView::canvasSize(const size_rules::Input& in, const std::vector<double>& ratios) {
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    const double a0 = entry(ratios, 0), a1 = entry(ratios, 1), a2 = entry(ratios, 2);
    size_rules::Result out;
    double w;
    if (size_rules::paperUsesCanvasRatio(in)) {
        out = size_rules::canvasRatio(in);
        w = out.width - L - R - s;
        if (w / (a0 + a1) + w / a2 + 2 * s + T + B > out.height)
            w = (a0 + a1) * (out.height - T - B - 2 * s) / (a0 / a2 + 1 + a1 / a2);
    } else {
        w = in.minWidth - L - R - s;
        out.width = in.minWidth;
        out.height = w / (a0 + a1) + w / a2 + 2 * s + T + B;
        if (out.height > in.maxHeight) {
            out.height = in.maxHeight;
            // x is the height of the upper row once the page is capped; the page is then narrowed
            // to fit the photos, and w is recomputed so that the tall slot's ratio below matches.
            const double x = (in.maxHeight - T - B - 2 * s) / (a0 / a2 + 1 + a1 / a2);
            out.width = x * (a0 + a1) + s + L + R;
            w = out.width - L - R - s;
        }
    }
    // Two stacked photos of width w / 2 plus their gap. With w 284, ratio 4:3 and spacing 6, tall
    // is 219 and slot 4 gets 142 / 219, about 0.65. Nothing is pushed when no room is left for
    // photos.
    const double tall = w / a2 + s;
    if (w > 0 && tall > 0) out.slotRatios.push_back({4, w * 0.5 / tall});
    return out;
}

gfx::Size FiveFamilyLabView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width), ratioArray()).size();
}

void FiveFamilyLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FiveFamilyLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "fiveFamilyView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FiveFamilyLabView>(gfx::Rect{}, false));
    };
    // Unlike canvasSizeForWidth, which returns the size alone, this also applies the slot ratio to
    // the view. A view of another type is sized with the default ratios.
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* page = dynamic_cast<FiveFamilyLabView*>(&view);
        const size_rules::Result r =
            canvasSize(labSizeInput(view, context), page ? page->ratioArray() : defaultRatios());
        applySlotRatios(view, r);
        return r.size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
