#pragma once
// PanoLabView: the catalogue picture of the camera modes (LabType 10): a white rounded tile in four
// quarters, three light grey panels with white photo tiles (one small tile, two tall ones, four in
// a square) and a black camera icon in the fourth. Plain views, no template: the catalogue sets
// its frame and calls setupViews on every layout (it has no layoutSubviews of its own).

#include <memory>
#include <vector>

#include "canvas/lab_registry.h"

namespace ui {
class ImageView;
}

namespace vl {

class PanoLabView : public LabTileView {
public:
    static constexpr LabType kLabType = 10;

    std::shared_ptr<ui::View> firstView, secondView, thirdView;   // the grey panels
    std::vector<std::shared_ptr<ui::View>> firstArray, secondArray, thirdArray;
    std::shared_ptr<ui::ImageView> cameraView;

    // The panel grey, Display P3 (226, 232, 234).
    static gfx::Color panelColor();

    void setupViews() override;

    // Registers the tile for LabType 10 with LabRegistry.
    static void registerTile();

protected:
    void initView() override;
};

}  // namespace vl
