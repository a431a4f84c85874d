#pragma once
// LabStyleOptions: the style option strip. The template's first menu entry shows its current
// variant; two-state templates flip at once, the others open a strip of variant pictures in the
// bottom panel. The drawn pictures (editor/lab_style_pictures.h) are made when the editor is set
// up for a type.
//
// Main thread only.

#include <memory>

#include "editor/lab_tool_panel.h"

namespace vl {

class ImageCollectionView;

class LabStyleOptions : public LabToolPanel {
public:
    // The drawn option pictures of the editor's type: the strip's (large) and the menu's (small).
    static void fillDrawnOptions(LaboratoryViewController& editor);
    // The menu entry: flips a two-state template or opens the strip. False when the type has none.
    static bool extraAction(const std::shared_ptr<LaboratoryViewController>& editor);
    // The editor's extraIndex and its template instance's (which a rebuild reads back).
    static void storeExtraIndex(LaboratoryViewController& editor, long i);
    // Applies variant i of the editor's template.
    static void setupWithExtraIndex(LaboratoryViewController& editor, long i);
    // The strip's cell ratio: 2.1 for 63, else the menu picture's shape (1 without one).
    static double cellRatio(const LaboratoryViewController& editor);

    const std::shared_ptr<ImageCollectionView>& maskListView() const { return maskListView_; }
    void close(LaboratoryViewController& editor) override;

private:
    using LabToolPanel::LabToolPanel;
    void initExtraView();
    // Type 17's menu after a move across arrangements 1 and 2.
    static void replacePaletteMenu(LaboratoryViewController& editor, bool full);
    static void updateMenuPicture(LaboratoryViewController& editor);

    std::shared_ptr<ImageCollectionView> maskListView_;
};

}  // namespace vl
