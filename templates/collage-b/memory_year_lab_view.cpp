/*
 * Places twelve photos as a scatter around a centre photo, with every size derived from one column
 * width, so the whole picture scales with the canvas. The fit supplies the origin and width, and
 * placeSlots turns them into rectangles. The content height comes from running the same placement
 * at the origin, so measuring and placing can't drift apart. Both exports need a prepared state
 * and share one drawing style.
 */
#include "templates/collage-b/memory_year_lab_view.h"

#include <algorithm>

#include "canvas/lab_registry.h"
#include "canvas/slot_layer_export.h"
#include "editor/lab_setup.h"
#include "editor/lab_size_rules.h"
#include "platform/ui/make.h"

namespace vl {

// Built on the first call and shared afterwards. The ratios, maxNodeCount and the arrays in
// placeSlots all have twelve entries and must change together.
const RatioArrayCreation& MemoryYearLabView::creation() const {
    static const RatioArrayCreation c = [] {
        RatioArrayCreation r;
        r.ratios = {1.0f,        3.0f / 4.0f, 9.0f / 16.0f, 16.0f / 9.0f, 4.0f / 3.0f,  9.0f / 16.0f,
                    16.0f / 9.0f, 3.0f / 4.0f, 4.0f / 3.0f,  9.0f / 16.0f, 9.0f / 16.0f, 1.0f};
        r.canvasRatio = 1;
        r.canvasLabel = RatioArrayCreation::Label::Ratio;
        r.canvasRatioString = "1:1";
        r.autoCanvasRatio = false;
        r.allowItemRatio = false;
        r.itemRatio = -1;
        r.itemLabel = RatioArrayCreation::Label::Auto;
        r.paddingTop = 50;
        r.paddingLeft = 30;
        r.spacing = 6;
        r.corner = 0;
        r.thumbPaddingTop = 25;
        r.thumbPaddingLeft = 15;
        r.thumbSpacing = 3;
        r.thumbCorner = 0;
        r.maxNodeCount = 12;
        return r;
    }();
    return c;
}

// The scatter has no fit: it starts at the left and top paddings at the full content width.
LabFit MemoryYearLabView::fitFor(gfx::Size canvas) const {
    const LabSettings& st = settings();
    LabFit fit;
    fit.x = double(st.paddingLeft);
    fit.y = double(st.paddingTop);
    fit.width = canvas.width - double(st.paddingLeft) - double(st.paddingRight);
    fit.height = contentHeight(fit.width);
    return fit;
}

double MemoryYearLabView::contentHeight(double w) const {
    // placeSlots doesn't read the fit's height, so zero can be passed while the height is still
    // being worked out. The result is the lowest bottom edge among the slots.
    const std::vector<gfx::Rect> rects = placeSlots(LabFit{0, 0, w, 0, false});
    double bottom = 0;
    for (const gfx::Rect& r : rects) bottom = std::max(bottom, r.y() + r.height());
    return bottom;
}

double MemoryYearLabView::contentWidth(double) const { return 0; }   // never height-bound

// Slots are filled out of numerical order because some are placed from others: 1 needs 2, 4 needs
// 5, 6 needs 7, and 9, 10 and 11 build upwards from 8.
std::vector<gfx::Rect> MemoryYearLabView::placeSlots(const LabFit& fit) const {
    const double s = spacing();
    double t[12];
    for (std::size_t i = 0; i < 12; ++i) t[i] = nodeRatio(i);
    const double k09 = double(0.9f), k056 = double(0.56f), k044 = double(0.44f);
    // Three columns and four gaps fill the width: one gap on each side of the centre photo and one
    // inside each side column. A width of 330 with spacing 6 gives c = 102.
    const double c = (fit.width - 4 * s) / 3, h0 = c / t[0];
    std::vector<gfx::Rect> r(12);
    // The centre photo, the tall one over it and its neighbour on the left.
    const double h2 = k09 * h0, w2 = t[2] * h2;
    const double x0 = fit.x + c + 2 * s, y0 = fit.y + h2 + s;
    r[0] = {x0, y0, c, h0};
    r[2] = {x0 + c / 2 - w2 / 2, fit.y, w2, h2};
    const double w1 = w2, h1 = w1 / t[1];
    r[1] = {r[2].x() - s - w1, y0 - s - h1, w1, h1};
    // The left column: slot 3 over the pair 4 and 5, together as high as the centre photo.
    const double w4 = c * t[4] / (t[4] + t[5]), h45 = w4 / t[4], w5 = t[5] * h45, h3 = h0 - s - h45;
    // Slots 4 and 5 split c in proportion to their ratios, which gives them equal heights. With c
    // = 102 and spacing 6 they are 71.74 and 30.26 wide and 53.8 high, leaving 42.2 for slot 3.
    const double w3 = t[3] * h3;
    r[3] = {x0 - s - w3, y0, w3, h3};
    r[5] = {x0 - s - w5, y0 + h0 - h45, w5, h45};
    r[4] = {r[5].x() - s - w4, r[5].y(), w4, h45};
    // Under the centre photo.
    const double w7 = 0.55 * c, h7 = w7 / t[7];
    r[7] = {x0 + c - w7, y0 + h0 + s, w7, h7};
    const double h6 = h7 / 2, w6 = t[6] * h6;
    r[6] = {r[7].x() - s - w6, y0 + h0 + s, w6, h6};
    // The right column.
    const double xr = x0 + c + s;
    const double w8 = 0.8 * c, h8 = w8 / t[8];
    // Slot 8 is centred vertically on the middle of the gap under the centre photo.
    r[8] = {xr, y0 + h0 + s / 2 - h8 / 2, w8, h8};
    const double w9 = k056 * c, h9 = w9 / t[9];
    r[9] = {xr, r[8].y() - s / 2 - h9, w9, h9};
    const double w10 = k044 * c, h10 = w10 / t[10];
    // Slots 9 and 10 share a bottom edge. Their shares, 0.56 and 0.44, add up to one column, so
    // with the gap between them they end at the right edge of the fit.
    r[10] = {xr + w9 + s, r[9].y() + h9 - h10, w10, h10};
    const double w11 = k056 * c, h11 = w11 / t[11];
    r[11] = {r[2].x() + w2 + s, r[9].y() - s - h11, w11, h11};
    return r;
}

namespace {
// Paper: photos rounded at the canvas's corner, the background kept and the metadata left alone.
constexpr SlotLayerStyle kScatterStyle{false, true, false, false};
}  // namespace

// Returns null when no export state has been prepared.
gfx::ImagePtr MemoryYearLabView::labScreenshotWithMinWidth(double minWidth) {
    LabExportStatePtr state = exportState();
    return state ? slotLayerPicture(*state, minWidth, kScatterStyle) : nullptr;
}

std::vector<std::uint8_t> MemoryYearLabView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    LabExportStatePtr state = exportState();
    if (!state) {
        // The error pointer is optional; an empty result is what tells the caller that it failed.
        if (error) *error = "no export was prepared";
        return {};
    }
    return slotLayerJPEG(*state, minWidth, kScatterStyle, quality, error);
}

void MemoryYearLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<MemoryYearLabView>(gfx::Rect{}, thumb));
    });
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "memoryYearView";
    // The editor's view is never a thumbnail, unlike the registry's factory above, which passes
    // the flag through.
    setup.create = [](LabSetupContext&) {
        return std::static_pointer_cast<LabBaseView>(ui::make<MemoryYearLabView>(gfx::Rect{}, false));
    };
    // Always framed by its canvas ratio: there is no Auto canvas.
    setup.size = [](LabBaseView& view, LabSetupContext& context) { return size_rules::canvasRatio(labSizeInput(view, context)).size(); };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
