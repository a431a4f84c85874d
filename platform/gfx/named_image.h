#pragma once
// Named pictures from the application bundle, with resolution variants. The file is the one
// base::Bundle::bestImagePath() chooses ("name@3x", "name@2x" or "name", png then jpg, anywhere in
// the bundle): the requested scale's variant, then higher ones, then lower ones. The image's scale
// is the variant's.
//
// The bundle is the main bundle (base::Bundle::main()) unless setNamedImageResourcesPath() names
// another folder. Results are cached per name and scale; safe on any thread.

#include <functional>
#include <string>

#include "platform/gfx/image.h"

namespace gfx {

// nullptr when no variant exists or the chosen one does not decode (the reason is logged).
ImagePtr imageNamed(const std::string& name, double scale);
// With the default scale (see setNamedImageDefaultScale; 2 until set).
ImagePtr imageNamed(const std::string& name);

void setNamedImageDefaultScale(double scale);
// The bundle folder to take pictures from (a plug-in's own resources); empty goes back to the
// main bundle. A path that is not a folder is refused with a warning (the main bundle stays).
void setNamedImageResourcesPath(const std::string& path);
// Pictures that no bundle file provides: the application's drawn pictures (icon glyphs, mask
// shapes). Asked, outside any lock, only when the bundle has no variant of the name; a non-null
// answer is cached like a file's. An empty function removes the fallback.
using NamedImageFallback = std::function<ImagePtr(const std::string& name, double scale)>;
void setNamedImageFallback(NamedImageFallback fallback);
// Forgets the cached pictures (memory warnings).
void purgeNamedImageCache();

}  // namespace gfx
