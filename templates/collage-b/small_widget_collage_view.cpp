/*
 * Registers the small widget collage under its lab type, with a maker that passes on the caller's
 * thumb flag.
 */
#include "templates/collage-b/small_widget_collage_view.h"

#include "platform/ui/make.h"

namespace vl {

void SmallWidgetCollageView::registerLabs() {
    registerWidgetCollage(kLabType, "smallWidgetCollageView", true, [](bool thumb) {
        return std::static_pointer_cast<WidgetCollageView>(ui::make<SmallWidgetCollageView>(gfx::Rect{}, 2L, thumb));
    });
}

}  // namespace vl
