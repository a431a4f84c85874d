#pragma once
// MediumWidgetCollageView (lab type 63): the medium widget collage, layouts 8 to 12 (one photo, two,
// three or four in a row, two rows of four), every slot at the canvas ratio's share. Made with
// layout 10; framed in the editor at the medium widget's size (see WidgetCollageView).

#include "templates/collage-b/widget_collage_view.h"

namespace vl {

class MediumWidgetCollageView : public WidgetCollageView {
public:
    static constexpr LabType kLabType = 63;
    explicit MediumWidgetCollageView(long layout = 10, bool thumb = false) : WidgetCollageView(layout, thumb) {}
    long layoutForStripIndex(long index) const override { return index + 8; }
    static void registerLabs();

protected:
    bool medium() const override { return true; }
};

}  // namespace vl
