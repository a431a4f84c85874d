#pragma once
// PieceFiveLabView (lab type 109): five photos: a wide one over a narrow column of two and a wide
// one, with a narrow photo beside the first whose bottom is level with it.

#include "templates/collage-b/ratio_array_lab_view.h"

namespace vl {

class PieceFiveLabView : public RatioArrayLabView {
public:
    static constexpr LabType kLabType = 109;
    explicit PieceFiveLabView(bool thumb = false) : RatioArrayLabView(thumb) {}
    static void registerLabs();

protected:
    const RatioArrayCreation& creation() const override;
    double contentHeight(double w) const override;
    double contentWidth(double h) const override;
    std::vector<gfx::Rect> placeSlots(const LabFit& fit) const override;

private:
    double narrowForHeight(double h) const;
};

}  // namespace vl
