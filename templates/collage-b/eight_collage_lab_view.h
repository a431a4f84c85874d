#pragma once
// EightCollageLabView (lab type 95): eight photos in three columns of equal width, three, two and
// three high. The outer columns keep their slots' ratios; the middle pair is stretched to the
// first column's height by its set-up (nodes 3 and 4 re-targeted), and a height-bound canvas sizes
// the columns from that pair.

#include "templates/collage-b/ratio_array_lab_view.h"

namespace vl {

class EightCollageLabView : public RatioArrayLabView {
public:
    static constexpr LabType kLabType = 95;
    explicit EightCollageLabView(bool thumb = false) : RatioArrayLabView(thumb) {}
    static void registerLabs();

protected:
    const RatioArrayCreation& creation() const override;
    double contentHeight(double w) const override;
    double contentWidth(double h) const override;
    std::vector<gfx::Rect> placeSlots(const LabFit& fit) const override;
};

}  // namespace vl
