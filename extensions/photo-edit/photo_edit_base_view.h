#pragma once
// PhotoEditBaseView: the plug-in's base canvas. It holds one picture and its crop, fits itself into
// a maximum size at a canvas ratio, and lets the user zoom and move the picture inside a clipping
// window. Subclasses render their own exportImage.
//
// The crop is kept in units of the picture's own size, so it does not depend on the display scale:
// (xRatio, yRatio) is the picture's top-left corner relative to the window's, divided by the shown
// picture's width and height (0 or negative); (widthRatio, heightRatio) is the window's size divided
// by the same (1 or less). In picture pixels the crop is (-xRatio W, -yRatio H, widthRatio W,
// heightRatio H).

#include <memory>
#include <string>

#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

namespace ui {
class PinchGestureRecognizer;
class PanGestureRecognizer;
}  // namespace ui

namespace vl::photoedit {

// The plug-in's accent colour.
gfx::Color accentColor();

struct Crop {
    double xRatio = 0, yRatio = 0, widthRatio = 1, heightRatio = 1;
    friend bool operator==(const Crop&, const Crop&) = default;
};

// The centred crop of a picture of (clamped) size W x H and ratio r for a target ratio t: the whole
// picture for t <= 0.
Crop centredCrop(double t, long W, long H, double r);

class PhotoEditBaseView : public ui::View {
public:
    const gfx::ImagePtr& image() const { return image_; }
    virtual void setImage(gfx::ImagePtr image);

    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::shared_ptr<ui::View>& imgMaskView() const { return imgMaskView_; }
    const std::shared_ptr<ui::ImageView>& srcImageView() const { return srcImageView_; }

    const std::optional<gfx::Color>& canvasColor() const { return canvasColor_; }
    virtual void setCanvasColor(std::optional<gfx::Color> color);

    double ratio() const { return ratio_; }
    void setRatio(double ratio) { ratio_ = ratio; }
    std::string ratioString = "1:1";

    const Crop& crop() const { return crop_; }
    void setCrop(const Crop& crop) { crop_ = crop; }
    double targetRatio() const { return targetRatio_; }

    // Below 2 reads as 1.
    long srcImageWidth() const { return srcImageWidth_ < 2 ? 1 : srcImageWidth_; }
    long srcImageHeight() const { return srcImageHeight_ < 2 ? 1 : srcImageHeight_; }
    // 0 or less reads as 1.
    double srcImageRatio() const { return srcImageRatio_ <= 0 ? 1 : srcImageRatio_; }
    gfx::Size maxSize() const { return maxSize_; }

    // The centred crop for a target aspect ratio; changes no layout.
    void setupImageWithTargetRatio(double targetRatio);
    // Fits the canvas into `size` at the canvas ratio.
    virtual void setupViewWithMaxSize(gfx::Size size);
    // Lays the picture view out for the window's width under the current crop.
    void setupImageView();
    // The whole picture's frame for a window of `width` under the current crop.
    gfx::Rect frameWithWidth(double width) const;
    // The rendered result; the base renders nothing.
    virtual gfx::ImagePtr exportImage() { return nullptr; }

    // The picture gestures.
    void imagePinchAction(ui::PinchGestureRecognizer& gesture);
    void imagePanAction(ui::PanGestureRecognizer& gesture);
    // Brings the picture back over the whole window, then stores the crop.
    void adjustImageView();
    void finishPinch();
    // The crop the picture view shows now.
    void storeCropFromPictureView();

    const std::shared_ptr<ui::PinchGestureRecognizer>& imagePinchGesture() const { return imagePinchGesture_; }
    const std::shared_ptr<ui::PanGestureRecognizer>& imagePanGesture() const { return imagePanGesture_; }

protected:
    void initView() override;

    gfx::ImagePtr image_;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::View> imgMaskView_;
    std::shared_ptr<ui::ImageView> srcImageView_;
    std::optional<gfx::Color> canvasColor_;
    double ratio_ = 1;
    Crop crop_;
    double targetRatio_ = 0;
    long srcImageWidth_ = 0, srcImageHeight_ = 0;
    double srcImageRatio_ = 0;
    gfx::Size maxSize_;
    std::shared_ptr<ui::PinchGestureRecognizer> imagePinchGesture_;
    std::shared_ptr<ui::PanGestureRecognizer> imagePanGesture_;
};

}  // namespace vl::photoedit
