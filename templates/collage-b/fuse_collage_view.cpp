/*
 * Turns one list of reference rectangles into a mosaic of photo slots. initView takes the slots'
 * ratios from the list and adds a node per rectangle; setupViews scales the same rectangles to the
 * current width, so the list's order ties rectangle, slot view and node together by index. The
 * export size follows the view's proportions, and registerLabs hands the factories and the sizing
 * rule to the registries.
 */
#include "templates/collage-b/fuse_collage_view.h"

#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"
#include "platform/ui/make.h"

namespace vl {

const std::vector<gfx::Rect>& FuseCollageView::rectArray() {
    static const std::vector<gfx::Rect> rects = {
        {60, 44, 632, 350},   {722, 44, 392, 535},  {1144, 44, 396, 320}, {60, 424, 301, 370},  {390, 424, 301, 370},
        {722, 609, 392, 178}, {1144, 394, 181, 400}, {1355, 394, 185, 185}, {1355, 609, 185, 185},
        {60, 824, 186, 332},  {276, 824, 186, 332}, {492, 824, 410, 332}, {932, 824, 608, 332},
    };
    return rects;
}

void FuseCollageView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.itemCorner = 5;
    // The single-precision quotient widened to double, which prepareWithMinWidth repeats as its
    // fallback.
    s.canvasRatio = double(4.0f / 3.0f);
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    setWhiteCanvas();
    const auto& rects = rectArray();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // The slot takes its rectangle's shape: the first gets 632 / 350, about 1.81.
        addSlot(long(i), rects[i].width() / rects[i].height(), 0, std::nullopt);
        nodeArray.back()->labIndex = long(i);
    }
    s.maxNodeCount = std::int64_t(nodeArray.size());
}

void FuseCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    // Width alone sets the scale: at 800 points k is 0.5 and the first slot lands at (30, 22),
    // sized 316 × 175.
    const double k = bounds().width() / 1600;
    const auto& rects = rectArray();
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size() && i < rects.size(); ++i) {
        const gfx::Rect& r = rects[i];
        placeSlot(i, {r.x() * k, r.y() * k, r.width() * k, r.height() * k});
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

// The argument becomes the height: an 800 × 400 view has ratio 2, so 1000 gives 2000 × 1000 pixels
// and a point scale of 2.5. Without a view size the ratio falls back to 4:3, and without a height
// the scale is 1.
gfx::Size FuseCollageView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    LabExportState& state = preparingState();
    const double w = viewSize.width, h = viewSize.height;
    const double ratio = w > 0 && h > 0 ? w / h : double(4.0f / 3.0f);
    mutableSettings().canvasRatio = ratio;
    // The ratio goes into a clone that replaces the state's settings, so other holders of the old
    // object do not see it change.
    auto frozen = state.settings->clone();
    frozen->canvasRatio = ratio;
    state.settings = frozen;
    state.pixelSize = {std::trunc(ratio * minWidth), std::trunc(minWidth)};
    state.pointScale = h > 0 ? minWidth / h : 1;
    return state.pixelSize;
}

LabSlotScreenshot::Traits FuseCollageView::screenshotTraits() const {
    LabSlotScreenshot::Traits t = LabSlotScreenshot::Traits::plain();
    t.rounding = LabSlotScreenshot::Rounding::ByHeight;
    t.alphaForClearCanvas = true;
    t.streamsRounded = true;   // the rounded photos stream from their files, corners cut from the rows
    return t;
}

size_rules::Result FuseCollageView::canvasSize(const size_rules::Input& in) { return size_rules::canvasRatio(in); }

gfx::Size FuseCollageView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

void FuseCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FuseCollageView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "fuseCollageView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<FuseCollageView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) { return canvasSize(labSizeInput(view, context)).size(); };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
