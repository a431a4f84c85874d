// Next: the save sheet, the render job and the save targets.
#include "editor/laboratory_view_controller.h"

#include "platform/ui/control.h"

namespace vl {

void LaboratoryViewController::saveAction(ui::Control* sender) {
    if (sender) sender->setEnabled(false);
    endEditingSticker();
    if (sender) sender->setEnabled(true);
}

}  // namespace vl
