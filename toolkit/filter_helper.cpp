#include "toolkit/filter_helper.h"

#include "platform/base/localization.h"
#include "platform/filters/look_pictures.h"
#include "platform/filters/photo_effects.h"
#include "platform/filters/pipeline.h"
#include "platform/gfx/codec.h"
#include "platform/ui/screen.h"
#include "toolkit/image_manager.h"
#include "toolkit/named_filters.h"

namespace vl {

namespace {

template <class F>
gfx::ImagePtr run(const std::shared_ptr<F>& filter, const gfx::ImagePtr& image) {
    if (!image || !filter) return nullptr;
    return filters::imageByFilteringImage(filter, image);
}

gfx::ImagePtr lookup(const char* picture, const gfx::ImagePtr& image) {
    if (!image) return nullptr;
    auto hald = filters::Picture::create(filters::lookPicture(picture));
    if (!hald) return nullptr;
    auto f = filters::LookupFilter::create();
    hald->addTarget(f, 1);
    hald->processImage();
    return run(f, image);
}

}  // namespace

gfx::ImagePtr FilterHelper::filterImageWithType(FilterType type, const gfx::ImagePtr& src) {
    if (!src) return nullptr;
    switch (type) {
    case 0: return src;
    case 1: return nullptr;
    case 2: return sepiaFilterWithImage(src);
    case 3: return tressolinFilterWithImage(src);
    case 4: return pemBriskFilterWithImage(src);
    case 5: return softEleganceFilterWithImage(src);
    case 6: return inkwellFilterWithImage(src);
    case 7: return riseFilterWithImage(src);
    case 8: return oldStyleFilterWithImage(src);
    case 9: return lomoFilterWithImage(src);
    case 10: return tiltShiftFilterWithImage(src);
    case 11: return grayscaleFilterWithImage(src);
    case 12: return toonFilterWithImage(src);
    case 13: return sketchFilterWithImage(src);
    case 14: return mosaicFilterWithImage(src);
    case 15: return gaussianBlurFilterWithImage(src);
    case 16:
    case 17:
    case 19:
    case 20: return outputImageWithImage(src, photoEffectNameWithType(type));
    case 18: return nashvilleFilterWithImage(src);
    case 21: return hudsonFilterWithImage(src);
    case 22: return wineFilterWithImage(src);
    case 23: return osterMayFilterWithImage(src);
    case 24: return fisheyeFilterWithImage(src);
    default: return nullptr;
    }
}

std::string FilterHelper::photoEffectNameWithType(FilterType type) {
    switch (type) {
    case 16: return "CIPhotoEffectChrome";
    case 17: return "CIPhotoEffectFade";
    case 19: return "CIPhotoEffectProcess";
    case 20: return "CIPhotoEffectTransfer";
    default: return {};
    }
}

gfx::ImagePtr FilterHelper::gaussianBlurFilterWithImage(const gfx::ImagePtr& image, double blurRadius) {
    auto f = filters::GaussianBlurFilter::create();
    f->setBlurRadiusInPixels(blurRadius);
    return run(f, image);
}

gfx::ImagePtr FilterHelper::outputImageWithImage(const gfx::ImagePtr& image, const std::string& filterName) {
    return filters::applyPhotoEffect(image, filterName);
}

std::optional<std::string> FilterHelper::filterNameWithType(FilterType type) {
    if (type == 0) return base::localized("Auto");
    return std::nullopt;
}

gfx::ImagePtr FilterHelper::sepiaFilterWithImage(const gfx::ImagePtr& i) { return run(filters::SepiaFilter::create(), i); }
gfx::ImagePtr FilterHelper::tressolinFilterWithImage(const gfx::ImagePtr& i) { return lookup("lookup-tressolin", i); }
gfx::ImagePtr FilterHelper::pemBriskFilterWithImage(const gfx::ImagePtr& i) { return lookup("lookup-pembrisk", i); }
gfx::ImagePtr FilterHelper::softEleganceFilterWithImage(const gfx::ImagePtr& i) {
    if (!i) return nullptr;
    return run(filters::SoftEleganceFilter::create(filters::lookPicture("lookup-soft-elegance-1"),
                                                   filters::lookPicture("lookup-soft-elegance-2")),
               i);
}
gfx::ImagePtr FilterHelper::inkwellFilterWithImage(const gfx::ImagePtr& i) { return i ? run(InkwellFilter::create(), i) : nullptr; }
gfx::ImagePtr FilterHelper::riseFilterWithImage(const gfx::ImagePtr& i) { return i ? run(RiseFilter::create(), i) : nullptr; }
gfx::ImagePtr FilterHelper::oldStyleFilterWithImage(const gfx::ImagePtr& i) { return i ? run(OldStyleFilter::create(), i) : nullptr; }
gfx::ImagePtr FilterHelper::lomoFilterWithImage(const gfx::ImagePtr& i) { return i ? run(LomoFilter::create(), i) : nullptr; }
gfx::ImagePtr FilterHelper::tiltShiftFilterWithImage(const gfx::ImagePtr& i) {
    auto f = filters::TiltShiftFilter::create();
    f->setBlurRadiusInPixels(30);
    return run(f, i);
}
gfx::ImagePtr FilterHelper::grayscaleFilterWithImage(const gfx::ImagePtr& i) { return run(filters::GrayscaleFilter::create(), i); }
gfx::ImagePtr FilterHelper::toonFilterWithImage(const gfx::ImagePtr& i) { return run(filters::SmoothToonFilter::create(), i); }
gfx::ImagePtr FilterHelper::sketchFilterWithImage(const gfx::ImagePtr& i) { return run(filters::SketchFilter::create(), i); }
gfx::ImagePtr FilterHelper::mosaicFilterWithImage(const gfx::ImagePtr& i) { return run(filters::MosaicFilter::create(), i); }
gfx::ImagePtr FilterHelper::gaussianBlurFilterWithImage(const gfx::ImagePtr& i) { return gaussianBlurFilterWithImage(i, 20); }
gfx::ImagePtr FilterHelper::nashvilleFilterWithImage(const gfx::ImagePtr& i) { return i ? run(NashvilleFilter::create(), i) : nullptr; }
gfx::ImagePtr FilterHelper::hudsonFilterWithImage(const gfx::ImagePtr& i) { return i ? run(HudsonFilter::create(), i) : nullptr; }
gfx::ImagePtr FilterHelper::wineFilterWithImage(const gfx::ImagePtr& i) { return i ? run(WineFilter::create(), i) : nullptr; }
gfx::ImagePtr FilterHelper::osterMayFilterWithImage(const gfx::ImagePtr& i) { return run(OsterMayFilter::create(), i); }
gfx::ImagePtr FilterHelper::amaroFilterWithImage(const gfx::ImagePtr& i) { return i ? run(AmaroFilter::create(), i) : nullptr; }

std::shared_ptr<filters::BulgeDistortionFilter> FilterHelper::fisheyeFilterForImage(const gfx::ImagePtr& image) {
    if (!image) return nullptr;
    auto f = filters::BulgeDistortionFilter::create();
    f->setRadius(float(image->size().width * 0.25));
    return f;
}

gfx::ImagePtr FilterHelper::fisheyeFilterWithImage(const gfx::ImagePtr& i) { return run(fisheyeFilterForImage(i), i); }

// --- Image files -----------------------------------------------------------------------------------

namespace {

gfx::ImagePtr readFile(const std::string& path) { return path.empty() ? nullptr : gfx::imageWithContentsOfFile(path); }

// A named look processed at a forced pixel size (none when the size is empty).
template <class Look>
gfx::ImagePtr lookAtSize(const std::shared_ptr<Look>& look, const gfx::ImagePtr& image, gfx::Size size) {
    if (!look || !image) return nullptr;
    if (size.width > 0 && size.height > 0)
        if (auto f = std::dynamic_pointer_cast<filters::Filter>(look->terminalFilter())) f->forceProcessingAtSize(size);
    return filters::imageByFilteringImage(look, image);
}

}  // namespace

gfx::ImagePtr FilterHelper::filterImagePathWithType(FilterType type, const std::string& filePath, const std::string&,
                                                    gfx::Size imageSize) {
    switch (type) {
    case 2: return sepiaFilterWithFilePath(filePath);
    case 3: return tressolinFilterWithFilePath(filePath);
    case 4: return pemBriskFilterWithFilePath(filePath);
    case 5: return softEleganceFilterWithFilePath(filePath);
    case 6: return inkwellFilterWithFilePath(filePath, imageSize);
    case 7: return riseFilterWithFilePath(filePath, imageSize);
    case 10: return tiltShiftFilterWithFilePath(filePath);
    case 11: return grayscaleFilterWithFilePath(filePath);
    case 12: return toonFilterWithFilePath(filePath);
    case 13: return sketchFilterWithFilePath(filePath);
    case 14: return mosaicFilterWithFilePath(filePath);
    case 15: return gaussianBlurFilterWithFilePath(filePath);
    case 16:
    case 17:
    case 19:
    case 20: return coreImageFilterWithFilePath(filePath, photoEffectNameWithType(type));
    default: return nullptr;
    }
}

gfx::ImagePtr FilterHelper::sepiaFilterWithFilePath(const std::string& p) { return sepiaFilterWithImage(readFile(p)); }
gfx::ImagePtr FilterHelper::tressolinFilterWithFilePath(const std::string& p) { return tressolinFilterWithImage(readFile(p)); }
gfx::ImagePtr FilterHelper::pemBriskFilterWithFilePath(const std::string& p) { return pemBriskFilterWithImage(readFile(p)); }
gfx::ImagePtr FilterHelper::softEleganceFilterWithFilePath(const std::string& p) { return softEleganceFilterWithImage(readFile(p)); }
gfx::ImagePtr FilterHelper::tiltShiftFilterWithFilePath(const std::string& p) { return tiltShiftFilterWithImage(readFile(p)); }
gfx::ImagePtr FilterHelper::grayscaleFilterWithFilePath(const std::string& p) { return grayscaleFilterWithImage(readFile(p)); }
gfx::ImagePtr FilterHelper::toonFilterWithFilePath(const std::string& p) { return toonFilterWithImage(readFile(p)); }
gfx::ImagePtr FilterHelper::sketchFilterWithFilePath(const std::string& p) { return sketchFilterWithImage(readFile(p)); }
gfx::ImagePtr FilterHelper::mosaicFilterWithFilePath(const std::string& p) { return mosaicFilterWithImage(readFile(p)); }
gfx::ImagePtr FilterHelper::gaussianBlurFilterWithFilePath(const std::string& p) { return gaussianBlurFilterWithImage(readFile(p)); }

gfx::ImagePtr FilterHelper::inkwellFilterWithFilePath(const std::string& p, gfx::Size size) {
    auto image = readFile(p);
    return image ? lookAtSize(InkwellFilter::create(), image, size) : nullptr;
}
gfx::ImagePtr FilterHelper::riseFilterWithFilePath(const std::string& p, gfx::Size size) {
    auto image = readFile(p);
    return image ? lookAtSize(RiseFilter::create(), image, size) : nullptr;
}
gfx::ImagePtr FilterHelper::amaroFilterWithFilePath(const std::string& p, gfx::Size size) {
    auto image = readFile(p);
    return image ? lookAtSize(AmaroFilter::create(), image, size) : nullptr;
}
gfx::ImagePtr FilterHelper::coreImageFilterWithFilePath(const std::string& p, const std::string& name) {
    auto image = readFile(p);
    return image ? outputImageWithImage(image, name) : nullptr;
}

gfx::ImagePtr FilterHelper::blackBlurFilterWithFilePath(const std::string& p, gfx::Size size) {
    auto image = readFile(p);
    if (!image) return nullptr;
    auto blur = filters::GaussianBlurFilter::create();
    blur->setBlurRadiusInPixels(20);
    auto ink = InkwellFilter::create();
    if (!ink) return nullptr;
    if (size.width > 0 && size.height > 0)
        if (auto f = std::dynamic_pointer_cast<filters::Filter>(ink->terminalFilter())) f->forceProcessingAtSize(size);
    blur->addTarget(ink);
    ink->useNextFrameForImageCapture();
    auto picture = filters::Picture::create(image);
    picture->addTarget(blur);
    picture->processImage();
    return ink->imageFromCurrentFramebuffer(image->scale(), image->orientation());
}

gfx::ImagePtr FilterHelper::averageLuminanceThresholdFilterWithFilePath(const std::string& p) {
    return run(filters::AverageLuminanceThresholdFilter::create(), readFile(p));
}

// --- Library assets --------------------------------------------------------------------------------

void FilterHelper::lookWithAsset(const photos::Asset& asset, const std::function<gfx::ImagePtr(const gfx::ImagePtr&)>& look,
                                 const FilterOperationCompletion& completion) {
    const gfx::Size screen = ui::Screen::main().bounds().size;
    bool reported = false;
    ImageManager::sharedInstance().getThumbImageFromPHAsset(
        asset, screen, true, [&](const gfx::ImagePtr& thumb, const std::string& fileName, const std::string&) {
            reported = true;
            gfx::ImagePtr out = look ? look(thumb) : nullptr;
            if (completion) completion(fileName, out, out != nullptr);
        });
    // No thumbnail came: the caller still hears, with the asset's own file name.
    if (!reported && completion) completion(asset.filename, nullptr, false);
}

void FilterHelper::coreImageFilterWithAsset(const photos::Asset& asset, FilterType, const std::string& filterName,
                                            const FilterOperationCompletion& completion) {
    lookWithAsset(asset, [filterName](const gfx::ImagePtr& i) { return outputImageWithImage(i, filterName); }, completion);
}

void FilterHelper::amaroFilterWithAsset(const photos::Asset& asset, const FilterOperationCompletion& completion) {
    lookWithAsset(asset, [](const gfx::ImagePtr& i) { return amaroFilterWithImage(i); }, completion);
}

void FilterHelper::filterWithAsset(const photos::Asset& asset, FilterType type, bool, const FilterOperationCompletion& completion) {
    switch (type) {
    case 0:
        // The unfiltered thumbnail is the look of type 0.
        lookWithAsset(asset, [](const gfx::ImagePtr& i) { return i; }, completion);
        return;
    case 1: lookWithAsset(asset, nullptr, completion); return;
    case 2: case 3: case 4: case 5: case 6: case 7:
    case 10: case 11: case 12: case 13: case 14: case 15: case 24:
        lookWithAsset(asset, [type](const gfx::ImagePtr& i) { return filterImageWithType(type, i); }, completion);
        return;
    case 16: case 17: case 19: case 20:
        coreImageFilterWithAsset(asset, type, photoEffectNameWithType(type), completion);
        return;
    default:
        // No look of this family: report at once, so an operation waiting for it finishes.
        if (completion) completion(asset.filename, nullptr, false);
        return;
    }
}

}  // namespace vl
