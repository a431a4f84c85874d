#pragma once
// The drawing operations of the public function set: pictures of views and layers (every export
// goes through one of the two screenshots), scaling, cropping, rounding, framing and turning
// images, and the fast box blur of blurred backgrounds.
//
// PublicFunction is a namespace of stateless functions (its date and text operations live in
// date_function.h, its saving operations in save_function.h). Points are layout units; a bitmap
// made at scale s has s pixels per point; canvases "in pixels" give images of scale 1. Angles are
// in degrees unless said otherwise. Results are never opaque unless said otherwise, and are
// nullptr for a null image or when no bitmap can be made (an empty or huge size).
//
// Everything except screenshotWithView may run on any thread; screenshotWithView draws a view
// hierarchy and runs on the main thread only.

#include <memory>

#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

namespace ui {
class Layer;
class View;
}  // namespace ui

namespace vl::PublicFunction {

// The view's bounds at the main screen's scale: the view hierarchy drawn, then its layer rendered
// over it with the origin moved down by `offset` points.
gfx::ImagePtr screenshotWithView(const std::shared_ptr<ui::View>& view, double offset);
// The layer's bounds size at `scale`.
gfx::ImagePtr screenshotWithLayer(const std::shared_ptr<const ui::Layer>& layer, double scale);

// The image covering `size` (points, aspect fill, centred) at the image's own scale; nullptr when
// the image or the target has no area.
gfx::ImagePtr scaleImage(const gfx::ImagePtr& image, gfx::Size size);
// The rectangle (pixels of the stored bitmap) cut out onto a canvas of the rectangle's size, scale
// 1, the piece in its lower-left corner; what lies outside the bitmap stays transparent.
gfx::ImagePtr clipWithImage(const gfx::ImagePtr& image, const gfx::Rect& clipRect);
// The image clipped to a rounded rectangle of `radius` pixels (0: the whole rectangle), scale 1.
gfx::ImagePtr createRoundedRectImage(const gfx::ImagePtr& image, long radius);
// The image on an opaque canvas `borderWidth` larger on every side, filled with the colour.
gfx::ImagePtr addBorderToImage(const gfx::ImagePtr& image, long borderWidth, const gfx::Color& borderColor);
// The image turned by `angle` degrees (clockwise on screen) on a square canvas as large as its
// diagonal, at `scale` (0: the main screen's scale): nothing is cut off.
gfx::ImagePtr rotateImage(const gfx::ImagePtr& image, double angle, double scale = 0);
// The image turned by `angle` degrees (counter-clockwise in the result) and centred in a canvas of
// `targetSize` pixels, scale 1; without alpha the canvas is opaque black.
gfx::ImagePtr rotateImage(const gfx::ImagePtr& image, long angle, gfx::Size targetSize, bool hasAlpha);
// The image turned a quarter turn counter-clockwise into a new bitmap (height x width).
gfx::ImagePtr landscapeImageRef(const gfx::ImagePtr& image);
// One box convolution over the raw bitmap with the kernel boxBlurKernelForRadius(blurRadius): 0
// gives an unblurred copy, 0.5 a kernel of 21, 1 of 41, anything above 1 or below 0 of 21. Scale 1.
gfx::ImagePtr gaussianBlurFilterWithImage(const gfx::ImagePtr& image, double blurRadius);
int blurKernelForRadius(double blurRadius);
double lengthBetweenPoint(gfx::Point point, gfx::Point anotherPoint);

}  // namespace vl::PublicFunction
