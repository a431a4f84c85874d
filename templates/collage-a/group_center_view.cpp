/*
 * Lays out a fixed collage of thirteen square slots and computes the canvas size that goes with
 * it. initView sets the spacing and adds the slots, setupViews turns the current bounds and
 * settings into one rect per slot, and registerLabs hands creation and sizing to the two
 * registries. Slots and rects are matched by index alone, so the order in which setupViews pushes
 * its rects decides where each slot lands.
 */
#include "templates/collage-a/group_center_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

void GroupCenterView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.paddingLeft = s.paddingTop = thumb() ? 10 : 20;
    s.itemSpacing = thumb() ? 3 : 6;
    s.canvasRatio = 1;
    s.canvasRatioString = "1:1";
    s.allowCanvasRatio = true;
    // setupViews never reads itemRatio: the tiles are square by construction, which is why the
    // choice is switched off.
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    s.allowItemRatio = false;
    setWhiteCanvas();
    for (std::size_t i = 0; i < kSlotCount; ++i) addSlot(long(i), 1, 0, std::nullopt);
    if (thumb()) reloadDataAtIndex(-1);
}

void GroupCenterView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double l = double(st.paddingLeft), t = double(st.paddingTop), s = double(st.itemSpacing);
    // Four columns and three gaps fill the width between the paddings. With W 400, padding 20 and
    // spacing 6, c is (400 - 40 - 18) / 4 = 85.5 and big is 171 + 6 = 177, two tiles plus the gap
    // between them.
    const double c = (W - 2 * l - 3 * s) / 4, big = 2 * c + s;
    std::vector<gfx::Rect> frames;
    for (int i = 0; i < 4; ++i) frames.push_back({l + i * (c + s), t, c, c});
    frames.push_back({l, t + c + s, c, c});
    frames.push_back({l + c + s, t + c + s, big, big});
    frames.push_back({W - l - c, t + c + s, c, c});
    frames.push_back({l, t + 2 * (c + s), c, c});
    frames.push_back({W - l - c, t + 2 * (c + s), c, c});
    for (int i = 0; i < 4; ++i) frames.push_back({l + i * (c + s), H - t - c, c, c});
    frameArray.clear();
    // Stops at the shorter list, so a view holding fewer slots than rects is still laid out.
    for (std::size_t i = 0; i < itemViewArray.size() && i < frames.size(); ++i) {
        placeSlot(i, frames[i]);
        itemViewArray[i]->setItemCorner(0);   // the tiles stay square
    }
}

size_rules::Result GroupCenterView::canvasSize(const size_rules::Input& in) {
    const double L = in.paddingLeft, T = in.paddingTop, s = in.itemSpacing;
    const double c = (in.minWidth - 2 * L - 2 * s) / 4;
    size_rules::Result out{in.minWidth, 2 * T + 4 * c + 3 * s, {}};
    // Width leads until the height passes the limit; then the height is fixed and the width is
    // derived from it.
    if (out.height > in.maxHeight) {
        out.height = in.maxHeight;
        out.width = 2 * L + (in.maxHeight - 2 * T - 4 * s) + 3 * s;
    }
    return out;
}

gfx::Size GroupCenterView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

void GroupCenterView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<GroupCenterView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "groupCenterView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<GroupCenterView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return canvasSize(labSizeInput(view, context)).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
