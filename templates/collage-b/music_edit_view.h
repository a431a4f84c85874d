#pragma once
// MusicEditView: the full-screen sheet in which the user edits the music card's texts and times
// (MusicLabView, lab type 108): two text fields in dashed frames for the song title and the
// artist, a progress bar whose thumb is dragged to set the elapsed time, the elapsed and total
// times, and a wheel of minutes (0 to 9) and one of seconds (0 to 59) for the total, on a light
// material. Its content is 420 units wide (m - 40 points on a phone, 0.65 m on a tablet, m the
// sheet's shorter side) and stands above the keyboard when one is up. The picker never lets the
// elapsed time pass the total; a thumb drag keeps it half a thumb from both ends.
//
// The editor makes it through the card's set-up record, lays it over its view and, when its done
// button is tapped, has it write the values back. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "editor/lab_text_sheet.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/text_field.h"

namespace ui {
class Label;
class PanGestureRecognizer;
class ShapeLayer;
class VisualEffectView;
}  // namespace ui

namespace vl {

class MusicEditView : public LabTextSheet,
                      public ui::TextFieldDelegate,
                      public ui::PickerViewDataSource,
                      public ui::PickerViewDelegate {
public:
    // --- Values ------------------------------------------------------------------------------------
    std::string title() const;
    void setTitle(const std::string& title);
    std::string subtitle() const;
    void setSubtitle(const std::string& subtitle);
    std::int64_t leftTime() const { return leftTime_; }
    // Also the elapsed label's text; neither lays out.
    void setLeftTime(std::int64_t seconds);
    std::int64_t rightTime() const { return rightTime_; }
    // Also maxMint, maxSecs, the total label and the wheels (not animated).
    void setRightTime(std::int64_t seconds);
    std::int64_t maxMint = 4, maxSecs = 30;
    double keyboardHeight = 0;

    // --- Views -------------------------------------------------------------------------------------
    std::shared_ptr<ui::VisualEffectView> blurView;
    std::shared_ptr<ui::View> bodyView;
    std::shared_ptr<ui::View> titleItemView, subtitleItemView;
    std::shared_ptr<ui::TextField> titleTextField, subtitleTextField;
    std::shared_ptr<ui::ShapeLayer> titleDashLayer, subtitleDashLayer;
    std::shared_ptr<ui::View> progItemView, progBarView, progRailView, progThumbView;
    std::shared_ptr<ui::Label> leftTimeLabel, rightTimeLabel, dotLabel;
    std::shared_ptr<ui::PickerView> pickerView;
    std::shared_ptr<ui::PanGestureRecognizer> thumbPanGesture;

    // The content width for this sheet: 0.65 m on a tablet, m - 40 elsewhere.
    double contentWidth() const;

    void setupViews() override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void panAction(ui::PanGestureRecognizer& gesture);

    // LabTextSheet
    void readFrom(const LabBaseView& lab) override;
    void writeTo(LabBaseView& lab) const override;
    void setKeyboardHeight(double height) override;
    void showTutorial() override;

    // Text fields
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    // Wheels
    long numberOfComponentsInPickerView(ui::PickerView& picker) override;
    long numberOfRowsInComponent(ui::PickerView& picker, long component) override;
    std::optional<double> rowHeightForComponent(ui::PickerView& picker, long component) override;
    std::optional<gfx::AttributedString> attributedTitleForRow(ui::PickerView& picker, long row, long component) override;
    void didSelectRow(ui::PickerView& picker, long row, long component) override;

protected:
    void initView() override;

private:
    // The label's text set, sized to fit, scaled to `height` and placed with its anchor at `anchor`.
    void placeTimeLabel(ui::Label& label, gfx::Point anchor, double height);
    std::int64_t leftTime_ = 120, rightTime_ = 270;
};

}  // namespace vl
