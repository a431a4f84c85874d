#pragma once
// EightHornLabView (lab type 98): two wide photos over a three-column grid of six, all shaped by
// the one item ratio r: the grid cells are r, the two top photos r / 1.5 (together with their gap
// they span the three columns). It keeps no ratioArray; the item-ratio tool re-shapes it.

#include "templates/collage-b/ratio_array_lab_view.h"

namespace vl {

class EightHornLabView : public RatioArrayLabView {
public:
    static constexpr LabType kLabType = 98;
    explicit EightHornLabView(bool thumb = false) : RatioArrayLabView(thumb) {}
    static void registerLabs();

protected:
    void initView() override;
    const RatioArrayCreation& creation() const override;
    double contentHeight(double w) const override;
    double contentWidth(double h) const override;
    std::vector<gfx::Rect> placeSlots(const LabFit& fit) const override;
    // The top pair takes r / 1.5, the grid r.
    double slotRatioForItemRatio(long index, double ratio) const override;

private:
    double itemRatioValue() const;
    // The grid cell's height when the content is h high.
    double cellHeightForHeight(double h) const;
};

}  // namespace vl
