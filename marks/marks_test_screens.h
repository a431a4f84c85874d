#pragma once
// The test screens of the batch tools ("--test-screen NAME"):
//   "add-watermark"            the batch watermark screen on the library's first photos
//   "add-watermark:panel"      the same with the watermark panel open
//   "add-watermark:ratio"      the same with the ratio panel open
//   "exif-mode"                the EXIF caption mode on the library's first photo
//   "exif-mode:empty"          the same before a photo is picked (the picker open)

namespace vl {

void registerMarksTestScreens();

}  // namespace vl
