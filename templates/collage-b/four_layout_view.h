#pragma once
// FourLayoutView (lab type 31): one 2:1 photo over a row of three (see PhotoOverRowView). The top
// photo keeps its 2:1 shape in the editor too, until the item ratio changes every slot.

#include "templates/collage-b/photo_over_row_view.h"

namespace vl {

class FourLayoutView : public PhotoOverRowView {
public:
    static constexpr LabType kLabType = 31;
    explicit FourLayoutView(bool thumb = false) : PhotoOverRowView(3, thumb) {}
    static void registerLabs();

protected:
    double firstSlotRatio() const override { return 2; }
};

}  // namespace vl
