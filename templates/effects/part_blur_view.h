#pragma once
// PartBlurView (lab type 76): one photo filling the canvas blurred, with one region left sharp and
// framed by one of five types: 0 a device whose screen shows the sharp part, 1 a camera lens (two
// rings around a sharp circle), 2 four staggered upright bars, 3 four viewfinder corner marks,
// 4 a rounded outline. The region is dragged (snapping to the centre lines within 2 points) and
// pinched; the editor picks the type, the device, the size and the blur radius.
//
// The sharp photo lies over the blurred one through a mask whose opening is the region
// (srcContentLayer). One layout function (regionLayout) places the region for the canvas and for
// the export, which renders the same stack at exactly the reported size; the shorter side is the
// requested width.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_settings.h"
#include "platform/ui/gesture.h"

namespace ui {
class ImageView;
class Layer;
}  // namespace ui

namespace vl {

struct PartBlurSettings : LabSettingsModel<PartBlurSettings, LabSettings> {
    std::int64_t type = 3;            // the region's frame, 0 to 4
    double contentRatio = double(0.6f);
    double contentCenterX = 0.5;      // the region's centre as fractions of the photo view
    double contentCenterY = 0.5;
    double borderRatio = double(0.04f);
    std::int64_t itemBorderWidth = 2;
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("type", &PartBlurSettings::type);
        visit("contentRatio", &PartBlurSettings::contentRatio);
        visit("contentCenterX", &PartBlurSettings::contentCenterX);
        visit("contentCenterY", &PartBlurSettings::contentCenterY);
        visit("borderRatio", &PartBlurSettings::borderRatio);
        visit("itemBorderWidth", &PartBlurSettings::itemBorderWidth);
    }
};

// Where the region lies, in the photo view's points.
struct PartBlurRegion {
    gfx::Rect overlay;                 // the region's frame
    gfx::Rect sharp;                   // the opening of the mask
    double sharpCorner = 0;
    double ring1 = 0, ring2 = 0;       // type 1: outer and inner ring widths
    std::array<gfx::Rect, 4> bars{};   // type 2: in the sharp rectangle's coordinates
    double markSize = 0;               // type 3: M
    double shotCorner = 0;             // types 3 and 4: D3
    bool sharpWhite = true;            // the opening is opaque (type 2 opens through its bars)
};

struct PartBlurExportState : LabExportState {
    gfx::Rect photoFrame;              // the photo view in canvas points
    gfx::ImagePtr bgBlurImage;
    gfx::ConstBitmapPtr phoneImageRef;
    double screenScale = 1;
};

class PartBlurView : public LabBaseView {
public:
    static constexpr LabType kLabType = 76;
    explicit PartBlurView(bool thumb = false) : LabBaseView(thumb) {}

    std::shared_ptr<ui::ImageView> blurImageView;   // the photo, blurred
    std::shared_ptr<ui::ImageView> srcImageView;    // the sharp photo through srcMaskLayer
    std::shared_ptr<ui::View> overlayView;          // the region; carries the gestures
    std::shared_ptr<ui::Layer> phoneLayer, cameraLayer, innerLayer;
    std::shared_ptr<ui::Layer> srcMaskLayer, srcContentLayer;
    std::shared_ptr<ui::Layer> blockBodyLayer, borderBodyLayer, shotBodyLayer;
    std::array<std::shared_ptr<ui::Layer>, 4> blkLayers, borLayers, shotItemLayers, shotShapeLayers;
    std::shared_ptr<ui::PanGestureRecognizer> phonePanGesture;
    std::shared_ptr<ui::PinchGestureRecognizer> phonePinchGesture;
    gfx::ConstBitmapPtr phoneImageRef;

    std::int64_t type() const;
    // A new type takes its region's default size and centre; the current one keeps them.
    void setType(std::int64_t type);
    double contentRatio() const;
    void setContentRatio(double ratio);
    gfx::Point contentCenter() const;
    void setContentCenter(gfx::Point centre);
    bool blurPending() const { return blurPending_; }

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void reloadDeviceView();
    void loadBlurBg() override;
    void blurAction() override;

    void phonePanStep(ui::GestureRecognizerState state, gfx::Point translation);
    void phonePinchStep(ui::GestureRecognizerState state, double scale);

    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    // The same picture drawn and encoded in bands (on an opaque canvas).
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;

    // The region of `s` on a photo view of `photo` size inside a canvas of `canvas` size.
    static PartBlurRegion regionLayout(const PartBlurSettings& s, gfx::Size photo, gfx::Size canvas,
                                       const DeviceModel* device);
    // The shorter side is trunc(minWidth); the other follows the canvas, truncated.
    static gfx::Size exportSize(gfx::Size viewSize, double minWidth);

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<PartBlurSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<PartBlurExportState>(); }

private:
    void showPicture(const gfx::ImagePtr& picture);
    std::uint64_t photoGeneration_ = 0;
    std::uint64_t blurGeneration_ = 0;
    bool blurPending_ = false;
    std::string shownSource_;   // the photo whose ratio last set the region's size
};

}  // namespace vl
