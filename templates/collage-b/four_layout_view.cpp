/*
 * Registers a factory under this lab's type number; the thumb flag passes through to the view.
 */
#include "templates/collage-b/four_layout_view.h"

#include "platform/ui/make.h"

namespace vl {

void FourLayoutView::registerLabs() {
    registerTwin(kLabType, "fourLayoutView", 3, [](bool thumb) {
        return std::static_pointer_cast<PhotoOverRowView>(ui::make<FourLayoutView>(gfx::Rect{}, thumb));
    });
}

}  // namespace vl
