#pragma once
// FiveVerticalView (lab type 30): five photos in a column, the middle one largest (see FiveLineView).

#include "templates/collage-b/five_line_view.h"

namespace vl {

class FiveVerticalView : public FiveLineView {
public:
    static constexpr LabType kLabType = 30;
    explicit FiveVerticalView(bool thumb = false) : FiveLineView(true, thumb) {}
    static void registerLabs();
};

}  // namespace vl
