#pragma once
// The filter catalogue: a FilterType number and an image give the image under that look. Class
// operations only, no state; any thread.
//
//   0 the image itself ("Auto")      9 lomo               18 nashville
//   1 poster: nil (hosts lay their   10 tilt shift        19 process (photo effect)
//     own gradient over the photo)   11 grayscale         20 transfer (photo effect)
//   2 sepia                          12 toon              21 hudson
//   3 tressolin (look-up)            13 sketch            22 wine
//   4 pemBrisk (look-up)             14 mosaic: nil       23 osterMay: nil (no look)
//   5 soft elegance                  15 blur, radius 20   24 fisheye (bulge)
//   6 inkwell  7 rise  8 old style   16 chrome, 17 fade (photo effects)
//   any other number: nil
//
// A look of the pipeline returns a new image with the input's scale and orientation (it works on
// the stored bitmap); a photo effect returns an upright image of scale 1. Every call builds a fresh
// filter or look; the look pictures are decoded once per process and shared. Nothing is raised: a
// look that cannot be made gives nil and the caller keeps the unfiltered photo.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/filters/stock_filters.h"
#include "platform/gfx/image.h"

namespace vl {

using FilterType = std::int64_t;

class FilterHelper {
public:
    static gfx::ImagePtr filterImageWithType(FilterType type, const gfx::ImagePtr& srcImage);
    // The image blurred by a fresh Gaussian blur whose sigma is `blurRadius` pixels of its bitmap
    // (edges repeated); scale and orientation kept.
    static gfx::ImagePtr gaussianBlurFilterWithImage(const gfx::ImagePtr& image, double blurRadius);
    // The platform's photo effect of that name (filters::applyPhotoEffect); nil for an unknown name.
    static gfx::ImagePtr outputImageWithImage(const gfx::ImagePtr& image, const std::string& filterName);
    // The localized "Auto" for type 0; nothing for every other type.
    static std::optional<std::string> filterNameWithType(FilterType type);

    static gfx::ImagePtr sepiaFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr tressolinFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr pemBriskFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr softEleganceFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr inkwellFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr riseFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr oldStyleFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr lomoFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr tiltShiftFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr grayscaleFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr toonFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr sketchFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr mosaicFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr gaussianBlurFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr nashvilleFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr hudsonFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr wineFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr osterMayFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr fisheyeFilterWithImage(const gfx::ImagePtr& image);
    static gfx::ImagePtr amaroFilterWithImage(const gfx::ImagePtr& image);

    // The bulge filter type 24 uses for an image: its radius is a quarter of the image's width in
    // points. nullptr for a null image.
    static std::shared_ptr<filters::BulgeDistortionFilter> fisheyeFilterForImage(const gfx::ImagePtr& image);
    // The photo effect behind types 16, 17, 19 and 20 ("" for other types).
    static std::string photoEffectNameWithType(FilterType type);
};

}  // namespace vl
