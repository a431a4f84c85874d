#pragma once
// The pictures the looks read (curve strips, 2-D tables, full-frame pictures, Hald pictures), by
// name, each decoded once per process and shared.
//
// A name is looked for as "<name>.png" in the pictures folder when one is set (tests point it at
// small pictures of their own), then in the pictures the build made (the build tree's resources),
// then in the application bundle. Safe on any thread.

#include <filesystem>
#include <string>

#include "platform/gfx/image.h"

namespace filters {

// nullptr when no file of that name decodes (the reason is logged once per name).
gfx::ImagePtr lookPicture(const std::string& name);

// The folder searched first (empty: none). Forgets the decoded pictures.
void setLookPicturesFolder(const std::filesystem::path& folder);
// Forgets the decoded pictures.
void purgeLookPictures();
// How many times a picture was decoded since the process started (for tests).
int lookPictureDecodeCount();

}  // namespace filters
