#pragma once
// LabFramePanels: the frame panel of the framed-photo template (a plain border with four side
// widths, or a picture frame) and the stroke panel (one width and one colour for the templates
// whose slots or cells have a stroke; also the palette template's two background colours).
//
// The stroke slider opens at the current width: the first slot's where the stroke is each slot's
// own (8, 9, 57), the template's elsewhere (its hooks).
//
// Main thread only.

#include <memory>
#include <optional>

#include "editor/lab_tool_panel.h"
#include "panels/color_value.h"

namespace ui {
class Label;
}

namespace vl {

class CustomSegmentedControl;
class CustomSliderView;
class ImageCollectionView;

class LabFramePanels : public LabToolPanel {
public:
    static std::shared_ptr<LabFramePanels> photoFrameAction(const std::shared_ptr<LaboratoryViewController>& e);
    static std::shared_ptr<LabFramePanels> borderAction(const std::shared_ptr<LaboratoryViewController>& e);
    // The stroke panel with `color` marked in its strip (the palette's background regions).
    static std::shared_ptr<LabFramePanels> editBorderColorAction(const std::shared_ptr<LaboratoryViewController>& e,
                                                                 std::optional<gfx::Color> color);

    bool framePanel() const { return framePanel_; }
    // Frame panel: 0 left, 1 right, 2 top, 3 bottom.
    const std::shared_ptr<CustomSliderView>& sideSlider(int side) const { return sideSliders_[side]; }
    const std::shared_ptr<ImageCollectionView>& frescoListView() const { return frescoListView_; }
    const std::shared_ptr<CustomSegmentedControl>& borderTypeControl() const { return borderTypeControl_; }

    void frameTypeChanged(std::int64_t index);
    void frameColorChosen(const ColorValue& colors);
    void sideMoved(int side, double v);
    void pictureFrameChosen(const gfx::ImagePtr& picture, std::int64_t index);
    void strokeWidthMoved(double v);
    void strokeColorChosen(const ColorValue& colors);

    void close(LaboratoryViewController& editor) override;

private:
    using LabToolPanel::LabToolPanel;
    void buildFrame();
    void buildStroke();
    void showFrameType(std::int64_t index);

    bool framePanel_ = false;
    std::shared_ptr<CustomSegmentedControl> borderTypeControl_;
    std::shared_ptr<CustomSliderView> sideSliders_[4];
    std::shared_ptr<ui::Label> sideLabels_[4];
    std::shared_ptr<ImageCollectionView> frescoListView_;
    std::vector<gfx::ImagePtr> frames_;
};

}  // namespace vl
