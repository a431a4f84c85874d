/*
 * Places content of fixed proportions on a padded canvas, trying the full width first and falling
 * back to the full height.
 */
#include "canvas/lab_fit_rule.h"

namespace vl {

double paddingWeight(double padding) { return padding < 2 ? 1 : padding; }

LabFit fitContent(gfx::Size canvas, const LabFitPaddings& p, const std::function<double(double)>& heightForWidth,
                  const std::function<double(double)>& widthForHeight) {
    const double W = canvas.width, H = canvas.height;
    LabFit fit;
    fit.width = W - p.left - p.right;
    fit.height = heightForWidth ? heightForWidth(fit.width) : 0;
    if (H < fit.height + p.top + p.bottom) {
        fit.heightBound = true;
        fit.height = H - p.top - p.bottom;
        fit.width = widthForHeight ? widthForHeight(fit.height) : 0;
        fit.y = p.top;
        const double l = paddingWeight(p.left), r = paddingWeight(p.right);
        // Square content on a 400 by 300 canvas with side paddings 10 and 30 (top and bottom 0)
        // becomes 300 wide, so x = 10 / 40 * 100 = 25.
        fit.x = l / (l + r) * (W - fit.width);
    } else {
        fit.x = p.left;
        const double t = paddingWeight(p.top), b = paddingWeight(p.bottom);
        fit.y = t / (t + b) * (H - fit.height);
    }
    return fit;
}

}  // namespace vl
