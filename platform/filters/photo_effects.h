#pragma once
// The platform's photo effects by name:
// - "CIPhotoEffectChrome": more contrast and saturation;
// - "CIPhotoEffectFade": lifted blacks, less saturation;
// - "CIPhotoEffectProcess": cool shadows, warm highlights;
// - "CIPhotoEffectTransfer": a warm, lifted look;
// - "CIMaskToAlpha": white whose alpha is the picture's luminance (gfx::maskToAlpha).
// The four photo effects are colour transforms baked into Hald pictures ("effect-chrome",
// "effect-fade", "effect-process", "effect-transfer"; look_pictures.h) and applied trilinearly.
//
// An effect's result covers the whole picture, upright, at scale 1. Any thread.

#include <string>
#include <vector>

#include "platform/gfx/image.h"

namespace filters {

// Whether the platform has an effect of that name.
bool hasPhotoEffect(const std::string& name);
// The effect names, in the order above.
std::vector<std::string> photoEffectNames();
// The Hald picture behind a colour effect ("" for other names).
std::string photoEffectPicture(const std::string& name);

// `image` under the effect; nullptr for an unknown name, a null image, a missing picture or a
// picture that cannot be made.
gfx::ImagePtr applyPhotoEffect(const gfx::ImagePtr& image, const std::string& name);

}  // namespace filters
