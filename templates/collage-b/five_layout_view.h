#pragma once
// FiveLayoutView (lab type 32): one wide photo over a row of four (see PhotoOverRowView). The top
// photo is 2:1 in the catalogue's thumbnail and at the item ratio (square) in the editor.

#include "templates/collage-b/photo_over_row_view.h"

namespace vl {

class FiveLayoutView : public PhotoOverRowView {
public:
    static constexpr LabType kLabType = 32;
    explicit FiveLayoutView(bool thumb = false) : PhotoOverRowView(4, thumb) {}
    static void registerLabs();

protected:
    double firstSlotRatio() const override { return thumb() ? 2 : settings().itemRatio; }
};

}  // namespace vl
