/*
 * Arranges four photos as two full strips around a split middle pair, either stacked or sideways,
 * and sizes the canvas to fit them. The `horizontal` flag in HamburgurSettings selects the branch
 * in setupViews, canvasSize and slotRatioForItemRatio, so a change to one arrangement has to be
 * made in all three. canvasSize and setupViews use the same strip arithmetic: on a canvas of the
 * computed size the strips fill the space inside the paddings, and on another size setupViews
 * centres or shrinks them.
 */
#include "templates/collage-a/hamburgur_lab_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "templates/collage-a/lab_template_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

namespace {
const gfx::Color kLightTint = gfx::Color::displayP3(0.886, 0.910, 0.918, 1);
const gfx::Color kDarkTint = gfx::Color::displayP3(0.765, 0.804, 0.812, 1);
bool middle(long index) { return index == 1 || index == 2; }
}  // namespace

void HamburgurLabView::initView() {
    LabSlotTemplate::initView();
    // Relies on makeSettings creating a HamburgurSettings; the base settings type has no
    // `horizontal` field.
    auto& s = mutableSettingsAs<HamburgurSettings>();
    s.paddingLeft = s.paddingTop = 0;
    s.itemSpacing = thumb() ? 2 : 4;
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.itemRatio = 2;
    s.itemRatioString = "2:1";
    s.allowItemRatio = true;
    s.maxNodeCount = 4;
    setWhiteCanvas();
    // These ratios follow the stacked rule of slotRatioForItemRatio, as `horizontal` starts out
    // false: with item ratio 2 the strips get 2 and the middle pair gets 1.
    for (long i = 0; i < 4; ++i)
        addSlot(i, middle(i) ? s.itemRatio * 0.5 : s.itemRatio, i + 1, middle(i) ? kDarkTint : kLightTint);
    if (thumb()) reloadDataAtIndex(-1);
}

bool HamburgurLabView::horizontal() const { return settings().as<HamburgurSettings>()->horizontal; }
void HamburgurLabView::setHorizontal(bool horizontal) {
    editSettings<HamburgurSettings>([horizontal](HamburgurSettings& s) { s.horizontal = horizontal; });
}

double HamburgurLabView::slotRatioForItemRatio(long index, double ratio) const {
    // Sideways, a middle photo keeps the column's width at about half its height, which doubles
    // the ratio; stacked, it keeps the height at about half the width, which halves it. The
    // spacing between the pair is left out of this.
    if (!middle(index)) return ratio;
    return horizontal() ? ratio * 2 : ratio * 0.5;
}

void HamburgurLabView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), sp = double(st.itemSpacing);
    const double r = size_rules::usableRatio(st.itemRatio);
    std::vector<gfx::Rect> frames;
    if (!horizontal()) {
        // Tries the full width first. With W 400, no padding, spacing 4 and ratio 2, a strip is
        // 400 x 200 and 608 of height is needed; at H 700 the spare 92 is split evenly and y0
        // becomes 46.
        double tw = W - 2 * pl, th = tw / r, x0 = pl;
        const double needed = 3 * th + 2 * sp + 2 * pt;
        double y0 = pt + (H - needed) / 2;
        // Too tall for the canvas, so the height leads: at H 500, th is (500 - 8) / 3 = 164, tw is
        // 328 and x0 is 36, which keeps the ratio and centres the stack.
        if (needed > H) {
            th = (H - 2 * pt - 2 * sp) / 3;
            tw = r * th;
            x0 = (W - tw) / 2;
            y0 = pt;
        }
        const double hw = (tw - sp) / 2;
        // The last strip is placed by mirroring the first one from the bottom edge, which relies
        // on y0 leaving equal space above and below. The list order is the slot order.
        frames = {{x0, y0, tw, th}, {x0, y0 + th + sp, hw, th}, {x0 + hw + sp, y0 + th + sp, hw, th}, {x0, H - y0 - th, tw, th}};
    } else {
        // The same two steps turned sideways: W 608 with spacing 4 and ratio 2 gives columns of
        // 200 x 100, and the middle photos are (100 - 4) / 2 = 48 high.
        double cw = (W - 2 * pl - 2 * sp) / 3, ch = cw / r, x0 = pl;
        const double needed = ch + 2 * pt;
        double y0 = pt + (H - needed) / 2;
        if (needed > H) {
            ch = H - 2 * pt;
            cw = r * ch;
            x0 = (W - 3 * cw - 2 * sp) / 2;
            y0 = pt;
        }
        const double hh = (ch - sp) / 2;
        frames = {{x0, y0, cw, ch}, {x0 + cw + sp, y0, cw, hh}, {x0 + cw + sp, y0 + hh + sp, cw, hh}, {W - x0 - cw, y0, cw, ch}};
    }
    frameArray.clear();
    // The photos follow with reloadDataAtIndex, as the editor and the catalogue call it.
    for (std::size_t i = 0; i < itemViewArray.size() && i < frames.size(); ++i) placeSlot(i, frames[i]);
}

size_rules::Result HamburgurLabView::canvasSize(const size_rules::Input& in, bool horizontal) {
    // A named canvas ratio wins over the strips; setupViews then fits them into whatever shape
    // results.
    if (size_rules::hasRatioString(in)) return size_rules::canvasRatio(in);
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing, m = in.minWidth, M = in.maxHeight;
    const double ir = size_rules::usableRatio(in.itemRatio);
    size_rules::Result out{m, 0, {}};
    if (!horizontal) {
        // With minWidth 400, no padding, spacing 4 and ratio 2, the height is 3 * 200 + 8 = 608.
        // Under a limit of 500 the width shrinks to 2 * 492 / 3 = 328, the strip width setupViews
        // also finds for that height.
        out.height = 2 * T + 3 * (m - 2 * L) / ir + 2 * s;
        if (out.height > M) {
            out.height = M;
            out.width = 2 * L + ir * (M - 2 * T - 2 * s) / 3;
        }
    } else {
        out.height = 2 * T + (m - 2 * L - 2 * s) / 3 / ir;
        if (out.height > M) {
            out.height = M;
            out.width = 2 * L + 3 * ir * (M - 2 * T) + 2 * s;
        }
    }
    return out;
}

gfx::Size HamburgurLabView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width), horizontal()).size();
}

void HamburgurLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<HamburgurLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "hamburgerView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<HamburgurLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        // canvasSize is static and cannot see the flag, so it is read from the view here; a view
        // of another class counts as stacked.
        auto* stack = dynamic_cast<HamburgurLabView*>(&view);
        return canvasSize(labSizeInput(view, context), stack && stack->horizontal()).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
    // Layout turns the stack sideways; picture 0 is the stacked one. The slot ratios stay.
    setLayoutHooks<HamburgurLabView>(kLabType, [](HamburgurLabView& view) {
        // Switch first, then read: the returned number describes the new arrangement.
        view.switchLayout();
        return view.horizontal() ? 1L : 0L;
    });
}

}  // namespace vl
