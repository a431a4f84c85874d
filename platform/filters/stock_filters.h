#pragma once
// The stock filters of the pipeline, each with its defaults:
// - SepiaFilter: the published sepia matrix, rows (0.393, 0.769, 0.189), (0.349, 0.686, 0.168),
//   (0.272, 0.534, 0.131), at full intensity.
// - LookupFilter: a colour look-up through a Hald picture (input 1) of level 8 (512 x 512 pixels, a
//   64-step cube, red fastest), trilinear.
// - SoftEleganceFilter: look-up through picture 1, a Gaussian blur (sigma 10 px) of that result
//   mixed back over it at 0.14, then look-up through picture 2.
// - TiltShiftFilter: a Gaussian blur (sigma = blurRadiusInPixels, 30 by default) mixed in outside a
//   sharp band from 0.4 to 0.6 of the height, reaching full blur 0.2 beyond each edge (smoothstep).
// - GrayscaleFilter: gfx::grayscale.
// - SmoothToonFilter: a Gaussian blur of sigma 2 px, then edges (Sobel magnitude of the luminance
//   above 0.2) drawn black and the rest posterised to 10 levels.
// - SketchFilter: 1 - the Sobel magnitude of the luminance.
// - MosaicFilter: tiles from a tile picture at input 1; without one it never draws.
// - GaussianBlurFilter: sigma = blurRadiusInPixels (2 by default), edges repeated.
// - BulgeDistortionFilter: centre (0.5, 0.5), radius 0.25 and scale 0.5 by default; the radius is a
//   fraction of the width, as distances are measured in width units.
// - AverageLuminanceThresholdFilter: white where the luminance is above the picture's mean, black
//   elsewhere.
// - AlphaBlendFilter: input 1 over input 0 at mix (times input 1's alpha).
//
// Luminance here is (0.2125, 0.7154, 0.0721) on the stored values. Results keep input 0's alpha.

#include <memory>

#include "platform/filters/pipeline.h"

namespace filters {

class SepiaFilter : public Filter {
public:
    static std::shared_ptr<SepiaFilter> create();

protected:
    SepiaFilter() : Filter(1) {}
};

class LookupFilter : public TwoInputFilter {
public:
    static std::shared_ptr<LookupFilter> create();

protected:
    LookupFilter() : TwoInputFilter(2) {}
    // Reads the picture once, then looks every pixel up. A picture that is not a square Hald picture
    // leaves the photo unchanged.
    FramebufferPtr render() override;
};

class AlphaBlendFilter : public TwoInputFilter {
public:
    static std::shared_ptr<AlphaBlendFilter> create(float mix = 0.5f);

protected:
    AlphaBlendFilter() : TwoInputFilter(2) {}
};

class GaussianBlurFilter : public Filter {
public:
    static std::shared_ptr<GaussianBlurFilter> create();
    double blurRadiusInPixels() const { return radius_; }
    void setBlurRadiusInPixels(double radius) { radius_ = radius; }

protected:
    GaussianBlurFilter() : Filter(1) {}
    FramebufferPtr render() override;
    double radius_ = 2;
};

// A group whose pictures are given by the caller (the look-up pictures).
class SoftEleganceFilter : public FilterGroup {
public:
    // nullptr when a picture is missing.
    static std::shared_ptr<SoftEleganceFilter> create(const gfx::ImagePtr& lookup1, const gfx::ImagePtr& lookup2);

private:
    SoftEleganceFilter() = default;
    std::shared_ptr<Picture> picture1_, picture2_;
};

class TiltShiftFilter : public FilterGroup {
public:
    static std::shared_ptr<TiltShiftFilter> create();
    void setBlurRadiusInPixels(double radius);
    double blurRadiusInPixels() const;
    float topFocusLevel = 0.4f, bottomFocusLevel = 0.6f, focusFallOffRate = 0.2f;

private:
    TiltShiftFilter() = default;
    std::shared_ptr<GaussianBlurFilter> blur_;
};

class GrayscaleFilter : public Filter {
public:
    static std::shared_ptr<GrayscaleFilter> create();

protected:
    GrayscaleFilter() : Filter(1) {}
    FramebufferPtr render() override;
};

class SmoothToonFilter : public FilterGroup {
public:
    static std::shared_ptr<SmoothToonFilter> create();
    float threshold = 0.2f, quantizationLevels = 10;

private:
    SmoothToonFilter() = default;
};

class SketchFilter : public Filter {
public:
    static std::shared_ptr<SketchFilter> create();
    float edgeStrength = 1;

protected:
    SketchFilter() : Filter(1) {}
};

class MosaicFilter : public TwoInputFilter {
public:
    static std::shared_ptr<MosaicFilter> create();
    gfx::Size inputTileSize{0.125, 0.125}, displayTileSize{0.025, 0.025};
    float numTiles = 64;

protected:
    MosaicFilter() : TwoInputFilter(2) {}
};

class BulgeDistortionFilter : public Filter {
public:
    static std::shared_ptr<BulgeDistortionFilter> create();
    float radius() const { return radius_; }
    void setRadius(float r) { radius_ = r; }
    float scale() const { return scale_; }
    void setScale(float s) { scale_ = s; }
    gfx::Point center() const { return center_; }
    void setCenter(gfx::Point c) { center_ = c; }

protected:
    BulgeDistortionFilter() : Filter(1) {}
    FramebufferPtr render() override;
    float radius_ = 0.25f, scale_ = 0.5f;
    gfx::Point center_{0.5, 0.5};
};

class AverageLuminanceThresholdFilter : public Filter {
public:
    static std::shared_ptr<AverageLuminanceThresholdFilter> create();
    float thresholdMultiplier = 1;

protected:
    AverageLuminanceThresholdFilter() : Filter(1) {}
    FramebufferPtr render() override;
};

}  // namespace filters
