/*
 * Lays out six photos on a grid of three units, where every pair holds a single slot and a double
 * one, either as rows or as columns. The horizontal flag in the settings selects the arrangement,
 * and setupViews, canvasSize and slotRatioForItemRatio each branch on it, so a change to one has
 * to be matched in the others. canvasSize finds the canvas from the width, height limit, paddings
 * and ratio; setupViews then divides the resulting bounds into slot frames. Changing the flag
 * alone does not re-target the photos: switchLayout does that before it sets the flag.
 */
#include "templates/collage-a/staggered_lab_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "templates/collage-a/lab_template_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

namespace {
// The light tint marks single slots and the dark one double slots. Only initView uses them; the
// views made by reloadData get no tint from here.
const gfx::Color kLightTint = gfx::Color::displayP3(0.886, 0.910, 0.918, 1);
const gfx::Color kDarkTint = gfx::Color::displayP3(0.765, 0.804, 0.812, 1);
}  // namespace

void StaggeredLabView::initView() {
    LabSlotTemplate::initView();
    // The typed access relies on makeSettings returning StaggeredSettings, as do horizontal() and
    // setHorizontal().
    auto& s = mutableSettingsAs<StaggeredSettings>();
    s.paddingLeft = s.paddingTop = 0;
    s.allowCanvasRatio = false;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    s.allowItemRatio = true;
    s.allowPaddingAll = true;
    // Adding is off and the node limit equals the slot count, because the frames are defined for
    // six slots only.
    s.allowAdd = false;
    s.maxNodeCount = std::int64_t(kSlotCount);
    setWhiteCanvas();
    // Double slots start at twice the ratio, which fits the rows arrangement that the settings
    // begin with.
    for (std::size_t i = 0; i < kSlotCount; ++i)
        addSlot(long(i), wide(i) ? s.itemRatio * 2 : s.itemRatio, long(i) + 1, wide(i) ? kDarkTint : kLightTint);
}

bool StaggeredLabView::horizontal() const { return settings().as<StaggeredSettings>()->horizontal; }
void StaggeredLabView::setHorizontal(bool horizontal) {
    editSettings<StaggeredSettings>([horizontal](StaggeredSettings& s) { s.horizontal = horizontal; });
}

double StaggeredLabView::slotRatioForItemRatio(long index, double ratio) const {
    if (!wide(std::size_t(index))) return ratio;
    return horizontal() ? ratio * 0.5 : ratio * 2;
}

void StaggeredLabView::switchLayout() {
    // The new ratios are worked out by hand because slotRatioForItemRatio still answers for the
    // old arrangement until the flag is set. With a ratio of 1, going from rows to columns takes
    // slots 1, 2 and 5 from 2 to 0.5.
    const bool next = !horizontal();
    const double r = itemRatio();
    for (std::size_t i = 0; i < nodeArray.size(); ++i)
        nodeArray[i]->reloadWithTargetRatio(wide(i) ? (next ? r * 0.5 : r * 2) : r);
    setHorizontal(next);
}

void StaggeredLabView::reloadData() {
    LabSlotTemplate::reloadData();
    if (thumb() || !allowLoadImage) return;
    // Only the slot views are replaced: the loop below counts nodeArray after the removal, so it
    // depends on the nodes staying in place.
    removeSlots();
    for (std::size_t i = 0; i < nodeArray.size(); ++i) addSlotView(std::nullopt);
}

void StaggeredLabView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pr = double(st.paddingRight), pt = double(st.paddingTop),
                 pb = double(st.paddingBottom), sp = double(st.itemSpacing);
    const double r = size_rules::usableRatio(st.itemRatio);
    const bool columns = horizontal();
    // w and l are the width and height of a single slot. One gap is taken off before dividing by
    // 3, since a pair spans three units but has one gap: 320 points with a spacing of 20 and no
    // padding give units of 100.
    double w, l;
    if (!columns) {
        w = (W - pl - pr - sp) / 3;
        l = w / r;
    } else {
        l = (H - pt - pb - sp) / 3;
        w = r * l;
    }
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < kSlotCount; ++i) {
        const double pair = double(i / 2);
        // bit1 is set for slots 2 and 3, the pair whose first slot is the double one, so the
        // second slot must start after two units. With units of 100 and a spacing of 20, slot 1
        // starts at 120 and slot 3 at 220; both rows end at 320.
        const bool second = i % 2 == 1, bit1 = (i & 2) != 0;
        gfx::Rect frame;
        if (!columns) {
            const double x = second ? pl + sp + (bit1 ? 2 * w : w) : pl;
            frame = {x, pt + (l + sp) * pair, wide(i) ? 2 * w : w, l};
        } else {
            const double y = second ? pt + sp + (bit1 ? 2 * l : l) : pt;
            frame = {pl + (w + sp) * pair, y, w, wide(i) ? 2 * l : l};
        }
        placeSlot(i, frame);
        // Binding happens on each layout pass, which is how views made anew by reloadData get
        // their nodes; a view beyond the last node is given null.
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

size_rules::Result StaggeredLabView::canvasSize(const size_rules::Input& in, bool horizontal, std::size_t slotCount) {
    const double L = in.paddingLeft, R = in.paddingRight, T = in.paddingTop, B = in.paddingBottom, s = in.itemSpacing;
    // The ratio passes through usableRatio here as in setupViews, so both work with the same unit
    // shape.
    const double m = in.minWidth, M = in.maxHeight, ir = size_rules::usableRatio(in.itemRatio);
    const double cw = (m - L - R - s) / 3, ch = cw / ir;
    // Number of pairs, rounded up so that an odd slot still gets a row or column: 5 slots count as
    // 3.
    const double C = double(std::ceil(float(slotCount) * 0.5f));
    size_rules::Result out;
    if (horizontal) {
        out.height = 3 * ch + T + B + s;
        if (out.height > M) {
            out.height = M;
            // Too tall for the limit, so the unit is derived again from the height. With M = 260,
            // a spacing of 20, a ratio of 1 and no padding, three units of 80 plus two gaps make a
            // width of 280.
            out.width = C * ir * (M - T - B - s) / 3 + L + R + 2 * s;
        } else {
            out.width = C * cw + L + R;
        }
        out.width = std::min(out.width, m);
    } else {
        out.width = m;
        // Three rows of 100 with two gaps of 20 need 340; a lower height limit caps the canvas
        // while the width stays as requested.
        out.height = std::min(C * ch + T + B + 2 * s, M);
    }
    return out;
}

gfx::Size StaggeredLabView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width), horizontal(), nodeArray.size()).size();
}

void StaggeredLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<StaggeredLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "staggeredView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<StaggeredLabView>(gfx::Rect{}, false));
    };
    // A view of another type fails the cast and is measured as rows.
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        auto* staggered = dynamic_cast<StaggeredLabView*>(&view);
        return canvasSize(labSizeInput(view, context), staggered && staggered->horizontal(), view.nodeArray.size()).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
    // Layout turns rows into columns (the editor re-targets the wide slots); picture 0 is rows.
    setLayoutHooks<StaggeredLabView>(kLabType, [](StaggeredLabView& view) {
        view.setHorizontal(!view.horizontal());
        return view.horizontal() ? 1L : 0L;
    });
}

}  // namespace vl
