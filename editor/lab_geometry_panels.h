#pragma once
// LabGeometryPanels: the slot geometry tools of the editor's bottom panel: the item ratio panel,
// spacing, padding, scale and corner. Each action builds its controls and writes every change at
// once into the template (or, for the ratio panel while a slot's sheet is open, into that slot).
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "editor/lab_tool_panel.h"

namespace ui {
class ImageView;
class Label;
}

namespace vl {

class CustomSliderView;
class CustomSegmentedControl;

class LabGeometryPanels : public LabToolPanel {
public:
    enum class Kind { Ratio, Spacing, Padding, Scale, Corner };

    static std::shared_ptr<LabGeometryPanels> itemRatioAction(const std::shared_ptr<LaboratoryViewController>& e);
    static std::shared_ptr<LabGeometryPanels> itemSpacingAction(const std::shared_ptr<LaboratoryViewController>& e);
    static std::shared_ptr<LabGeometryPanels> paddingAction(const std::shared_ptr<LaboratoryViewController>& e);
    static std::shared_ptr<LabGeometryPanels> scaleAction(const std::shared_ptr<LaboratoryViewController>& e);
    static std::shared_ptr<LabGeometryPanels> cornerAction(const std::shared_ptr<LaboratoryViewController>& e);

    Kind kind() const { return kind_; }
    // Ratio panel: the list shown, whether its first entry is the photo's own ratio.
    const std::vector<std::string>& ratioTitles() const { return ratioTitles_; }
    bool allowOriginal() const { return allowOriginal_; }
    // A pick of entry k with ratio r (as the ratio list reports it).
    void pickRatio(std::int64_t k, double r);

    // Spacing and corner slider, scale slider (the editor's mSlider), the spacing direction.
    const std::shared_ptr<CustomSliderView>& itemSpacingSlider() const { return itemSpacingSlider_; }
    const std::shared_ptr<CustomSegmentedControl>& spacingTypeControl() const { return spacingTypeControl_; }
    // Padding: left, top, right, bottom (top and left only in the two-row layout).
    const std::shared_ptr<CustomSliderView>& padSlider(int side) const { return padSliders_[side]; }
    const std::shared_ptr<ui::Label>& padLabel(int side) const { return padLabels_[side]; }
    const std::shared_ptr<ui::ImageView>& padIcon(int side) const { return padIcons_[side]; }
    bool fourSides() const { return fourSides_; }

    void close(LaboratoryViewController& editor) override;

private:
    using LabToolPanel::LabToolPanel;
    void openRatio();
    void openSpacing();
    void openPadding();
    void openScale();
    void openCorner();

    Kind kind_ = Kind::Ratio;
    std::vector<std::string> ratioTitles_;
    bool allowOriginal_ = false;
    LabNodePtr editingSlot_;
    std::shared_ptr<CustomSliderView> itemSpacingSlider_;
    std::shared_ptr<CustomSegmentedControl> spacingTypeControl_;
    std::shared_ptr<CustomSliderView> padSliders_[4];
    std::shared_ptr<ui::Label> padLabels_[4];
    std::shared_ptr<ui::ImageView> padIcons_[4];
    bool fourSides_ = false;
};

}  // namespace vl
