#include "templates/collage-a/collage_a.h"

#include "canvas/lab_registry.h"
#include "templates/collage-a/nine_grid_view.h"

namespace vl {

void registerCollageA() {
    auto& registry = LabRegistry::shared();
    registry.registerLabs(NineGridView::kFirstLabType, NineGridView::kLastLabType, labFactory<NineGridView>());
}

}  // namespace vl
