#pragma once
// FiveMixLabView (lab type 50): five photos: two half columns over a banner on the left (70 % of
// the content width), a narrow column standing on the content's bottom on the right (30 %). It
// reads its ratios from ratioArray itself, shows no corner, takes one photo at a time and exports
// through the plain slot renderer with the same-day metadata rule.

#include "templates/collage-b/ratio_array_lab_view.h"

namespace vl {

class FiveMixLabView : public RatioArrayLabView {
public:
    static constexpr LabType kLabType = 50;
    explicit FiveMixLabView(bool thumb = false) : RatioArrayLabView(thumb) {}
    static void registerLabs();

protected:
    const RatioArrayCreation& creation() const override;
    double contentHeight(double w) const override;
    double contentWidth(double h) const override;
    std::vector<gfx::Rect> placeSlots(const LabFit& fit) const override;

private:
    // The left block's width at a content height.
    double blockWidthForHeight(double h) const;
};

}  // namespace vl
