#pragma once
// The test screens of the filter strip (vistaloom --test-screen NAME):
// - "filter-strip": the Grid single-photo editor's shape: the newest photo of the library (or of
//   --library's folder) above the 60 pt strip; "filter-strip:FILE" shows that image file instead.
//   Every tap applies the look to the photo and is logged ("test screen filter-strip: type N").
// - "filter-strip:demo": the demo picture "demo-1" with types 0 and 1 excluded, as the
//   split-filter template shows it.

namespace vl {

void registerFilterTestScreens();

}  // namespace vl
