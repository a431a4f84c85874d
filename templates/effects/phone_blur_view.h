#pragma once
// PhoneBlurView (lab type 12): one photo shown in a device frame standing over a blurred copy of
// the same photo. In device editing (the editor's device and scale panels) the device is moved by
// its pan handle or by dragging its frame, scaled and turned by its drag handle, scaled by a pinch
// on the frame or the background, and reports itself on a tap; outside it the photo inside the
// screen is panned and pinched as in any slot.
//
// The device, its placement, the background and the shadow come back on the next launch: every
// export stores them under "lab-config-phoneblur" (canvas/lab_config.h) and the editor's instance
// reads them when it is built. Thumbnails ignore them but report hasConfig.
//
// The export puts the requested width on the canvas's longer side. A device turned by more than
// one degree is drawn turned with its shadow; one turned less is drawn upright. The picture has
// alpha only when the first canvas colour is clear.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_config.h"
#include "canvas/lab_item_view.h"
#include "canvas/lab_settings.h"
#include "platform/ui/gesture.h"

namespace ui {
class Layer;
class TapGestureRecognizer;
}  // namespace ui

namespace vl {

class CustomBlurButton;

struct PhoneBlurSettings : LabSettingsModel<PhoneBlurSettings, LabSettings> {
    double contentRatio = 1;       // the device's size relative to the canvas (see deviceSize)
    double contentCenterX = 0.5;   // the device's centre as canvas fractions
    double contentCenterY = 0.5;
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("contentRatio", &PhoneBlurSettings::contentRatio);
        visit("contentCenterX", &PhoneBlurSettings::contentCenterX);
        visit("contentCenterY", &PhoneBlurSettings::contentCenterY);
    }
};

struct PhoneBlurExportState : LabExportState {
    gfx::Rect bgRatioRect;            // the background picture's frame over the canvas size
    gfx::ImagePtr bgBlurImage;
    gfx::ConstBitmapPtr phoneImageRef;
    double screenScale = 1;
};

class PhoneBlurView : public LabBaseView {
public:
    static constexpr LabType kLabType = 12;
    explicit PhoneBlurView(bool thumb = false) : LabBaseView(thumb) {}

    std::shared_ptr<ui::View> containerView;   // the device's place; carries the shadow
    std::shared_ptr<ui::View> contentView;     // the device, turned; clips
    LabItemViewPtr itemView;                   // the photo in the screen
    std::shared_ptr<ui::Layer> phoneLayer;     // the frame picture over the photo
    std::shared_ptr<CustomBlurButton> panButton;
    std::shared_ptr<CustomBlurButton> dragButton;
    std::shared_ptr<ui::PinchGestureRecognizer> devicePinchGesture;   // on the canvas
    std::shared_ptr<ui::PinchGestureRecognizer> contentPinchGesture;  // on the container
    std::shared_ptr<ui::PanGestureRecognizer> contentPanGesture;
    std::shared_ptr<ui::TapGestureRecognizer> contentTapGesture;
    gfx::ConstBitmapPtr phoneImageRef;         // the node's frame picture, as shown
    double dragAngle = 0;
    gfx::Point dragCenter;
    gfx::Rect bgRatioRect;

    double contentRatio() const;
    void setContentRatio(double ratio);
    gfx::Point contentCenter() const;
    void setContentCenter(gfx::Point centre);
    bool editingDevice() const { return editingDevice_; }
    // Handles shown, photo locked and the green border while editing.
    void setEditingDevice(bool editing);

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void setupContainerBackground() override;
    void setupShadow() override;
    // Lays the device out on the canvas (see deviceSize) and places the handles.
    void reloadDeviceView();
    void setupPanDragButton();
    void saveConfig() override;

    // Gesture steps, by recogniser state and the step's translation or scale.
    void panMoveStep(ui::GestureRecognizerState state, gfx::Point translation);
    void dragMoveStep(ui::GestureRecognizerState state, gfx::Point translation);
    void contentPanStep(ui::GestureRecognizerState state, gfx::Point translation);
    void pinchStep(ui::GestureRecognizerState state, double scale);
    void contentTapAction();
    bool shouldReceiveTouch(ui::GestureRecognizer* recognizer, const ui::Touch* touch) override;

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    // The same picture drawn and encoded in bands (on an opaque canvas).
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // The device's size on a canvas of `canvas` points whose width / height is `canvasRatio`:
    // phones (id below 100) and devices narrower than the canvas by the height (contentRatio of it),
    // then narrowed to contentRatio of the width when too wide; wider large devices by the width
    // when landscape, else by the height.
    static gfx::Size deviceSize(const DeviceModel& device, gfx::Size canvas, double canvasRatio, double contentRatio);
    // The export size: the longer side is trunc(minWidth), the other follows the canvas, truncated.
    static gfx::Size exportSize(gfx::Size viewSize, double minWidth);
    // The stored settings as the canvas holds them now.
    PhoneBlurConfig currentConfig() const;
    gfx::Size canvasSizeForWidth(double width, double maxHeight) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<PhoneBlurSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<PhoneBlurExportState>(); }

private:
    void applyStoredConfig(PhoneBlurConfig& config);
    bool editingDevice_ = false;
    std::int64_t storedDeviceId_ = -1;
    std::int64_t storedColorIndex_ = -1;
    double storedAngle_ = 0;
};

}  // namespace vl
