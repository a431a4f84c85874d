#pragma once
// gfx::ImageRenderer: an offscreen drawing context measured in points at a scale, giving a
// gfx::Image of that scale (the classic "begin an image context with size, opaque flag and scale").
//
// Pixel size: each side is points x scale rounded UP to a whole pixel (values within 1e-6 of a whole
// number are taken as that number), so nothing drawn inside the requested size is ever cut off:
// 887.2 x 1920 pt at scale 2 gives 1775 x 3840 px. Callers that want a truncated canvas truncate the
// size they pass. The image's size in points is its pixel size divided by the scale.
//
// The context is Display P3, has a top-left origin (y down) and a CTM scaled by the scale. A
// non-opaque renderer always has alpha (premultiplied first) and starts transparent; an opaque one
// has none (none skip first) and starts black.

#include <functional>
#include <memory>

#include "platform/gfx/context.h"

namespace gfx {

class ImageRenderer {
public:
    // nullptr for an empty or non-finite size, a non-positive or non-finite scale (0 means the
    // default scale, see setDefaultScale), or a bitmap over the pixel cap.
    static std::unique_ptr<ImageRenderer> begin(Size points, bool opaque, double scale);

    // The scale used when 0 is passed (the main screen's scale; 1 until the UI layer sets it).
    static void setDefaultScale(double scale);
    static double defaultScale();

    // The pixel size begin() would use; false when it would give no context.
    static bool pixelSizeFor(Size points, double scale, int* pixelWidth, int* pixelHeight);

    BitmapContext& context() { return *context_; }
    Size size() const { return size_; }      // as requested, in points
    double scale() const { return scale_; }
    bool opaque() const { return opaque_; }

    // The picture drawn so far, with the renderer's scale (see BitmapContext::makeImage).
    ImagePtr image() { return context_->makeImage(); }

private:
    ImageRenderer() = default;
    std::unique_ptr<BitmapContext> context_;
    Size size_;
    double scale_ = 1;
    bool opaque_ = false;
};

// Begins a renderer, runs `draw` on its context and returns the image; nullptr when no renderer
// could be made (then `draw` is not called).
ImagePtr renderImage(Size points, bool opaque, double scale, const std::function<void(BitmapContext&)>& draw);

}  // namespace gfx
