#pragma once
// Demo photos of the catalogue thumbnails: the bundle pictures "demo-<n>" of type "jpg" (n from 1).
// They are cut from free wallpaper photographs when the program is built; the application bundle
// is searched first, then the build's own generated resources.

#include <string>

#include "platform/gfx/image.h"

namespace vl {

// The demo photo with that number; nullptr (and a logged warning once) when there is none.
// Decoded pictures are kept for the process's life (a handful of small squares). Any thread.
gfx::ImagePtr labDemoImage(long number);
// Any demo photo by its bundle name ("demo-wallpaper-1"), with the same rules.
gfx::ImagePtr labDemoImageNamed(const std::string& name);

}  // namespace vl
