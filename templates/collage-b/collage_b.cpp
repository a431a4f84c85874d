#include "templates/collage-b/collage_b.h"

#include "templates/collage-b/five_collage_view.h"
#include "templates/collage-b/five_layout_view.h"
#include "templates/collage-b/four_layout_view.h"
#include "templates/collage-b/sandwich_lab_view.h"
#include "templates/collage-b/stack_lab_view.h"

namespace vl {

// One line per template class.
void registerCollageB() {
    FourLayoutView::registerLabs();    // 31
    FiveLayoutView::registerLabs();    // 32
    FiveCollageView::registerLabs();   // 33
    SandwichLabView::registerLabs();   // 77
    StackLabView::registerLabs();      // 6
}

}  // namespace vl
