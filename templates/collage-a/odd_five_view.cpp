/*
 * Hands registerOdd a factory that builds the five-photo view with the thumbnail flag it receives.
 */
#include "templates/collage-a/odd_five_view.h"

#include "platform/ui/make.h"

namespace vl {

void OddFiveView::registerLabs() {
    registerOdd(kLabType, "oddFiveView", [](bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<OddFiveView>(gfx::Rect{}, thumb));
    });
}

}  // namespace vl
