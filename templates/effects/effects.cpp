#include "templates/effects/effects.h"

#include "templates/effects/double_mask_view.h"
#include "templates/effects/half_black_view.h"

namespace vl {

// One line per template class.
void registerEffects() {
    HalfBlackView::registerLabs();   // 15
    DoubleMaskView::registerLabs();  // 19
}

}  // namespace vl
