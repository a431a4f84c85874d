#pragma once
// Test screens of the photo wallpaper editor (vistaloom --test-screen NAME):
//   wallpaper:N   the editor of layout N (0 to 11), its photo sheet open on the library
namespace vl {
void registerPhotoWallpaperTestScreens();
}
