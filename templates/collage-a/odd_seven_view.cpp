/*
 * Hands registerOdd a factory that builds the seven-photo view with the thumbnail flag it
 * receives.
 */
#include "templates/collage-a/odd_seven_view.h"

#include "platform/ui/make.h"

namespace vl {

void OddSevenView::registerLabs() {
    registerOdd(kLabType, "oddSevenView", [](bool thumb) {
        return std::static_pointer_cast<LabBaseView>(ui::make<OddSevenView>(gfx::Rect{}, thumb));
    });
}

}  // namespace vl
