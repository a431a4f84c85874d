#pragma once
// The one rule for the thumbnail strips' picture paths: a path containing "thumb-" names a
// thumbnail, and the full picture is the file at the same path with every "thumb-" taken out.

#include <string>
#include <utility>

#include "platform/gfx/image.h"

namespace vl {

// The path with every "thumb-" removed.
std::string pathWithoutThumbPrefix(std::string path);
// (thumbnail, picture) for a path: the file itself as thumbnail when the path contains "thumb-"
// (else none), and the file at pathWithoutThumbPrefix as picture; none for what cannot be read.
std::pair<gfx::ImagePtr, gfx::ImagePtr> thumbAndPictureForPath(const std::string& path);

}  // namespace vl
