#pragma once
// SingleMaskView (lab type 11): one photo seen through the shape of a mask picture (opaque where
// the photo shows), a square as large as the canvas's shorter side, on a plain or gradient canvas.
// On a canvas that is not square (ratio more than 0.1 from 1) a round handle in the square's
// top-right corner drags it along; it snaps to the canvas's middle lines within 5 points. The
// square sits at contentCenter (fractions of the canvas), so the canvas and the export agree; a
// near-square ratio puts it back in the middle.
//
// The export gives the requested width to the canvas's shorter side; the photo is fetched on the
// worker at the square's pixels, cut by the mask stretched to the square and drawn at
// contentCenter, exactly the reported size. A clear first canvas colour leaves alpha outside the
// shape. The photo's own metadata is read again for every export.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "canvas/lab_settings.h"

namespace ui {
class Layer;
class PanGestureRecognizer;
class View;
}  // namespace ui

namespace vl {

class CustomBlurButton;

struct SingleMaskSettings : LabSettingsModel<SingleMaskSettings, LabSettings> {
    gfx::Size contentCenter{0.5, 0.5};   // the square's centre: width x, height y of the canvas
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("contentCenter", &SingleMaskSettings::contentCenter);
    }
};

struct SingleMaskExportState : LabExportState {
    gfx::ImagePtr maskImage;
    gfx::Rect photoFrame;   // the slot's picture in the square, canvas points
    double side = 0;        // the square's side, canvas points
    gfx::Point contentCenter{0.5, 0.5};
    bool photoExpected = false;
};

class SingleMaskView : public LabBaseView {
public:
    static constexpr LabType kLabType = 11;
    static constexpr int kMaskCount = 16;
    explicit SingleMaskView(bool thumb = false) : LabBaseView(thumb) {}

    std::shared_ptr<ui::View> bodyView;
    LabItemViewPtr itemView;
    std::shared_ptr<ui::Layer> imgMaskLayer;
    std::shared_ptr<CustomBlurButton> panButton;
    gfx::ImagePtr maskImage;

    // The bundle's mask picture `number` (1 to 16); null when it cannot be loaded.
    static gfx::ImagePtr maskPicture(int number);
    // Whether a canvas ratio counts as square (within 0.1 of 1): no handle, the square centred.
    static bool squareRatio(double ratio);

    gfx::Point contentCenter() const;
    void setContentCenter(gfx::Point centre);
    // Shows the shape at once.
    void setMaskImage(gfx::ImagePtr image);
    void setupPanButton();
    void panMoveAction(ui::PanGestureRecognizer& gesture);

    void setupViews() override;
    void reloadDataAtIndex(long index) override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    // Encoded in strips as they are drawn (canvas/layer_tree_export.h).
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<SingleMaskSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<SingleMaskExportState>(); }

private:
    std::shared_ptr<ui::PanGestureRecognizer> moveGesture_;
};

}  // namespace vl
