/*
 * Lays six photos out in two rows whose unit length comes from either the width or the height of
 * the view. initView fills the settings and adds the slots, and setupViews turns the current
 * bounds into frames and hands each slot its node. The static functions size the canvas and
 * register the view with the lab and editor registries.
 */
#include "templates/collage-b/six_layout_lab_view.h"

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

void SixLayoutLabView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.paddingLeft = thumb() ? 10 : 20;
    s.paddingTop = thumb() ? 20 : 40;
    // Right and bottom can stay 0 because setupViews counts the left and top paddings twice, once
    // for each side.
    s.paddingRight = s.paddingBottom = 0;
    s.itemSpacing = thumb() ? 4 : 8;
    s.itemCorner = thumb() ? 5 : 10;
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.allowPaper = false;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    s.allowItemRatio = false;
    setWhiteCanvas();
    const gfx::Color tint = gfx::Color::displayP3(195 / 255.0, 205 / 255.0, 207 / 255.0, 1);
    // Slots 1 and 3 are the double-width ones, so their ratio is 2 against 1 for the others;
    // frames in setupViews keeps the same order.
    for (std::size_t i = 0; i < kSlotCount; ++i)
        addSlot(long(i), i == 1 || i == 3 ? 2 * s.itemRatio : s.itemRatio, 0, tint);
    // Counted after the loop, once the slots have been added.
    s.maxNodeCount = std::int64_t(nodeArray.size());
}

void SixLayoutLabView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), s = double(st.itemSpacing);
    // A row is 4l + 2s wide. With W 376, padding 20 and spacing 8, l is (376 - 40 - 16) / 4 = 80.
    double l = (W - 2 * pl - 2 * s) * 0.25;
    double x0 = pl, y0 = (H - (2 * l + s)) * 0.5;
    // With l 80, spacing 8 and top padding 40 the rows need 248. At H 208 they do not fit, so l
    // drops to (208 - 80 - 8) / 2 = 60 and x0 becomes (376 - 240 - 16) / 2 = 60.
    if (H < 2 * l + s + 2 * pt) {
        l = (H - 2 * pt - s) * 0.5;
        y0 = pt;
        x0 = (W - 4 * l - 2 * s) * 0.5;
    }
    const double y1 = y0 + l + s;
    const gfx::Rect frames[kSlotCount] = {{x0, y0, l, l},
                                          {x0 + l + s, y0, 2 * l, l},
                                          {x0 + 3 * l + 2 * s, y0, l, l},
                                          {x0, y1, 2 * l, l},
                                          {x0 + 2 * l + s, y1, l, l},
                                          {x0 + 3 * l + 2 * s, y1, l, l}};
    // Emptied on each pass so that frames of an earlier size do not stay behind.
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < kSlotCount; ++i) {
        placeSlot(i, frames[i]);
        // A slot without a node is still configured, with null, so it does not keep an earlier
        // photo's node.
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

size_rules::Result SixLayoutLabView::canvasSize(const size_rules::Input& in) {
    return size_rules::ratioStringOr(in, [](const size_rules::Input& i) { return size_rules::sixLayout(i); });
}

gfx::Size SixLayoutLabView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

void SixLayoutLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<SixLayoutLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "sixLayoutView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<SixLayoutLabView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) { return canvasSize(labSizeInput(view, context)).size(); };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
