/*
 * Places one large photo square and five small ones on a canvas, and supplies the factories and
 * the size rule an editor needs for that canvas. initView writes the settings and adds the slots;
 * setupViews later reads those settings with the current bounds, so a changed padding or spacing
 * shows at the next layout. canvasSize holds the sizing rule shared by canvasSizeForWidth and the
 * setup that registerLabs registers.
 */
#include "templates/collage-b/six_avatar_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_fit_rule.h"
#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/ui/make.h"

namespace vl {

void SixAvatarView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.itemSpacing = 3;
    // The spacing has to be set first, because the paddings are copied from it.
    s.paddingLeft = thumb() ? 0 : s.itemSpacing;
    s.paddingTop = s.paddingRight = s.paddingLeft;
    s.paddingBottom = s.paddingTop;
    s.itemCorner = 0;
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.allowPaper = true;
    s.canvasRatio = 1;
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    s.allowItemRatio = false;
    setWhiteCanvas();
    for (std::size_t i = 0; i < kSlotCount; ++i) addSlot(long(i), 1, 0, std::nullopt);
    if (thumb()) reloadDataAtIndex(-1);
}

void SixAvatarView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pl = double(st.paddingLeft), pr = double(st.paddingRight), pt = double(st.paddingTop),
                 pb = double(st.paddingBottom), s = double(st.itemSpacing);
    double o = (W - 2 * s - 2 * pl) / 3;
    double x0 = pl, y0 = 0;
    // On 390 × 306 with paddings 10, 30, 3, 3 the width gives o = 121.33 and the grid would need
    // 376 points, so the height sets o = 98.
    if (H < 3 * o + 2 * s + pt + pb) {
        o = (H - pt - pb - 2 * s) / 3;
        y0 = pt;
        // The 390 − 300 = 90 points left over are split 10 : 30, which puts the grid at x = 22.5.
        x0 = paddingWeight(pl) / (paddingWeight(pl) + paddingWeight(pr)) * (W - (3 * o + 2 * s));
    } else {
        y0 = paddingWeight(pt) / (paddingWeight(pt) + paddingWeight(pb)) * (H - (3 * o + 2 * s));
    }
    // For o = 126 and s = 3 the large square is 255 wide, and c2, the offset of the third column
    // and row, is 258.
    const double big = 2 * o + s, c2 = 2 * o + 2 * s;
    const gfx::Rect frames[kSlotCount] = {{x0, y0, big, big},           {x0 + c2, y0, o, o},
                                          {x0 + c2, y0 + o + s, o, o},  {x0, y0 + c2, o, o},
                                          {x0 + o + s, y0 + c2, o, o},  {x0 + c2, y0 + c2, o, o}};
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < kSlotCount; ++i) {
        placeSlot(i, frames[i]);
        // A view without a node is configured with null, not skipped.
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

long SixAvatarView::maxItemCorner() const {
    if (itemViewArray.empty()) return 0;
    const gfx::Rect f = itemViewArray.front()->frame();
    // A large photo of 255 points gives 127.
    return long(std::trunc(std::max(0.0, std::min(f.width(), f.height()) / 2)));
}

size_rules::Result SixAvatarView::canvasSize(const size_rules::Input& in) {
    return size_rules::paperOr(in, [](const size_rules::Input& i) { return size_rules::squareOverGrid(i); });
}

gfx::Size SixAvatarView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

void SixAvatarView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<SixAvatarView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "sixAvatarView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<SixAvatarView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) { return canvasSize(labSizeInput(view, context)).size(); };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
