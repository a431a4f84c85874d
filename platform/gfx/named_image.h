#pragma once
// Named pictures from the application bundle, with resolution variants: for a scale of 3,
// "name@3x", then "name@2x", then "name" (then larger variants when no smaller one exists), each
// as .png or .jpg, in the bundle's images folder. The image's scale is the variant's.
//
// The bundle folder is the one set with setNamedImageResourcesPath(), else $VISTALOOM_RESOURCES.
// Results are cached per name and scale; safe on any thread.

#include <string>

#include "platform/gfx/image.h"

namespace gfx {

// nullptr when no variant exists or none decodes (the reason is logged).
ImagePtr imageNamed(const std::string& name, double scale);
// With the default scale (see setNamedImageDefaultScale; 2 until set).
ImagePtr imageNamed(const std::string& name);

void setNamedImageDefaultScale(double scale);
// The bundle folder (the one holding "images/"); empty goes back to $VISTALOOM_RESOURCES.
void setNamedImageResourcesPath(const std::string& path);
// Forgets the cached pictures (memory warnings, or after changing the bundle folder).
void purgeNamedImageCache();

}  // namespace gfx
