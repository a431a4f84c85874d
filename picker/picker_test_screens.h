#pragma once
// The photo picker's test screens (vistaloom --test-screen NAME --library DIR), each logging every
// selectedBlock and closeBlock call with the selection ("test screen picker-view:3: selected 2:
// IMG_0001.JPG, picture 640x480"):
//   picker-view:N        the template editor's sheet host, maxCount N (1 without), with the strip
//   picker-view-sheet    the sheet mode: "All" alone, no buttons, each tap reported
//   picker-video[:N]     video mode, maxCount N (3 without), with the strip
//   picker-controller    the Grid editor's form: 2147483647 in a navigation stack, with the strip
//   picker-controller:1  the template editor's background: 1 and 1

#include <string>

#include "picker/picked_media.h"

namespace vl {

void registerPickerTestScreens();

// "2: IMG_0001.JPG, picture 640x480" (the count, then each item).
std::string describeSelection(const PickedMediaList& selection);

}  // namespace vl
