#include "platform/filters/photo_effects.h"

#include "platform/filters/look_pictures.h"
#include "platform/filters/pipeline.h"
#include "platform/filters/stock_filters.h"
#include "platform/gfx/pixel_ops.h"

namespace filters {

namespace {
struct Effect {
    const char* name;
    const char* picture;
};
constexpr Effect kEffects[] = {
    {"CIPhotoEffectChrome", "effect-chrome"},
    {"CIPhotoEffectFade", "effect-fade"},
    {"CIPhotoEffectProcess", "effect-process"},
    {"CIPhotoEffectTransfer", "effect-transfer"},
    {"CIMaskToAlpha", ""},
};
}  // namespace

bool hasPhotoEffect(const std::string& name) {
    for (const Effect& e : kEffects)
        if (name == e.name) return true;
    return false;
}

std::vector<std::string> photoEffectNames() {
    std::vector<std::string> out;
    for (const Effect& e : kEffects) out.emplace_back(e.name);
    return out;
}

std::string photoEffectPicture(const std::string& name) {
    for (const Effect& e : kEffects)
        if (name == e.name) return e.picture;
    return {};
}

gfx::ImagePtr applyPhotoEffect(const gfx::ImagePtr& image, const std::string& name) {
    if (!image || !hasPhotoEffect(name)) return nullptr;
    const gfx::ImagePtr upright = image->upright();
    if (!upright) return nullptr;
    if (name == "CIMaskToAlpha") {
        auto mask = gfx::maskToAlpha(*upright->bitmap());
        return mask ? gfx::Image::make(mask, 1.0) : nullptr;
    }
    const gfx::ImagePtr hald = lookPicture(photoEffectPicture(name));
    if (!hald) return nullptr;
    auto lookup = LookupFilter::create();
    auto picture = Picture::create(hald);
    picture->addTarget(lookup, 1);
    picture->processImage();
    const gfx::ImagePtr out = imageByFilteringImage(lookup, upright->withScale(1.0));
    return out ? out->withScale(1.0)->withOrientation(gfx::Orientation::Up) : nullptr;
}

}  // namespace filters
