#pragma once
// DoubleMaskView (lab type 19): two photos, each seen through a mask picture ("left-mask-n",
// "right-mask-n"), inside a square body on a plain canvas: staggered (left high, right low) when
// the windows are at most 0.71 of the body high, else side by side meeting at the middle. Both
// windows take the left mask's width-to-height ratio, on screen and in the export.
//
// The body sits at contentCenter (fractions of the canvas), so a body dragged with its handle on a
// canvas that is not square stays put over a new layout and matches the export; a canvas ratio
// within 0.1 of 1 puts it back in the middle and hides the handle and the dashed outline.
//
// Touches are the canvas's own: the body's rising diagonal divides the left photo (above) from the
// right one (below). A tap selects (or, again, deselects) a photo; a pinch or pan moves the photo
// inside its window and snaps back to cover it. The pan and zoom live in the photo views only:
// the nodes' crops are not written.
//
// Export: prepareWithMinWidth renders each masked photo at most m / 2 pixels high (the photos are
// fetched there, on the main thread; a library photo's rows are streamed straight into its window
// through the mask, both windows at once); the renderer composes the two pictures and the background
// into exactly the reported size. Metadata by SameDayMetadataRule, recomputed on every export.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canvas/lab_base_view.h"
#include "canvas/lab_settings.h"

namespace ui {
class ImageView;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class ShapeLayer;
class TapGestureRecognizer;
class Layer;
class View;
}  // namespace ui

namespace vl {

class CustomBlurButton;

struct DoubleMaskSettings : LabSettingsModel<DoubleMaskSettings, LabSettings> {
    double maxHeightRatio = double(0.7f);   // window height over the body side
    gfx::Size contentCenter{0.5, 0.5};      // the body's centre: width x, height y of the canvas
    template <class Visit>
    static void fields(Visit&& visit) {
        LabSettings::fields(visit);
        visit("maxHeightRatio", &DoubleMaskSettings::maxHeightRatio);
        visit("contentCenter", &DoubleMaskSettings::contentCenter);
    }
};

struct DoubleMaskExportState : LabExportState {
    gfx::ImagePtr leftRenderImage, rightRenderImage;
    gfx::Rect leftMaskRect, rightMaskRect;   // windows in the body, points
    gfx::Point contentCenter;
    double screenScale = 1;
};

// The windows of a body of side b: (left, right) frames in the body.
struct DoubleMaskLayout {
    gfx::Rect left, right;
    bool staggered = false;
};

class DoubleMaskView : public LabBaseView {
public:
    static constexpr LabType kLabType = 19;
    explicit DoubleMaskView(bool thumb = false) : LabBaseView(thumb) {}

    bool editLeft = false;
    std::shared_ptr<ui::View> bodyView;
    std::shared_ptr<ui::ShapeLayer> bodyDashLayer;
    std::shared_ptr<ui::View> leftView, rightView;
    std::shared_ptr<ui::View> leftItemView, rightItemView;
    std::shared_ptr<ui::ImageView> leftImgView, rightImgView;
    std::shared_ptr<ui::Layer> leftMaskLayer, rightMaskLayer;
    gfx::ImagePtr leftMaskImage, rightMaskImage;
    double leftMaskImgRatio = 1, rightMaskImgRatio = 1;
    std::shared_ptr<CustomBlurButton> panButton;
    gfx::Rect leftMaskRect, rightMaskRect, contentRect;

    double maxHeightRatio() const;
    gfx::Point contentCenter() const;

    // The bundle's masks of style n (1 to 3) and the style's window height (0.7, 0.8 or 1).
    static gfx::ImagePtr maskImage(bool left, long style);
    static double styleHeightRatio(long styleIndex);
    // Takes the masks and the height when the left mask is another picture; the caller then calls
    // setupViews.
    void setupWithLeftMaskImage(gfx::ImagePtr left, gfx::ImagePtr right, double maxHeightRatio);
    static DoubleMaskLayout windowLayout(double side, double maxHeightRatio, double maskRatio);
    // A window's picture of `bounds` pixels: the part of the node's library photo stretched over
    // `photoFrame` that shows in `visible`, clipped to `clipFrame` and seen through the alpha of
    // `mask` stretched over the window, streamed row by row from the file's `bytes` into the
    // window's pixels (no picture of the part besides). Its pixels are those of the part drawn into
    // a cleared context under the same clips. nullptr when the part cannot be streamed at the drawn
    // pixels (then it is drawn the usual way) or breaks off. Any thread.
    static gfx::ImagePtr maskedPhotoRows(const LabNode& node, const base::Value::Data& bytes, const gfx::Rect& photoFrame,
                                         const gfx::Rect& visible, const gfx::Rect& clipFrame, gfx::Size bounds,
                                         const gfx::ImagePtr& mask);

    void setupViews() override;
    void reloadDataAtIndex(long index) override;
    void highlightAtIndex(long index, bool highlighted) override;
    void enableSubviews(bool enable) override;
    gfx::Size prepareWithMinWidth(double minWidth) override;
    gfx::ImagePtr labScreenshotWithMinWidth(double minWidth) override;
    std::vector<std::uint8_t> labJPEGWithMinWidth(double minWidth, double quality, std::string* error) override;
    void adjustImageView() override;
    void finishPinch() override;
    void pinchAction(ui::PinchGestureRecognizer& gesture) override;
    void panAction(ui::PanGestureRecognizer& gesture) override;
    void tapAction(ui::TapGestureRecognizer& gesture);
    void panMoveAction(ui::PanGestureRecognizer& gesture);
    void setupPanButton();
    // Which photo a touch at `p` (body coordinates) means: taps take the left one on the diagonal,
    // pinches and pans the right one.
    long tapIndexAt(gfx::Point p) const;
    bool pinchLeftAt(gfx::Point p) const;

    static void registerLabs();

protected:
    void initView() override;
    LabSettingsPtr makeSettings() const override { return std::make_shared<DoubleMaskSettings>(); }
    LabExportStatePtr makeExportState() const override { return std::make_shared<DoubleMaskExportState>(); }

private:
    std::shared_ptr<ui::ImageView> editingImageView() const;
    std::shared_ptr<ui::View> editingWindow() const;

    std::shared_ptr<ui::TapGestureRecognizer> tapGesture_;
    std::shared_ptr<ui::PinchGestureRecognizer> pinchGesture_;
    std::shared_ptr<ui::PanGestureRecognizer> panGesture_;
    std::shared_ptr<ui::PanGestureRecognizer> moveGesture_;
    gfx::Point panTranslation_;
    bool gestureInside_ = false;
    std::uint64_t loadGeneration_[2] = {0, 0};
};

}  // namespace vl
