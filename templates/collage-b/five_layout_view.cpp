/*
 * Registers the photo over a row of four through registerTwin, whose factory serves thumbnail and
 * editor.
 */
#include "templates/collage-b/five_layout_view.h"

#include "platform/ui/make.h"

namespace vl {

void FiveLayoutView::registerLabs() {
    registerTwin(kLabType, "fiveLayoutView", 4, [](bool thumb) {
        return std::static_pointer_cast<PhotoOverRowView>(ui::make<FiveLayoutView>(gfx::Rect{}, thumb));
    });
}

}  // namespace vl
