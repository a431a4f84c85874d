#include "toolkit/filter_helper.h"

#include "platform/base/localization.h"
#include "platform/filters/look_pictures.h"
#include "platform/filters/photo_effects.h"
#include "platform/filters/pipeline.h"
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

}  // namespace vl
