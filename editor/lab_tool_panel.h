#pragma once
// LabToolPanel: one tool's controls in the editor's bottom panel. A tool builds its controls in
// open() into the panel's body (and header); the bottom panel's close calls close(), which
// removes them. Values belong to the template and survive the panel.
//
// Main thread only.

#include <memory>

#include "editor/lab_setup.h"

namespace vl {

class LaboratoryViewController;

class LabToolPanel : public std::enable_shared_from_this<LabToolPanel> {
public:
    virtual ~LabToolPanel() = default;
    // Removes the tool's views and ends what the tool started; the template keeps its values.
    virtual void close(LaboratoryViewController& editor) { (void)editor; }

protected:
    explicit LabToolPanel(const std::shared_ptr<LaboratoryViewController>& editor);
    std::shared_ptr<LaboratoryViewController> editor() const { return editor_.lock(); }
    // The record of the editor's type (hooks); null when it has none.
    const LabSetupPtr& setup() const { return setup_; }
    const LabPanelHooks* hooks() const;
    double bodyWidth() const;

    std::weak_ptr<LaboratoryViewController> editor_;
    LabSetupPtr setup_;
};

// The bottom panel's close: the tool's close, then the shared controls and the panel go.
void closeToolPanel(LaboratoryViewController& editor);

}  // namespace vl
