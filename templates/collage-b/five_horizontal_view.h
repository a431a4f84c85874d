#pragma once
// FiveHorizontalView (lab type 29): five photos in a row, the middle one largest (see FiveLineView).

#include "templates/collage-b/five_line_view.h"

namespace vl {

class FiveHorizontalView : public FiveLineView {
public:
    static constexpr LabType kLabType = 29;
    explicit FiveHorizontalView(bool thumb = false) : FiveLineView(false, thumb) {}
    static void registerLabs();
};

}  // namespace vl
