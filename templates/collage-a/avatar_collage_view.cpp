/*
 * Fits a grid three units wide and four high into a canvas, and sizes the canvas to suit the grid.
 * canvasSize and setupViews solve for the same unit height u, first from the height and then, if
 * that comes out too wide, from the width, so a change to the spacing or padding terms belongs in
 * both. initView sets the ratios they read, and registerLabs hands canvasSize to the editor.
 */
#include "templates/collage-a/avatar_collage_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

void AvatarCollageView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.itemSpacing = thumb() ? 3 : 5;
    s.paddingLeft = s.itemSpacing;
    s.paddingTop = s.paddingLeft;
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    // The -1 goes with the Auto text: no ratio is named, so canvasSize measures the grid instead.
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowItemRatio = true;
    s.itemRatio = double(4.0f / 3.0f);
    s.itemRatioString = "4:3";
    setWhiteCanvas();
    for (long i = 0; i < 6; ++i) addSlot(i, s.itemRatio, 0, std::nullopt);
    if (thumb()) reloadDataAtIndex(-1);
}

void AvatarCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pt = double(st.paddingTop), sp = double(st.itemSpacing);
    const double r = size_rules::usableRatio(st.itemRatio);
    double u = (H - 3 * sp - 2 * pt) / 4, y0 = pt;
    // With W 390, H 520 and the starting live settings, u from the height is 123.75 and needs a
    // width of 516.67, so the width decides and u becomes 92.08. The grid with its paddings is
    // then 393.33 high; half of the 126.67 left over goes above it, putting y0 at 68.33.
    if (2 * pl + (2 * u + sp) * r + sp + u * r > W) {
        u = (W - 2 * pl - sp - sp * r) / (3 * r);
        y0 = pt + (H - (4 * u + 3 * sp + 2 * pt)) / 2;
    }
    const double uw = r * u, uh = u, x0 = pl;
    const gfx::Rect frames[] = {{x0, y0, 2 * uw + sp, 2 * uh + sp},
                                {x0 + 2 * uw + 2 * sp, y0, uw, uh},
                                {x0 + 2 * uw + 2 * sp, y0 + uh + sp, uw, uh},
                                {x0, y0 + 2 * uh + 2 * sp, uw, uh},
                                {x0, y0 + 3 * uh + 3 * sp, uw, uh},
                                {x0 + uw + sp, y0 + 2 * uh + 2 * sp, 2 * uw + sp, 2 * uh + sp}};
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < 6; ++i) {
        placeSlot(i, frames[i]);
        // A view without a matching node is configured with null, so nodeArray is not read past
        // its end.
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

long AvatarCollageView::maxItemCorner() const {
    // Depends on setupViews having placed slot 0. A tile of 250.56 x 189.17 gives 94.58, cut to
    // 94.
    if (frameArray.empty()) return 0;
    return long(std::trunc(std::min(frameArray[0].width(), frameArray[0].height()) * 0.5));
}

size_rules::Result AvatarCollageView::canvasSize(const size_rules::Input& in) {
    if (size_rules::hasRatioString(in)) return size_rules::canvasRatio(in);
    const double pl = in.paddingLeft, pt = in.paddingTop, sp = in.itemSpacing;
    const double r = size_rules::usableRatio(in.itemRatio), M = in.maxHeight, m = in.minWidth;
    const double u = (M - 3 * sp - 2 * pt) / 4;
    size_rules::Result out{2 * pl + (2 * u + sp) * r + r * u + sp, M, {}};
    // For m 390 and M 700 with the starting live settings, u is 168.75 and the width 696.67, so
    // the canvas becomes 390 x 393.33, with u 92.08.
    if (out.width > m) {
        out.width = m;
        out.height = 2 * pt + 4 * ((m - 2 * pl - sp - sp * r) / (3 * r)) + 3 * sp;
    }
    return out;
}

gfx::Size AvatarCollageView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

void AvatarCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<AvatarCollageView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    // A set-up covers a range of types; equal ends narrow it to this one.
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "avatarCollageView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<AvatarCollageView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return canvasSize(labSizeInput(view, context)).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
