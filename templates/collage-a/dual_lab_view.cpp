/*
 * Places the two shots of a dual-camera picture and works out the canvas size that fits them.
 * initView sets the ratios to automatic and adds two slots; setupViews then derives both frames
 * from the settings and the current bounds. canvasSizeForWidth runs the same arithmetic the other
 * way round, from a width to a height, so the two must be changed together.
 */
#include "templates/collage-a/dual_lab_view.h"

#include <cmath>

#include "platform/base/localization.h"

namespace vl {

void DualLabView::initView() {
    LabSlotTemplate::initView();
    LabSettings& s = mutableSettings();
    s.allowCanvasRatio = s.autoCanvasRatio = true;
    s.canvasRatio = -1;
    s.canvasRatioString = base::localized("Auto");
    s.itemRatio = -1;
    s.itemRatioString = base::localized("Auto");
    setWhiteCanvas();
    for (long i = 0; i < 2; ++i) addSlot(i, itemRatio(), 0, slotTintColor());
    s.maxNodeCount = 2;
}

std::int64_t DualLabView::type() const { return settings().as<DualLabSettings>()->type; }
void DualLabView::setType(std::int64_t type) {
    editSettings<DualLabSettings>([type](DualLabSettings& s) { s.type = type; });
}
double DualLabView::secondRatio() const { return settings().as<DualLabSettings>()->secondRatio; }
void DualLabView::setSecondRatio(double ratio) {
    editSettings<DualLabSettings>([ratio](DualLabSettings& s) { s.secondRatio = ratio; });
}

void DualLabView::setupViews() {
    LabSlotTemplate::setupViews();
    const auto& s = *settings().as<DualLabSettings>();
    const double W = bounds().width(), H = bounds().height();
    const double pL = double(s.paddingLeft), pT = double(s.paddingTop), sp = double(s.itemSpacing);
    const double r = itemRatio() > 0 ? itemRatio() : 1;
    const bool inset = s.type == 1;
    double w = inset ? W - 2 * pL : (W - 2 * pL - sp) / 2;
    double h = w / r, x0 = pL, y0 = 0;
    // Width decides first, and height takes over if the shots do not fit. With 400 x 300, paddings
    // 20, spacing 10 and ratio 0.5, w = 175 gives h = 350, which is too tall; h becomes 260, w 130
    // and x0 65.
    if (2 * pT + h > H) {
        h = H - 2 * pT;
        w = r * h;
        x0 = inset ? (W - w) / 2 : (W - 2 * w - sp) / 2;
        y0 = pT;
    } else {
        y0 = pT + (H - 2 * pT - h) / 2;
    }
    frameArray.clear();
    for (std::size_t i = 0; i < itemViewArray.size(); ++i) {
        gfx::Rect frame;
        if (inset && i == 0) {
            frame = {x0, y0, w, h};
        } else if (inset) {
            const double sw = w * s.secondRatio, sh = h * s.secondRatio;
            double cx = x0 + w * s.secondCenterX, cy = y0 + h * s.secondCenterY;
            // Both offsets must be zero to select the default corner; a zero in only one of them
            // is used as given.
            if (w * s.secondCenterX == 0 && h * s.secondCenterY == 0) {
                cx = x0 + w - 15 - sw / 2;
                cy = y0 + 15 + sh / 2;
            }
            frame = {cx - sw / 2, cy - sh / 2, sw, sh};
        } else {
            frame = {x0 + (w + sp) * double(i), y0, w, h};
        }
        placeSlot(i, frame);
    }
}

void DualLabView::setItemCorner(std::int64_t corner) {
    LabSlotTemplate::setItemCorner(corner);
    // The radius shrinks with the inset and is cut to a whole number: 16 at a ratio of 0.3 gives
    // 4.
    if (type() == 1 && itemViewArray.size() > 1)
        itemViewArray[1]->setItemCorner(static_cast<std::int64_t>(std::trunc(double(corner) * secondRatio())));
}

gfx::Size DualLabView::canvasSizeForWidth(double width, double maxHeight) const {
    const LabSettings& s = settings();
    double W = width, H = 0;
    // A colon in the string, as in "3:4", marks a fixed canvas ratio; otherwise the size follows
    // from the shots.
    if (s.canvasRatioString.find(':') != std::string::npos) {
        const double ratio = s.canvasRatio > 0 ? s.canvasRatio : 1;
        H = W / ratio;
        if (H > maxHeight) {
            H = maxHeight;
            W = H * ratio;
        }
        return {W, H};
    }
    const double n = type() == 1 ? 1 : 2;
    const double pL = double(s.paddingLeft), pT = double(s.paddingTop), sp = double(s.itemSpacing);
    const double r = itemRatio() > 0 ? itemRatio() : 1;
    // With width 400, paddings 20, spacing 10, ratio 0.5 and two shots this gives 390. Capped at
    // 300, the width becomes 40 + 260 + 10 = 310.
    H = 2 * pT + (W - 2 * pL - sp * (n - 1)) / n / r;
    if (H > maxHeight) {
        H = maxHeight;
        W = 2 * pL + r * (H - 2 * pT) * n + sp * (n - 1);
    }
    return {W, H};
}

}  // namespace vl
