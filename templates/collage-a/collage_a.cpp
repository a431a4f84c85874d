#include "templates/collage-a/collage_a.h"

#include "templates/collage-a/nine_grid_view.h"

namespace vl {

// One line per template class.
void registerCollageA() {
    NineGridView::registerLabs();   // 23 to 28
}

}  // namespace vl
