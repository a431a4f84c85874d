#pragma once
// FiveTravelLabView (lab type 106): one row of six: two small photos stacked, two tall ones (each
// as high as the stacked pair and its gap), and two small photos stacked. The small slots take
// node 0's ratio, the tall ones node 2's.

#include "templates/collage-b/ratio_array_lab_view.h"

namespace vl {

class FiveTravelLabView : public RatioArrayLabView {
public:
    static constexpr LabType kLabType = 106;
    explicit FiveTravelLabView(bool thumb = false) : RatioArrayLabView(thumb) {}
    static void registerLabs();

protected:
    const RatioArrayCreation& creation() const override;
    double contentHeight(double w) const override;
    double contentWidth(double h) const override;
    std::vector<gfx::Rect> placeSlots(const LabFit& fit) const override;

private:
    // The small slot's width at content width w (the divisor takes node 0's ratio as 1).
    double smallWidth(double w) const;
};

}  // namespace vl
