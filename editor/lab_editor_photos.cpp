// The photo popup's entry points. The popup itself (the embedded picker filling slots live) joins
// in its own change; until then a request is counted and logged.
#include "editor/laboratory_view_controller.h"

#include "platform/base/log.h"
#include "platform/ui/view.h"

namespace vl {

void LaboratoryViewController::pickPhotoAction() {
    ++pickPhotoRequests;
    base::log::info("LaboratoryViewController: photo popup requested for lab type " + std::to_string(labType));
}

void LaboratoryViewController::addAction(ui::Control* sender) {
    (void)sender;
    if (baseView_ && baseView_->settings().allowAdd) isAdd = true;
    pickPhotoAction();
}

void LaboratoryViewController::dismissPhotoPicker() {
    if (photoContainerView) photoContainerView->removeFromSuperview();
    photoContainerView.reset();
    photoBodyView.reset();
    isAdd = isMark = isSticker = pickBgPhoto = false;
}

}  // namespace vl
