// The editor's set-up of the nine grid (23 to 28): one instance per type, created with it.
#include "editor/lab_setup.h"
#include "platform/ui/make.h"
#include "templates/collage-a/nine_grid_view.h"

namespace vl {

// The lambda is the fallback for when no ratio string or paper decides; its 3 is the row count.
size_rules::Result nineGridCanvasSize(const size_rules::Input& input) {
    return size_rules::paperOr(input, [](const size_rules::Input& in) { return size_rules::threeColumnGrid(in, 3); });
}

void NineGridView::registerSetup() {
    LabSetup setup;
    setup.firstType = kFirstLabType;
    setup.lastType = kLastLabType;
    setup.instanceKey = "nineGridView";
    // A grid makes its cells once, for the type it was created with, so the types cannot share one
    // instance: 28 has nine slots, 23 only four.
    setup.keyedByType = true;
    setup.create = [](LabSetupContext& context) {
        return std::static_pointer_cast<LabBaseView>(ui::make<NineGridView>(gfx::Rect{}, context.labType, false));
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return nineGridCanvasSize(labSizeInput(view, context)).size();
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
