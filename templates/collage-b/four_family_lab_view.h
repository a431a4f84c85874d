#pragma once
// FourFamilyLabView (lab type 100): a big photo beside two stacked photos, over a full-width
// photo. Slot 0 takes node 0's ratio, slots 1 and 2 node 1's, slot 3 node 3's.

#include "templates/collage-b/ratio_array_lab_view.h"

namespace vl {

class FourFamilyLabView : public RatioArrayLabView {
public:
    static constexpr LabType kLabType = 100;
    explicit FourFamilyLabView(bool thumb = false) : RatioArrayLabView(thumb) {}
    static void registerLabs();

protected:
    const RatioArrayCreation& creation() const override;
    double contentHeight(double w) const override;
    double contentWidth(double h) const override;
    std::vector<gfx::Rect> placeSlots(const LabFit& fit) const override;
};

}  // namespace vl
