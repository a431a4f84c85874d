/*
 * Lays nine equal slots in three staggered columns and exports them from frozen state. Content
 * size and slot frames come from the same equations, three slots and two gaps across, kRows slots
 * and two gaps down, so a canvas sized by one is filled by the other. An export takes two steps:
 * prepareWithMinWidth stores frames, pixel size and scale, then a render method works from what
 * exportState returns. One factory and one set-up record serve both types.
 */
#include "templates/collage-b/menu_collage_view.h"

#include <cmath>

#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "editor/lab_size_rules.h"
#include "platform/ui/make.h"

namespace vl {

namespace {

// The three-column grid's rows: three, plus the half-slot shift.
constexpr double kRows = 3.5;

std::shared_ptr<LabBaseView> makeMenu(LabType type, bool thumb) {
    return std::static_pointer_cast<LabBaseView>(ui::make<MenuCollageView>(gfx::Rect{}, type, thumb));
}

}  // namespace

// Built once on first use and shared by both types, so nothing here may depend on labType.
const RatioArrayCreation& MenuCollageView::creation() const {
    static const RatioArrayCreation c = [] {
        RatioArrayCreation r;
        r.ratios = std::vector<float>(9, 1.0f);
        r.canvasRatio = -1;
        r.canvasLabel = RatioArrayCreation::Label::Auto;
        r.autoCanvasRatio = true;
        r.allowItemRatio = true;
        r.itemRatio = 1;
        r.itemLabel = RatioArrayCreation::Label::Ratio;
        r.itemRatioString = "1:1";
        r.paddingTop = r.paddingLeft = 30;
        r.spacing = 10;
        r.corner = 0;
        r.thumbPaddingTop = r.thumbPaddingLeft = 10;
        r.thumbSpacing = 3;
        r.thumbCorner = 0;
        r.maxNodeCount = 9;
        r.demoPhotos = true;      // demo-1 ... demo-9 in a thumbnail
        r.viewTint = true;        // the slot view's own tint
        return r;
    }();
    return c;
}

void MenuCollageView::initView() {
    RatioArrayLabView::initView();
    // Every slot takes the item ratio: no ratio list is kept.
    ratioArray.clear();
}

double MenuCollageView::itemRatioValue() const { return size_rules::usableRatio(settings().itemRatio); }

// A slot is as wide as a third of what the two gaps leave. At w 330, spacing 10 and ratio 1 that
// is 103.33, and the height is 3.5 * 103.33 + 20 = 381.67.
double MenuCollageView::contentHeight(double w) const {
    const double s = spacing(), v = (w - 2 * s) / 3 / itemRatioValue();
    return kRows * v + 2 * s;
}

// The inverse of contentHeight, so the two must change together.
double MenuCollageView::contentWidth(double h) const {
    const double s = spacing(), v = (h - 2 * s) / kRows;
    return 3 * (itemRatioValue() * v) + 2 * s;
}

std::vector<gfx::Rect> MenuCollageView::placeSlots(const LabFit& fit) const {
    const double s = spacing(), r = itemRatioValue();
    double u = 0, v = 0;
    if (fit.heightBound) {
        v = (fit.height - 2 * s) / kRows;
        u = r * v;
    } else {
        u = (fit.width - 2 * s) / 3;
        v = u / r;
    }
    // One start moves down by v / 2, so the columns together span kRows slots. With y 30, v 100
    // and spacing 10, the higher column starts at 30 and the lower one ends at 80 + 320 = 400.
    const double outerTop = labType == kDownType ? fit.y : fit.y + v / 2;
    const double middleTop = labType == kDownType ? fit.y + v / 2 : fit.y;
    std::vector<gfx::Rect> rects;
    rects.reserve(9);
    // Slots run down each column: 0 to 2 left, 3 to 5 middle, 6 to 8 right. The index pairs a
    // frame with its view, so another order would move the photos.
    for (int column = 0; column < 3; ++column) {
        const double x = fit.x + column * (u + s), top = column == 1 ? middleTop : outerTop;
        for (int row = 0; row < 3; ++row) rects.push_back({x, top + row * (v + s), u, v});
    }
    return rects;
}

double MenuCollageView::slotRatioForItemRatio(long, double) const { return 0; }

void MenuCollageView::setupViews() {
    // The frames only: the nodes are bound by reloadDataAtIndex, which the editor calls after
    // every set-up and a thumbnail once it is made.
    LabSlotTemplate::setupViews();
    frameArray.clear();
    const std::vector<gfx::Rect> rects = slotRects(bounds().size);
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) placeSlot(i, i < rects.size() ? rects[i] : gfx::Rect{});
}

// A 600 by 400 view at 1080.5 gives 1620 by 1080 pixels, while the scale stays the untruncated
// 1080.5 / 400 = 2.70125. An empty or non-finite view gives a square and scale 0, and a minWidth
// that is not positive and finite counts as 0.
gfx::Size MenuCollageView::exportSize(gfx::Size viewSize, double minWidth, double* pointScale) {
    if (pointScale) *pointScale = 0;
    const double m = std::isfinite(minWidth) && minWidth > 0 ? minWidth : 0;
    const double vw = viewSize.width, vh = viewSize.height;
    if (!(vw > 0 && vh > 0) || !std::isfinite(vw) || !std::isfinite(vh)) return {std::trunc(m), std::trunc(m)};
    const double r = vw / vh;
    if (r > 1) {
        if (pointScale) *pointScale = m / vh;
        return {std::trunc(r * m), std::trunc(m)};
    }
    if (pointScale) *pointScale = m / vw;
    return {std::trunc(m), std::trunc(m / r)};
}

gfx::Size MenuCollageView::prepareWithMinWidth(double minWidth) {
    LabBaseView::prepareWithMinWidth(minWidth);
    if (viewSize.width > 0 && viewSize.height > 0) mutableSettings().canvasRatio = viewSize.width / viewSize.height;
    double scale = 0;
    const gfx::Size size = exportSize(viewSize, minWidth, &scale);
    // Everything the render reads is frozen here: frames, size, scale and (with the base) nodes
    // and settings, corner included.
    LabExportState& state = preparingState();
    state.frameArray = frameArray;
    state.pixelSize = size;
    state.pointScale = scale;
    return size;
}

// Missing settings count as no corner, so rounding is switched off for them too.
LabSlotScreenshot::Traits MenuCollageView::exportTraits(const LabExportState& state) {
    LabSlotScreenshot::Traits t = LabSlotScreenshot::Traits::paper();
    if (!(state.settings && state.settings->itemCorner > 1)) t.rounding = LabSlotScreenshot::Rounding::None;
    t.streamsRounded = true;
    return t;
}

gfx::ImagePtr MenuCollageView::labScreenshotWithMinWidth(double minWidth) {
    LabExportStatePtr state = exportState();
    if (!state) return nullptr;
    return LabSlotScreenshot::render(*state, minWidth, exportTraits(*state));
}

std::vector<std::uint8_t> MenuCollageView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    LabExportStatePtr state = exportState();
    if (!state) {
        if (error) *error = "no export was prepared";
        return {};
    }
    return LabSlotScreenshot::renderJPEG(*state, minWidth, exportTraits(*state), quality, error);
}

void MenuCollageView::registerLabs() {
    LabRegistry::shared().registerLabs(kUpType, kDownType, makeMenu);
    LabSetup setup;
    setup.firstType = kUpType;
    setup.lastType = kDownType;
    setup.instanceKey = "menuCollageView";
    setup.keyedByType = true;   // 42 and 43 each keep their own instance
    setup.create = [](LabSetupContext& context) { return makeMenu(context.labType, false); };
    // The rule takes the same kRows as placeSlots; a different value would leave an Auto canvas
    // with slack around the slots.
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return size_rules::paperOr(labSizeInput(view, context),
                                   [](const size_rules::Input& in) { return size_rules::threeColumnGrid(in, kRows); })
            .size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
