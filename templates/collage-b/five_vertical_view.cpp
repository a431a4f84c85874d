/*
 * Registers the column twin: true picks the vertical layout, and the factory returns the shared
 * base type.
 */
#include "templates/collage-b/five_vertical_view.h"

#include "platform/ui/make.h"

namespace vl {

void FiveVerticalView::registerLabs() {
    registerTwin(kLabType, "fiveVerticalView", true, [](bool thumb) {
        return std::static_pointer_cast<FiveLineView>(ui::make<FiveVerticalView>(gfx::Rect{}, thumb));
    });
}

}  // namespace vl
