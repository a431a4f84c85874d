/*
 * Lays six photos out as two columns of equal height and derives the canvas from them. Everything
 * follows from one short photo: its width l and height s, with the tall photos at t = 2s.
 * canvasSize and setupViews share this arithmetic, so an automatic canvas leaves just the padding
 * around the group. initView has to add the slots first, as setupViews places only the item views
 * that exist.
 */
#include "templates/collage-a/vein_lab_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

namespace {
const gfx::Color kLightTint = gfx::Color::displayP3(0.886, 0.910, 0.918, 1);
const gfx::Color kDarkTint = gfx::Color::displayP3(0.765, 0.804, 0.812, 1);
const gfx::Color kPaleTint = gfx::Color::displayP3(0.961, 0.969, 0.980, 1);
}  // namespace

void VeinLabView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowItemRatio = true;
    s.itemRatio = double(4.0f / 3.0f);
    s.itemRatioString = "4:3";
    s.maxNodeCount = 6;
    setWhiteCanvas();
    // One tint per slot, in slot order: the tall slots 2 and 3 are pale, and the short ones pair
    // up as 0 with 5 and 1 with 4.
    const gfx::Color tints[] = {kLightTint, kDarkTint, kPaleTint, kPaleTint, kDarkTint, kLightTint};
    for (long i = 0; i < 6; ++i) addSlot(i, slotRatioForItemRatio(i, s.itemRatio), 0, tints[i]);
    if (thumb()) reloadDataAtIndex(-1);
}

void VeinLabView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double p = double(st.paddingLeft), q = double(st.paddingTop), r = size_rules::usableRatio(st.itemRatio);
    double l = (W - 2 * p) / 2, s = l / r, t = 2 * s, x = p, y = (H - 2 * t) / 2;
    // Too short for both columns at full width, so the height decides. With W = 390, both paddings
    // 10 and ratio 4:3, the group needs 575; at H = 400, t = 190, s = 95, l = 126.7 and x = 68.3.
    if (H < 2 * t + 2 * q) {
        t = (H - 2 * q) / 2;
        s = t / 2;
        l = r * s;
        x = (W - 2 * l) / 2;
        y = q;
    }
    // Each column adds up to 2t, and both have a seam at y + t, where slots 3 and 4 begin.
    const gfx::Rect frames[] = {{x, y, l, s},         {x, y + s, l, s},         {x + l, y, l, t},
                                {x, y + t, l, t},     {x + l, y + t, l, s},     {x + l, y + t + s, l, s}};
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < 6; ++i) {
        placeSlot(i, frames[i]);
        // An item view without a node is configured with null instead of reading past the end of
        // nodeArray.
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

size_rules::Result VeinLabView::canvasSize(const size_rules::Input& in) {
    if (size_rules::hasRatioString(in)) return size_rules::canvasRatio(in);
    const double L = in.paddingLeft, T = in.paddingTop, ir = size_rules::usableRatio(in.itemRatio);
    // Each column is four short photos high, and each photo is (W0 - 2L) / 2 wide, hence the
    // factor 2. With paddings of 10, a width of 390 gives 20 + 2 * 370 / (4/3) = 575.
    size_rules::Result out{in.minWidth, 2 * T + 2 * (in.minWidth - 2 * L) / ir, {}};
    if (out.height > in.maxHeight) {
        out.height = in.maxHeight;
        out.width = 2 * L + ir * (in.maxHeight - 2 * T) / 2;
    }
    return out;
}

gfx::Size VeinLabView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

void VeinLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<VeinLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "veinView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<VeinLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return canvasSize(labSizeInput(view, context)).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
