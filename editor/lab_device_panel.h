#pragma once
// LabDevicePanel: the device tool of the editor's bottom panel: the kind of device, the model and
// its colour and, for the templates that allow it, portrait or landscape. Where a chosen model
// goes depends on the template's group (devicePanelGroup).
//
// Main thread only.

#include <memory>

#include "editor/lab_tool_panel.h"
#include "toolkit/device_manager.h"

namespace vl {

enum class DevicePanelGroup {
    None,
    PhoneOverBlur,     // 12: the first slot's device, the content and canvas ratios
    FreeCollage,       // 57: one model for every slot
    PartBlur,          // 76: every slot, the template's device view drawn again
    FramedProducts,    // 20, 74, 75, 83: every slot, re-cropped
    WholeTemplate,     // 54, 55, 64, 90, 92: the template's own device (may be cleared)
};

DevicePanelGroup devicePanelGroup(LabType type);

class LabDevicePanel : public LabToolPanel {
public:
    static std::shared_ptr<LabDevicePanel> phoneAction(const std::shared_ptr<LaboratoryViewController>& e);

    DevicePanelGroup group() const { return group_; }
    // A model chosen in the picker (a copy; null after a deselection), the orientation and the kind.
    void modelChosen(DeviceModelPtr model);
    void orientationChanged(std::int64_t index);
    void kindChanged(std::int64_t index);

    void close(LaboratoryViewController& editor) override;

private:
    using LabToolPanel::LabToolPanel;
    void open();
    DevicePanelGroup group_ = DevicePanelGroup::None;
};

}  // namespace vl
