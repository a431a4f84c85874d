/*
 * Turns a shot type, the shots and their ratio into a filled template, and registers the editor
 * entry that creates and sizes it. The type and ratio are set first, then each slot is filled or
 * left empty, and the data is reloaded last.
 */
#include "templates/collage-a/shot_templates.h"

#include "editor/lab_setup.h"
#include "platform/ui/make.h"
#include "templates/collage-a/dual_lab_view.h"
#include "templates/collage-a/shot_four_view.h"

namespace vl {

std::shared_ptr<LabSlotTemplate> makeShotTemplate(long shotType, const std::vector<gfx::ImagePtr>& shots, double shotRatio) {
    std::shared_ptr<LabSlotTemplate> lab;
    if (shotType == 1 || shotType == 2) {
        auto dual = ui::make<DualLabView>(gfx::Rect{}, false);
        dual->setType(shotType);
        dual->setItemRatio(shotRatio);
        // In type 1 the inset takes 0.3 of the large photo's width, 90 for 300; type 2 shows two
        // equal photos.
        dual->setSecondRatio(0.3);
        lab = dual;
    } else if (shotType == 3 || shotType == 4) {
        auto four = ui::make<ShotFourView>(gfx::Rect{}, false);
        four->setType(shotType);
        four->setItemRatio(shotRatio);
        lab = four;
    } else {
        return nullptr;
    }
    for (std::size_t i = 0; i < lab->nodeArray.size(); ++i) {
        // A null shot leaves its slot empty just as an absent one does, still at the shot ratio.
        if (i < shots.size() && shots[i])
            lab->nodeArray[i]->setupWithPhoto(shots[i], shotRatio);
        else
            lab->nodeArray[i]->reloadWithTargetRatio(shotRatio);
    }
    lab->reloadDataAtIndex(-1);
    return lab;
}

void registerShotSetup() {
    LabSetup setup;
    setup.firstType = setup.lastType = 10;
    setup.instanceKey = "shotView";
    setup.create = [](LabSetupContext& context) -> LabBaseViewPtr {
        return makeShotTemplate(context.shotType, context.shotImages, context.shotRatio);
    };
    setup.size = [](LabBaseView& view, LabSetupContext& context) {
        // Both templates share this entry, so the view's class picks the sizing rule; a view of
        // another class gets an empty size.
        if (auto* dual = dynamic_cast<DualLabView*>(&view)) return dual->canvasSizeForWidth(context.minWidth, context.maxContainerHeight);
        if (auto* four = dynamic_cast<ShotFourView*>(&view)) return four->canvasSizeForWidth(context.minWidth, context.maxContainerHeight);
        return gfx::Size{};
    };
    LabSetupRegistry::shared().registerSetup(std::move(setup));
}

}  // namespace vl
