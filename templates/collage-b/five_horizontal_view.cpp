/*
 * Registers the five-photo row through registerTwin, with a factory that makes either a thumbnail
 * or an editable view.
 */
#include "templates/collage-b/five_horizontal_view.h"

#include "platform/ui/make.h"

namespace vl {

void FiveHorizontalView::registerLabs() {
    registerTwin(kLabType, "fiveHorizontalView", false, [](bool thumb) {
        return std::static_pointer_cast<FiveLineView>(ui::make<FiveHorizontalView>(gfx::Rect{}, thumb));
    });
}

}  // namespace vl
