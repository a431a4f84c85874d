#pragma once
// LabItemSheet: the item sheet of the template editor. It rises from the bottom when a filled slot
// is tapped and edits that one slot: a header of entries (photo, ratio, device, border, corner,
// scale, rotation, delete, re-frame, close) over the panel of the selected entry. Every change is
// written at once into the slot's LabNode and the slot is redrawn.
//
// The sheet's views live here while it is open; the controls it shares with the bottom-panel
// tools (photo picker, ratio list, device list and controls, border slider and colour strip) are
// the editor's properties, made only when missing and released when the sheet closes.
//
// A refresh for another slot keeps the selected entry and sizes the sheet for its panel; when the
// new slot does not offer that entry the sheet returns to the photo entry. The ratio entry's title
// follows a ratio picked while the sheet is open.
//
// Main thread only; blocks hold the editor and the sheet weakly.

#include <memory>
#include <string>
#include <vector>

#include "editor/lab_panel_table.h"
#include "toolkit/lab_node.h"

namespace ui {
class View;
}

namespace vl {

class LaboratoryViewController;
class CustomBlurButton;
class CustomSliderView;
class CustomSegmentedControl;
class PIconButton;

class LabItemSheet : public std::enable_shared_from_this<LabItemSheet> {
public:
    using Entry = lab_panels::SheetEntry;

    // showSheetView: opens the sheet for the editor's selected slot, or refreshes the open one.
    static void show(LaboratoryViewController& editor);
    // dismissSheetView: closes the sheet with its animation; nothing when it is closed.
    static void dismiss(LaboratoryViewController& editor);

    // Entry actions (the tapped entry).
    void selectEntry(Entry entry);
    void closeAction();
    void deleteAction();
    void moreAction();

    Entry selectedEntry() const { return selected_; }
    const LabNodePtr& slot() const { return slot_; }
    const std::vector<std::string>& ratioTitles() const { return ratioTitles_; }
    const lab_panels::SheetEntries& entries() const { return entries_; }
    double contentHeight() const { return contentHeight_; }
    bool closing() const { return closing_; }

    // Views (null once closed).
    const std::shared_ptr<ui::View>& headerView() const { return headerView_; }
    const std::shared_ptr<ui::View>& indicatorView() const { return indicatorView_; }
    const std::shared_ptr<CustomBlurButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<PIconButton>& button(Entry entry) const;
    const std::shared_ptr<CustomSliderView>& angleSlider() const { return angleSlider_; }
    const std::shared_ptr<CustomSegmentedControl>& angleControl() const { return angleControl_; }
    const std::shared_ptr<CustomSliderView>& scaleSlider() const { return scaleSlider_; }
    const std::shared_ptr<CustomSliderView>& cornerSlider() const { return cornerSlider_; }
    const std::shared_ptr<CustomSegmentedControl>& cornerControl() const { return cornerControl_; }

    // The panel views of an entry, for showing and hiding.
    std::vector<std::shared_ptr<ui::View>> panelViews(Entry entry) const;

private:
    explicit LabItemSheet(const std::shared_ptr<LaboratoryViewController>& editor) : editor_(editor) {}

    void create(LaboratoryViewController& e);
    void layoutHeader(LaboratoryViewController& e);
    void makePanels(LaboratoryViewController& e);
    void loadValues(LaboratoryViewController& e);
    void bindHandlers(LaboratoryViewController& e);
    void showPanel(LaboratoryViewController& e, Entry entry);
    void updateSheetView(LaboratoryViewController& e, double contentHeight, bool created);
    void updateOrientationVisibility(LaboratoryViewController& e);
    void release(LaboratoryViewController& e);
    // The slot's redraw ("redraw the slot", "turn the slot") through the type's hooks.
    void redrawSlot(LaboratoryViewController& e);
    void turnSlot(LaboratoryViewController& e);
    std::shared_ptr<PIconButton> makeEntry(LaboratoryViewController& e, Entry entry, const std::string& icon,
                                           gfx::Size size);

    std::weak_ptr<LaboratoryViewController> editor_;
    LabNodePtr slot_;
    Entry selected_ = Entry::Photo;
    lab_panels::SheetEntries entries_;
    std::vector<std::string> ratioTitles_;
    double contentHeight_ = 0;
    bool closing_ = false;

    std::shared_ptr<ui::View> headerView_, indicatorView_;
    std::shared_ptr<CustomBlurButton> closeButton_;
    std::shared_ptr<PIconButton> albumButton_, ratioButton_, phoneButton_, borderButton_, cornerButton_, scaleButton_,
        rotateButton_, deleteButton_, moreButton_;
    std::shared_ptr<CustomSliderView> angleSlider_, scaleSlider_, cornerSlider_;
    std::shared_ptr<CustomSegmentedControl> angleControl_, cornerControl_;
};

}  // namespace vl
