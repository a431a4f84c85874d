#pragma once
// Class operations of the photo-editing plug-in: the blurred background picture and layer
// renderings.

#include <memory>

#include "platform/gfx/image.h"

namespace ui {
class Layer;
class View;
}  // namespace ui

namespace vl::photoedit {

class BlurFunction {
public:
    // A Gaussian blur with standard deviation `blurRadius` pixels, the picture's edge pixels
    // repeated beyond its border so that the edges keep their colour; the result is the picture's
    // own upright size at scale 1. nullptr without a picture.
    static gfx::ImagePtr gaussianBlurFilterWithImage(const gfx::ImagePtr& image, double blurRadius);
};

class ScreenshotFunction {
public:
    // The layer rendered into a new bitmap with alpha of the layer's bounds size at `scale`; nullptr
    // when no bitmap can be made for that size.
    static gfx::ImagePtr screenshotWithLayer(const ui::Layer& layer, double scale);
    // The view's bounds rendered at the main screen's scale into a bitmap `offset` taller, the
    // drawing moved down by `offset`.
    static gfx::ImagePtr screenshotWithView(ui::View& view, double offset);
};

}  // namespace vl::photoedit
