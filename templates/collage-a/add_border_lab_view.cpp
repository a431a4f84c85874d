/*
 * Lets a lab view take over the photo slot and the frame style of a node handed over by another
 * tool, and registers that view. Registration supplies a factory to the lab registry and a setup
 * whose create step passes the context's node, if there is one, to the new view.
 */
#include "templates/collage-a/add_border_lab_view.h"

#include "canvas/lab_registry.h"
#include "platform/ui/make.h"
#include "templates/collage-a/lab_template_setup.h"

namespace vl {

// A null node leaves the view as it was. Otherwise the node becomes the only slot, replacing those
// already there.
void AddBorderLabView::useToolNode(const LabNodePtr& node) {
    if (!node) return;
    nodeArray = {node};
    editSettings([&](LabSettings& s) {
        s.paddingLeft = node->paddingLeft;
        s.paddingRight = node->paddingRight;
        s.paddingTop = node->paddingTop;
        s.paddingBottom = node->paddingBottom;
        // An unset shadow colour, like an empty canvas colour list or a missing watermark below,
        // keeps the view's present value.
        if (node->shadowColor) s.shadowColor = *node->shadowColor;
        s.shadowOffset = node->shadowOffset;
        s.shadowRadius = node->shadowRadius;
        s.shadowOpacity = node->shadowOpacity;
        s.itemCorner = node->itemCorner;
        s.canvasDirection = node->canvasDirection;
        if (!node->canvasColorArray.empty()) s.canvasColorArray = node->canvasColorArray;
        s.bgIdx = node->bgIdx;
        s.allowBlurBg = node->allowBlurBg;
        s.bgBlurRadius = node->bgBlurRadius;
    });
    bgImage = node->bgImage;
    bgAsset = node->bgAsset;
    // A blurred picture made from the former background would not match the new one.
    bgBlurImage = nullptr;
    if (node->watermark) watermark = node->watermark;
    setItemCorner(node->itemCorner);
    setupShadow();
}

void AddBorderLabView::registerLabs() {
    LabRegistry::shared().registerLab(kLabType, [](LabType, bool thumb) {
        auto view = ui::make<AddBorderLabView>(gfx::Rect{}, thumb);
        // The catalogue's page is framed 20 points in on every side.
        if (thumb)
            view->editSettings([](LabSettings& s) { s.paddingLeft = s.paddingRight = s.paddingTop = s.paddingBottom = 20; });
        return std::static_pointer_cast<LabBaseView>(view);
    });
    registerLabSetup<AddBorderLabView>(kLabType, "addBorderView");
    // First time: the border tool's slot model and its style, when the tool handed one over.
    if (LabSetupPtr registered = LabSetupRegistry::shared().setupFor(kLabType)) {
        LabSetup setup = *registered;
        setup.create = [](LabSetupContext& context) {
            auto view = ui::make<AddBorderLabView>(gfx::Rect{}, false);
            // Without a node the view keeps its own defaults.
            if (context.toolNode) view->useToolNode(context.toolNode);
            return std::static_pointer_cast<LabBaseView>(view);
        };
        LabSetupRegistry::shared().registerSetup(std::move(setup));
    }
}

}  // namespace vl
