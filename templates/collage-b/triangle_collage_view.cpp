/*
 * Lays out and sizes a six-slot photo canvas and registers it for creation by lab type. initView
 * creates the nodes and settings, and setupViews turns the current bounds and item ratio into slot
 * frames, so it has to run again when either changes. For export, prepareWithMinWidth turns the
 * laid-out size into pixel dimensions and a point scale. Both sizing routes, for a given width and
 * for the editor's set-up, end in canvasSize.
 */
#include "templates/collage-b/triangle_collage_view.h"

#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/ui/make.h"

namespace vl {

void TriangleCollageView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.canvasRatio = 1;
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    s.allowItemRatio = true;
    setWhiteCanvas();
    const gfx::Color dark = gfx::Color::displayP3(195 / 255.0, 205 / 255.0, 207 / 255.0, 1);
    const gfx::Color light = gfx::Color::displayP3(226 / 255.0, 232 / 255.0, 234 / 255.0, 1);
    // Even slots take the light placeholder and odd ones the dark. The third argument counts from
    // 1 while the slot index counts from 0.
    for (std::size_t i = 0; i < kSlotCount; ++i) addSlot(long(i), s.itemRatio, long(i) + 1, i % 2 ? dark : light);
    // Read only after the loop, because the count comes from the nodes addSlot has just made.
    s.maxNodeCount = std::int64_t(nodeArray.size());
}

void TriangleCollageView::setupViews() {
    LabSlotTemplate::setupViews();
    const double W = bounds().width(), t = thumb() ? 1 : 0;
    const double w = (W - 2 * t) / 3, h = w / size_rules::usableRatio(settings().itemRatio);
    // With W = 155 and t = 1, w is 51, so the bottom centres fall at 25.5, 77.5 and 129.5.
    const gfx::Point centres[kSlotCount] = {
        {W / 2, h / 2},
        {(W - t) / 2 - w / 2, 1.5 * h + t},
        {(W + t) / 2 + w / 2, 1.5 * h + t},
        {w / 2, 2.5 * h + 2 * t},
        {(w + t) + w / 2, 2.5 * h + 2 * t},
        {2 * (w + t) + w / 2, 2.5 * h + 2 * t},
    };
    frameArray.clear();
    // Stops at the shorter of the two counts, so centres is never read past its end.
    for (std::size_t i = 0; i < itemViewArray.size() && i < kSlotCount; ++i) {
        placeSlot(i, {centres[i].x - w / 2, centres[i].y - h / 2, w, h});
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

gfx::Size TriangleCollageView::prepareWithMinWidth(double minWidth) {
    LabSlotTemplate::prepareWithMinWidth(minWidth);
    LabExportState& state = preparingState();
    const double w = viewSize.width, h = viewSize.height;
    const double ratio = w > 0 && h > 0 ? w / h : 1;
    // The ratio is set on a clone, so the settings object the state held before is left unchanged.
    auto frozen = state.settings->clone();
    frozen->canvasRatio = ratio;
    state.settings = frozen;
    // The width given to the shorter side, in whole pixels.
    if (ratio > 1) {
        state.pixelSize = {std::trunc(ratio * minWidth), std::trunc(minWidth)};
        state.pointScale = h > 0 ? minWidth / h : 1;
    } else {
        // A 390 by 520 canvas at 1500.5 gives 1500 by 2000 pixels, while the scale keeps the
        // fraction: 1500.5 / 390.
        state.pixelSize = {std::trunc(minWidth), std::trunc(minWidth / ratio)};
        state.pointScale = w > 0 ? minWidth / w : 1;
    }
    state.imageInfo.reset();
    return state.pixelSize;
}

LabSlotScreenshot::Traits TriangleCollageView::screenshotTraits() const {
    LabSlotScreenshot::Traits t = LabSlotScreenshot::Traits::plain();
    t.metadata = false;
    t.clearsBackground = false;
    t.crop = LabSlotScreenshot::Crop::Always;
    t.emptyShowsCanvas = true;
    return t;
}

size_rules::Result TriangleCollageView::canvasSize(const size_rules::Input& in) { return size_rules::triangle(in); }

gfx::Size TriangleCollageView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width)).size();
}

void TriangleCollageView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<TriangleCollageView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "triangleCollageView";
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<TriangleCollageView>(gfx::Rect{}, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) { return canvasSize(labSizeInput(view, context)).size(); };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
