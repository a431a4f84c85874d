#pragma once
// SmallWidgetCollageView (lab type 62): the small widget collage, layouts 1 to 7 (one photo, the
// slanted pairs side by side and one over the other, two by two in three arrangements, three by
// three). Made with layout 2; framed in the editor at the large widget's size (see
// WidgetCollageView).

#include "templates/collage-b/widget_collage_view.h"

namespace vl {

class SmallWidgetCollageView : public WidgetCollageView {
public:
    static constexpr LabType kLabType = 62;
    explicit SmallWidgetCollageView(long layout = 2, bool thumb = false) : WidgetCollageView(layout, thumb) {}
    long layoutForStripIndex(long index) const override { return index + 1; }
    static void registerLabs();

protected:
    bool medium() const override { return false; }
};

}  // namespace vl
