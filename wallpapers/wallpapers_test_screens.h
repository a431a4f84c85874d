#pragma once
// Test screens of the wallpaper screens (vistaloom --test-screen NAME):
//   wallpapers           the wallpaper hub
//   wallpaper-color      the colour wallpaper editor, solid colours
//   wallpaper-gradient   the colour wallpaper editor, gradients
// Saves go to the photo library of --library.
namespace vl {
void registerWallpapersTestScreens();
}
