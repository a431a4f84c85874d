/*
 * Hands registerWidgetCollage a factory that builds each view with an empty frame at layout 10, as
 * canvas or thumbnail.
 */
#include "templates/collage-b/medium_widget_collage_view.h"

#include "platform/ui/make.h"

namespace vl {

void MediumWidgetCollageView::registerLabs() {
    registerWidgetCollage(kLabType, "mediumWidgetCollageView", false, [](bool thumb) {
        return std::static_pointer_cast<WidgetCollageView>(ui::make<MediumWidgetCollageView>(gfx::Rect{}, 10L, thumb));
    });
}

}  // namespace vl
