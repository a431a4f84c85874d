#pragma once
// LabCanvasPanel: the canvas tool: one colour, a gradient with a direction, or a picture (a slot's
// photo blurred, a photo from the library, or one of the framed-photo template's walls) behind the
// template's slots. Every choice is written at once into the template and, when the editor styles
// the border tool's slot, into that slot's model too.
//
// Each picture entry keeps the index of the slot it shows, so a slot without a library photo
// before it does not shift the choice.
//
// Main thread only. Thumbnails are fetched synchronously while the panel is built (the library is
// local).

#include <memory>
#include <vector>

#include "editor/lab_panel_table.h"
#include "editor/lab_tool_panel.h"
#include "panels/color_value.h"

namespace vl {

class CustomSegmentedControl;
class ImageCollectionView;

class LabCanvasPanel : public LabToolPanel {
public:
    static std::shared_ptr<LabCanvasPanel> open(const std::shared_ptr<LaboratoryViewController>& editor);

    const std::shared_ptr<CustomSegmentedControl>& typeControl() const { return canvasTypeControl_; }
    const std::shared_ptr<CustomSegmentedControl>& directionControl() const { return canvasDirectionControl_; }
    const std::shared_ptr<ImageCollectionView>& pictureList() const { return maskListView_; }
    const std::vector<lab_panels::CanvasPicture>& pictures() const { return pictures_; }

    // The type control changed (0 colour, 1 gradient, 2 picture).
    void typeChanged(std::int64_t index);
    void directionChanged(std::int64_t direction);
    void colorsChosen(const ColorValue& colors);
    void pictureChosen(std::int64_t k);
    void blurMoved(double v);
    void blurReleased(double v);
    // The custom colour popup ("+") returned colours.
    void customColors(const ColorValue& colors);
    // "+": opens the custom colour popup.
    void colorMoreAction();

    void close(LaboratoryViewController& editor) override;

private:
    using LabToolPanel::LabToolPanel;
    void build();
    void showType(std::int64_t index);

    std::shared_ptr<CustomSegmentedControl> canvasTypeControl_, canvasDirectionControl_;
    std::shared_ptr<ImageCollectionView> maskListView_;
    std::vector<lab_panels::CanvasPicture> pictures_;
};

}  // namespace vl
