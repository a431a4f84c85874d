/*
 * Arranges four equal photo cells as one column or a 2 x 2 grid and finds the canvas size that
 * suits them. The type setting and the item ratio drive both setupViews, which places the cells
 * inside given bounds, and canvasSizeForWidth, which repeats the arithmetic to choose the canvas,
 * so a change to one rule has to be made in both.
 */
#include "templates/collage-a/shot_four_view.h"

#include "platform/base/localization.h"

namespace vl {

void ShotFourView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    setWhiteCanvas();
    for (long i = 0; i < 4; ++i) addSlot(i, itemRatio(), 0, slotTintColor());
    s.maxNodeCount = 4;
}

std::int64_t ShotFourView::type() const { return settings().as<ShotFourSettings>()->type; }
void ShotFourView::setType(std::int64_t type) {
    editSettings<ShotFourSettings>([type](ShotFourSettings& s) { s.type = type; });
}

void ShotFourView::setupViews() {
    LabSlotTemplate::setupViews();
    const LabSettings& s = settings();
    const double W = bounds().width(), H = bounds().height();
    const double pL = double(s.paddingLeft), pT = double(s.paddingTop), sp = double(s.itemSpacing);
    // The automatic ratio of -1 cannot shape a cell, so cells are square until a positive ratio is
    // set.
    const double r = itemRatio() > 0 ? itemRatio() : 1;
    const std::int64_t t = type();
    const double cols = t == 3 ? 1 : 2, rows = t == 3 ? double(nodeArray.size()) : 2;
    double w = (W - 2 * pL - sp * (cols - 1)) / cols;
    double h = w / r, x0 = pL, y0 = pT;
    if (t == 3 || t == 4) {
        const double need = 2 * pT + h * rows + sp * (rows - 1);
        if (need > H) {
            // One column of ratio 2 with paddings of 5 on a 200 x 130 canvas would need a height
            // of 390, so the rows shrink to 30, the cells to 60 wide, and the column starts at x =
            // 70.
            h = (H - sp * (rows - 1) - 2 * pT) / rows;
            w = r * h;
            x0 = (W - w * cols - sp * (cols - 1)) / 2;
        } else {
            y0 = pT + (H - need) / 2;
        }
    }
    frameArray.clear();
    const long c = long(cols);
    for (std::size_t i = 0; i < itemViewArray.size(); ++i)
        placeSlot(i, {x0 + (w + sp) * double(long(i) % c), y0 + (h + sp) * double(long(i) / c), w, h});
}

gfx::Size ShotFourView::canvasSizeForWidth(double width, double maxHeight) const {
    const LabSettings& s = settings();
    double W = width, H = 0;
    // A colon marks a fixed ratio such as 1:1, where the cells play no part; other strings, such
    // as Auto, go on to the cell arithmetic.
    if (s.canvasRatioString.find(':') != std::string::npos) {
        const double ratio = s.canvasRatio > 0 ? s.canvasRatio : 1;
        H = W / ratio;
        if (H > maxHeight) {
            H = maxHeight;
            W = H * ratio;
        }
        return {W, H};
    }
    const double cols = type() == 3 ? 1 : 2, rows = type() == 3 ? 4 : 2;
    const double pL = double(s.paddingLeft), pT = double(s.paddingTop), sp = double(s.itemSpacing);
    const double r = itemRatio() > 0 ? itemRatio() : 1;
    H = 2 * pT + ((W - 2 * pL - sp * (cols - 1)) / cols / r) * rows + sp * (rows - 1);
    if (H > maxHeight) {
        H = maxHeight;
        // Capped at 800 with ratio 0.75 and no gaps, four rows are 200 high each, so the canvas
        // narrows to 150.
        W = 2 * pL + r * ((H - 2 * pT - sp * (rows - 1)) / rows) * cols + sp * (cols - 1);
    }
    return {W, H};
}

}  // namespace vl
