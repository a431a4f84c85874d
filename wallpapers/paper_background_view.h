#pragma once
// PaperBackgroundView: the background shared by the collage and bubble papers: a colour value
// (one colour solid, two or more a gradient) or a blurred picture (a library asset or an image)
// that always covers the paper and that the user may move and scale on the framed-photo paper.
//
// Z-order from the back: the paper's own background colour, bgImageView, bgGradientLayer. The
// papers add their own content above these.
//
// Main thread only, except the blur of the picture (the loader's thread for an asset, a global
// queue for an image); a blurred picture that arrives after the background moved on is dropped.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/photos/asset.h"
#include "platform/ui/gesture.h"
#include "platform/ui/view.h"

namespace ui {
class GradientLayer;
class ImageView;
class PanGestureRecognizer;
class PinchGestureRecognizer;
}  // namespace ui

namespace vl {

// The blur radius of a wallpaper background picture.
inline constexpr double kPaperBlurRadius = 40;
// The pixel size an asset background is fetched at.
inline constexpr double kPaperBackgroundSide = 1080;

class PaperBackgroundView : public ui::View, public ui::GestureRecognizerDelegate {
public:
    std::int64_t bgIdx = 0;                  // the editor's background entry; not read here
    std::optional<photos::Asset> bgAsset;
    gfx::ImagePtr bgImage;
    bool showBlurBg = false;
    std::vector<gfx::Color> canvasColorArray{gfx::Color::clear()};
    std::int64_t canvasDirection = 2;        // GradientDirection

    std::shared_ptr<ui::ImageView> bgImageView;
    std::shared_ptr<ui::GradientLayer> bgGradientLayer;
    std::shared_ptr<ui::PanGestureRecognizer> bgPanGesture;      // only on an interactive background
    std::shared_ptr<ui::PinchGestureRecognizer> bgPinchGesture;

    // Applies showBlurBg, canvasColorArray, canvasDirection, bgAsset and bgImage.
    void setupBackground();
    // Sizes the picture to cover the paper, centred, from the asset's pixel aspect (or the image's;
    // the paper's own without either size). Does nothing without an asset or image.
    void setupBgView();

    void bgPanAction(ui::PanGestureRecognizer& gesture);
    void bgPinchAction(ui::PinchGestureRecognizer& gesture);
    // Snaps a picture that uncovered a side back to cover the paper (0.3 s, ease-out).
    void adjustImageView();
    void finishPinch();

protected:
    // Adds the picture view and the gradient layer; with `interactive` the picture takes touches.
    void buildBackground(bool interactive);
    // Puts the picture's pan and pinch recognisers on `view`: the picture itself, or a view lying
    // over it that passes its own empty area on to the picture.
    void installBackgroundGestures(ui::View& view);

private:
    void loadBlurredPicture();
    std::uint64_t blurGeneration_ = 0;       // bumped by every background change
};

}  // namespace vl
