#pragma once
// Gives the wallpaper hub its photo papers and photo editor: the hub's tiles show thumbnail papers
// of layouts 2 to 11 and its photo tiles open the photo wallpaper editor. Called once at start-up.
namespace vl {
void registerPhotoWallpapers();
}
