// The tool-menu entries that open a tool in the bottom panel (lab_editor_bottom_panel.cpp), and the
// tool's close when the panel closes.
#include "editor/lab_tool_panel.h"

#include "app/shell/picture_table.h"
#include "app/shell/sd_iphone_version.h"
#include "app/shell/view_frame.h"
#include "controls/custom_slider_view.h"
#include "controls/custom_segmented_control.h"
#include "controls/ratio_setting_view.h"
#include "controls/main_menu_view.h"
#include "editor/lab_blur_watermark_panels.h"
#include "editor/lab_canvas_panel.h"
#include "editor/lab_device_panel.h"
#include "editor/lab_frame_panels.h"
#include "editor/lab_geometry_panels.h"
#include "editor/lab_shadow_panels.h"
#include "editor/lab_style_options.h"
#include "editor/laboratory_view_controller.h"
#include "panels/color_setting_view.h"
#include "platform/gfx/font.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/make.h"
#include "platform/ui/view_animation.h"

namespace vl {

// Maps a tool-menu item to a panel in the editor's bottom area and takes that panel down again.
// openToolPanel asks the matching factory to build its controls and stores the returned panel in
// toolPanel; closeToolPanel takes it out and calls its close. Panels reach per-template behaviour
// through hooks(), which rests on the setup looked up here by labType when the panel is
// constructed.
LabToolPanel::LabToolPanel(const std::shared_ptr<LaboratoryViewController>& editor)
    : editor_(editor), setup_(editor ? LabSetupRegistry::shared().setupFor(editor->labType) : nullptr) {}

// Null when there was no editor or no setup for its type. A single hook can be unset too, so
// callers test both, as in hooks() && hooks()->setShowWall.
const LabPanelHooks* LabToolPanel::hooks() const { return setup_ ? &setup_->hooks.panel : nullptr; }

// Measured from the body view, so panels call it after initBottomViewWithHeight; without an editor
// or body view the width is 0.
double LabToolPanel::bodyWidth() const {
    auto e = editor();
    return e && e->bottomBodyView ? frame::width(*e->bottomBodyView) : 0;
}

void closeToolPanel(LaboratoryViewController& e) {
    if (auto panel = e.toolPanel) {
        // The member is cleared before close runs, so a nested call finds no panel to close twice.
        // The local copy keeps the object alive until close returns.
        e.toolPanel.reset();
        panel->close(e);
    }
    e.hideTip();
}

bool LaboratoryViewController::openToolPanel(std::int64_t itemType) {
    auto self = weakSelf<LaboratoryViewController>().lock();
    if (!self || !baseView()) return false;
    // A tool replaces the one that is open, at once.
    if (bottomContainerView) finishActionWithAnimated(false);
    std::shared_ptr<LabToolPanel> panel;
    switch (itemType) {
    case MenuItemType::Canvas: panel = LabCanvasPanel::open(self); break;
    case MenuItemType::Ratio: panel = LabGeometryPanels::itemRatioAction(self); break;
    case MenuItemType::Space: panel = LabGeometryPanels::itemSpacingAction(self); break;
    case MenuItemType::BorderPadding: panel = LabGeometryPanels::paddingAction(self); break;
    case MenuItemType::Scale: panel = LabGeometryPanels::scaleAction(self); break;
    case MenuItemType::Corner: panel = LabGeometryPanels::cornerAction(self); break;
    case MenuItemType::Stroke: panel = LabFramePanels::borderAction(self); break;
    case MenuItemType::PhotoFrame: panel = LabFramePanels::photoFrameAction(self); break;
    case MenuItemType::Blur: panel = LabBlurWatermarkPanels::blurAction(self); break;
    case MenuItemType::Device: panel = LabDevicePanel::phoneAction(self); break;
    case MenuItemType::Shadow: panel = LabShadowPanels::projectionAction(self); break;
    case MenuItemType::Gradient: panel = LabShadowPanels::shadowAction(self); break;
    case MenuItemType::Filter: panel = LabShadowPanels::filterAction(self); break;
    case MenuItemType::Watermark: panel = LabBlurWatermarkPanels::watermarkAction(self); break;
    // This entry has no panel object: extraAction reports by itself whether it opened, and
    // toolPanel is not set on this path.
    case MenuItemType::Variant:
        if (!LabStyleOptions::extraAction(self)) return false;
        registerSharedControls();
        return true;
    default: return false;
    }
    // A factory returns null when the tool does not apply, as the device tool does for a type in
    // group None.
    if (!panel) return false;
    toolPanel = panel;
    // Comes after the factory, because it registers whatever pointers the shared members hold at
    // that moment.
    registerSharedControls();
    return true;
}

// The controls the tools share go when the bottom panel closes.
void LaboratoryViewController::registerSharedControls() {
    if (!bottomContainerView) return;
    registerBottomControl(mSlider);
    registerBottomControl(canvasColorView);
    registerBottomControl(itemRatioView);
}

}  // namespace vl
