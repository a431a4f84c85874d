#pragma once
// SingleCameraView (lab type 47): one round photo inside a camera-lens graphic standing on the
// canvas background. The lens is a dark grey disc (1.4 k s across, s the canvas's shorter side and
// k = kernelRatio) holding a darker disc (1.3 k s) and the photo circle (k s). Dragging the rim
// moves the lens freely; pinching outside the photo resizes it; inside the photo the slot's own
// pan and pinch re-frame the picture.
//
// The export is opaque: the background, the lens graphic with lighter greys (64 and 32 over 255),
// then the photo cropped and rounded to a circle, all centred at the lens centre. The shorter side
// is the requested width. Drawn in bands, each band draws only the lens rows and the part of the
// photo that it shows.

#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_item_view.h"
#include "canvas/lab_settings.h"
#include "editor/lab_size_rules.h"
#include "platform/ui/gesture.h"

namespace vl {

struct SingleCameraSettings : LabSettingsModel<SingleCameraSettings, LabSettings> {
    double kernelRatio = 0.5;    // the photo circle over the canvas's shorter side
    double ratioCenterX = 0.5;   // the lens centre as canvas fractions
    double ratioCenterY = 0.5;
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("kernelRatio", &SingleCameraSettings::kernelRatio);
        visit("ratioCenterX", &SingleCameraSettings::ratioCenterX);
        visit("ratioCenterY", &SingleCameraSettings::ratioCenterY);
    }
};

struct SingleCameraExportState : LabExportState {
    gfx::ImagePtr ovalImage;     // the lens graphic at the export's size, made by the whole picture's render
    double screenScale = 1;
    double kernelRatio = 0.5;    // the lens of the export, as ovalImageFor takes it
    double minWidth = 0;
};

class SingleCameraView : public LabBaseView {
public:
    static constexpr LabType kLabType = 47;
    explicit SingleCameraView(bool thumb = false) : LabBaseView(thumb) {}

    gfx::Color outsideColor;
    gfx::Color innerColor;
    std::shared_ptr<ui::View> contentView;    // the lens disc
    std::shared_ptr<ui::View> innerView;      // the inner disc
    LabItemViewPtr itemView;                  // the round photo
    std::shared_ptr<ui::PinchGestureRecognizer> contentPinchGesture;   // on the canvas
    std::shared_ptr<ui::PanGestureRecognizer> contentPanGesture;       // on the lens

    double kernelRatio() const;
    gfx::Point ratioCenter() const;

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void enableSubviews(bool enable) override;

    // The lens gestures leave touches on the photo to the slot (the canvas is the recognisers'
    // delegate, as it is its scroll pan's).
    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;
    void containerPinchAction(ui::PinchGestureRecognizer& gesture);
    void contentPanAction(ui::PanGestureRecognizer& gesture);

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    // The same picture drawn and encoded in bands (on an opaque canvas).
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // The lens graphic of an export of shorter side m at screen scale e: a clear square of
    // trunc(1.5 k m / e) points with the two discs centred in it.
    static gfx::ImagePtr ovalImageFor(double kernelRatio, double m, double e);
    // The editor's canvas: minWidth wide at the canvas ratio, capped at the height available.
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<SingleCameraSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<SingleCameraExportState>(); }
};

}  // namespace vl
