#pragma once
// LabBlurWatermarkPanels: the blur tool (one radius slider for the template's background, or for
// the blurred region of the templates that have one, through their hooks) and the watermark tool
// (the watermark editor of the watermark tools, bound to the template's WatermarkNode, with a
// header button that takes one of the user's pictures as the watermark).
//
// The watermark editor lives with the watermark tools, above this folder: they register its maker
// here at start-up (registerLabWatermarkEditor). Without one the Watermark entry opens nothing.
//
// Main thread only.

#include <functional>
#include <memory>

#include "editor/lab_tool_panel.h"
#include "platform/base/result.h"
#include "platform/gfx/geometry.h"
#include "toolkit/watermark_node.h"

namespace ui {
class View;
}

namespace vl {

// What the hosting panel asks of the watermark editor after it wrote a change into the node.
struct LabWatermarkChanges {
    std::function<void()> render;   // style, texts, tint or opacity: the picture is rendered again
    std::function<void()> place;    // size or position: the picture is placed again
    bool allowFull = false;         // the style list ends with the full-canvas style (9)
};

// The watermark editor a maker returns.
struct LabWatermarkEditor {
    std::shared_ptr<ui::View> view;
    // Shows (again) the node it edits.
    std::function<void(const WatermarkNodePtr&)> bind;
    // Stores the shown watermark as the default of later templates.
    std::function<base::Status()> save;
};

using LabWatermarkEditorMaker = std::function<LabWatermarkEditor(const gfx::Rect& frame, LabWatermarkChanges changes)>;

// Registers (an empty maker: removes) the watermark editor.
void registerLabWatermarkEditor(LabWatermarkEditorMaker maker);
const LabWatermarkEditorMaker& labWatermarkEditorMaker();

class LabBlurWatermarkPanels : public LabToolPanel {
public:
    static constexpr double kBlurMaximum = 120;

    static std::shared_ptr<LabBlurWatermarkPanels> blurAction(const std::shared_ptr<LaboratoryViewController>& e);
    static std::shared_ptr<LabBlurWatermarkPanels> watermarkAction(const std::shared_ptr<LaboratoryViewController>& e);

    // The blur slider moving to v and released at v.
    void blurChanged(double v);
    void blurEnded(double v);
    // Whether the template blurs a region of its own (its hooks) rather than its background.
    bool itemBlur() const;

    void close(LaboratoryViewController& editor) override;

private:
    using LabToolPanel::LabToolPanel;
    void openBlur();
    bool openWatermark();
};

}  // namespace vl
