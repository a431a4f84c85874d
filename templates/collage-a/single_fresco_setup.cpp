// The editor's set-up of the framed photo on a wall (16): created once with borders of 10 and
// paddings of 30; sized by the paper rule or the framed-photo rule.
#include "editor/lab_setup.h"
#include "platform/ui/make.h"
#include "templates/collage-a/single_fresco_view.h"

namespace vl {

void SingleFrescoView::registerSetup() {
    LabSetup setup;
    setup.firstType = setup.lastType = kLabType;
    setup.instanceKey = "singleFrescoView";
    setup.create = [](LabSetupContext&) {
        auto view = ui::make<SingleFrescoView>(gfx::Rect{}, false);
        if (!view->nodeArray.empty()) {
            LabNode& node = *view->nodeArray.front();
            node.imgBorderLeft = node.imgBorderRight = node.imgBorderTop = node.imgBorderBottom = 10;
        }
        view->editSettings([](LabSettings& s) { s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = 30; });
        return std::static_pointer_cast<LabBaseView>(view);
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        return static_cast<SingleFrescoView&>(view).canvasSizeForWidth(context.minWidth, context.maxContainerHeight);
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
