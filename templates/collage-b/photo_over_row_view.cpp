/*
 * Arranges one large photo above a row of rowCount_ photos that share one height, and fits this
 * block into the canvas inside its padding. The whole layout follows from the photos' ratios:
 * setupViews turns them into one height-per-width factor, fits the block and places the slots from
 * it. For a JPEG the frozen frames are first snapped to whole pixels on a copy of the export
 * state, and the results are then copied back. registerTwin makes such a view available to both
 * the lab registry and the editor.
 */
#include "templates/collage-b/photo_over_row_view.h"

#include <algorithm>
#include <cmath>

#include "canvas/lab_fit_rule.h"
#include "canvas/lab_registry.h"
#include "editor/lab_setup.h"
#include "platform/base/localization.h"

namespace vl {

namespace {

// The slot tints of the twins: the top slot lightest, the row alternating.
gfx::Color twinTint(std::size_t index) {
    if (index == 0) return gfx::Color::displayP3(245 / 255.0, 247 / 255.0, 250 / 255.0, 1);
    if (index % 2 == 1) return gfx::Color::displayP3(195 / 255.0, 205 / 255.0, 207 / 255.0, 1);
    return gfx::Color::displayP3(226 / 255.0, 232 / 255.0, 234 / 255.0, 1);
}

}  // namespace

void PhotoOverRowView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = 0;
    s.allowPaper = true;
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    // Not a usable ratio: it goes with autoCanvasRatio and the "Auto" label, as no fixed ratio is
    // set.
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.allowItemRatio = true;
    s.itemRatio = 1;
    s.itemRatioString = "1:1";
    setWhiteCanvas();
    // The bound is inclusive: slot 0 is the large photo and slots 1 to rowCount_ form the row.
    for (std::size_t i = 0; i <= rowCount_; ++i)
        addSlot(long(i), i == 0 ? firstSlotRatio() : s.itemRatio, 0, twinTint(i));
    s.maxNodeCount = std::int64_t(nodeArray.size());
}

// Width over height for a slot: the node's target ratio, or its source photo's when the target is
// 0 or less. A missing node counts as a square. The layout divides by these values, so they go
// through usableRatio first.
double PhotoOverRowView::slotRatio(std::size_t index) const {
    if (index >= nodeArray.size() || !nodeArray[index]) return 1;
    const LabNode& node = *nodeArray[index];
    return size_rules::usableRatio(node.targetRatio > 0 ? node.targetRatio : node.srcRatio());
}

void PhotoOverRowView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& st = settings();
    const double r0 = slotRatio(0);
    double E = 0;
    for (std::size_t j = 1; j <= rowCount_; ++j) E += slotRatio(j);
    E = size_rules::usableRatio(E);
    const double k = 1 / r0 + 1 / E;   // block height per point of width
    // Photos of one height F have widths of ratio x F, so the row acts as a single photo of ratio
    // E. With r0 = 1.5 and three squares, E = 3 and k = 2/3 + 1/3 = 1: a block 300 wide is 300
    // high, with T = 200 and F = 100.
    const LabFit fit = fitContent(bounds().size,
                                  {double(st.paddingLeft), double(st.paddingRight), double(st.paddingTop), double(st.paddingBottom)},
                                  [k](double w) { return w * k; }, [k](double h) { return h / k; });
    const double w = fit.width, T = w / r0, F = w / E;
    frameArray.clear();
    // Runs along the row. Each photo starts exactly where the one before it ended, so neighbours
    // share an edge.
    double x = fit.x;
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) {
        if (i == 0) {
            placeSlot(i, {fit.x, fit.y, w, T});
        } else {
            const double width = slotRatio(i) * F;
            placeSlot(i, {x, fit.y + T, width, F});
            x += width;
        }
        itemViewArray[i]->configWithNode(i < nodeArray.size() ? nodeArray[i] : nullptr, allowLoadImage);
    }
}

// Static, with the row count passed in, so the editor's size callback can use the same rule as
// canvasSizeForWidth.
size_rules::Result PhotoOverRowView::canvasSize(const size_rules::Input& in, std::size_t rowCount) {
    return size_rules::paperOr(in, [rowCount](const size_rules::Input& i) { return size_rules::bigPhotoOverRow(i, rowCount); });
}

gfx::Size PhotoOverRowView::canvasSizeForWidth(double width, double maxHeight) const {
    return canvasSize(labSizeInput(*this, width, maxHeight, width), rowCount_).size();
}

// Moves each frame's edges to whole pixels and returns them in points. Frames that share an edge
// round it to the same pixel, so no half-covered line appears between them. At scale 2, x from
// 10.2 to 20.4 becomes pixels 20 to 41.
std::vector<gfx::Rect> PhotoOverRowView::pixelAlignedFrames(const std::vector<gfx::Rect>& frames, double scale,
                                                            double bitmapHeight) {
    std::vector<gfx::Rect> aligned;
    aligned.reserve(frames.size());
    // Without a positive, finite scale the division below has no meaning, so the frames come back
    // unchanged.
    if (!(scale > 0) || !std::isfinite(scale)) return frames;
    // Each edge sits a hair inside its whole pixel, so that the renderer's pixel box (floor and ceil
    // of the scaled edges) still ends on it after the rounding of the division and the product.
    constexpr double kInset = 1e-4;
    for (const gfx::Rect& f : frames) {
        // The renderer flips y (bottom-left origin), so the vertical edges are snapped in its rows.
        double x0 = std::round(f.minX() * scale), x1 = std::round(f.maxX() * scale);
        double b0 = std::round(bitmapHeight - f.maxY() * scale), b1 = std::round(bitmapHeight - f.minY() * scale);
        // A frame that rounds to no width or height is not inset, as that would turn its size
        // negative.
        if (x1 > x0) x0 += kInset, x1 -= kInset;
        if (b1 > b0) b0 += kInset, b1 -= kInset;
        aligned.push_back(gfx::Rect(x0 / scale, (bitmapHeight - b1) / scale, (x1 - x0) / scale, (b1 - b0) / scale));
    }
    return aligned;
}

std::vector<std::uint8_t> PhotoOverRowView::labJPEGWithMinWidth(double minWidth, double quality, std::string* error) {
    LabExportStatePtr state = exportState();
    if (!state) {
        if (error) *error = "no export was prepared";
        return {};
    }
    gfx::Size size = state->pixelSize;
    // Falls back to a size from the shorter side when the state holds none. The scale below does
    // likewise: the frozen one first, then pixels over points of the shorter side, and 1 for an
    // empty view.
    if (size.isEmpty()) size = shorterSideExportSize(state->viewSize, minWidth);
    const double vw = state->viewSize.width, vh = state->viewSize.height;
    const double shorterPoints = vw > vh ? vh : vw;
    const double k = state->pointScale > 0 ? state->pointScale
                   : shorterPoints > 0 ? std::min(size.width, size.height) / shorterPoints : 1;
    // A copy, so that the frozen frames stay as they were for the picture renders.
    LabExportState aligned = *state;
    aligned.frameArray = pixelAlignedFrames(state->frameArray, k, size.height);
    const LabSlotScreenshot::Traits traits = screenshotTraits();
    std::vector<std::uint8_t> bytes = LabSlotScreenshot::renderJPEG(aligned, minWidth, traits, quality, error);
    // The render wrote its results into the copy, while callers read the prepared state, so they
    // are carried back here.
    state->missingPhotoCount = aligned.missingPhotoCount;
    if (traits.metadata) state->imageInfo = std::move(aligned.imageInfo);
    if (traits.clearsBackground) state->bgGradientImg.reset();
    return bytes;
}

// The registry entry makes the view for thumbnails as well, whereas the editor's set-up asks for
// the full view. Both hold their own copy of `make`. The rowCount given here sizes the editor's
// canvas, so it must equal the row count of the views that `make` builds.
void PhotoOverRowView::registerTwin(LabType labType, const char* instanceKey, std::size_t rowCount,
                                    std::function<std::shared_ptr<PhotoOverRowView>(bool thumb)> make) {
    LabRegistry::shared().registerLab(labType, [make](LabType, bool thumb) { return std::static_pointer_cast<LabBaseView>(make(thumb)); });
    LabSetup setup;
    // First and last are equal because the set-up covers this one type.
    setup.firstType = setup.lastType = labType;
    setup.instanceKey = instanceKey;
    setup.create = [make](LabSetupContext&) { return std::static_pointer_cast<LabBaseView>(make(false)); };
    setup.size = [rowCount](LabBaseView& view, LabSetupContext& context) {
        return canvasSize(labSizeInput(view, context), rowCount).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
