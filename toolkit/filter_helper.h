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
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/filters/stock_filters.h"
#include "platform/gfx/image.h"
#include "platform/photos/asset.h"

namespace vl {

using FilterType = std::int64_t;

// The asset family's completion: the asset's file name, the filtered image or nil, and whether it
// succeeded. Called exactly once per call, on the thread that ran the filter.
using FilterOperationCompletion =
    std::function<void(const std::string& fileName, const gfx::ImagePtr& image, bool success)>;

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

    // --- Image files. The picture is read through the bounded decoder; nil for an unreadable file,
    // for a type not served and for a look that gives nothing. `imageSize` is in pixels.
    // Serves types 2 to 7, 10 to 17, 19 and 20; the file name is not used.
    static gfx::ImagePtr filterImagePathWithType(FilterType type, const std::string& filePath, const std::string& fileName,
                                                 gfx::Size imageSize);
    static gfx::ImagePtr sepiaFilterWithFilePath(const std::string& filePath);
    static gfx::ImagePtr tressolinFilterWithFilePath(const std::string& filePath);
    static gfx::ImagePtr pemBriskFilterWithFilePath(const std::string& filePath);
    static gfx::ImagePtr softEleganceFilterWithFilePath(const std::string& filePath);
    static gfx::ImagePtr tiltShiftFilterWithFilePath(const std::string& filePath);
    static gfx::ImagePtr grayscaleFilterWithFilePath(const std::string& filePath);
    static gfx::ImagePtr toonFilterWithFilePath(const std::string& filePath);
    static gfx::ImagePtr sketchFilterWithFilePath(const std::string& filePath);
    static gfx::ImagePtr mosaicFilterWithFilePath(const std::string& filePath);
    static gfx::ImagePtr gaussianBlurFilterWithFilePath(const std::string& filePath);
    // The named looks processed at `imageSize`.
    static gfx::ImagePtr inkwellFilterWithFilePath(const std::string& filePath, gfx::Size imageSize);
    static gfx::ImagePtr riseFilterWithFilePath(const std::string& filePath, gfx::Size imageSize);
    static gfx::ImagePtr amaroFilterWithFilePath(const std::string& filePath, gfx::Size imageSize);
    static gfx::ImagePtr coreImageFilterWithFilePath(const std::string& filePath, const std::string& filterName);
    // A Gaussian blur of 20 px followed by the inkwell look processed at `imageSize`.
    static gfx::ImagePtr blackBlurFilterWithFilePath(const std::string& filePath, gfx::Size imageSize);
    static gfx::ImagePtr averageLuminanceThresholdFilterWithFilePath(const std::string& filePath);

    // --- Library assets. The asset's thumbnail at the main screen's size in points is fetched
    // synchronously (blocking the caller), filtered and reported. Types 0 and 1 report the
    // unfiltered thumbnail (0, with YES) or nil (1, NO); 2 to 7, 10 to 15 and 24 their look;
    // 16, 17, 19 and 20 their photo effect. Every other type reports (file name, nil, NO), as does a
    // thumbnail that does not come or a look that gives nothing. `save` is not used.
    static void filterWithAsset(const photos::Asset& asset, FilterType filterType, bool save,
                                const FilterOperationCompletion& completion);
    // One look on an asset's thumbnail, as above (`look` gives nil for nothing).
    static void lookWithAsset(const photos::Asset& asset, const std::function<gfx::ImagePtr(const gfx::ImagePtr&)>& look,
                              const FilterOperationCompletion& completion);
    static void coreImageFilterWithAsset(const photos::Asset& asset, FilterType filterType, const std::string& filterName,
                                         const FilterOperationCompletion& completion);
    static void amaroFilterWithAsset(const photos::Asset& asset, const FilterOperationCompletion& completion);
};

}  // namespace vl
