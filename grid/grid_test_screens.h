#pragma once
// The Grid editor's test screens ("--test-screen NAME", photos from --library's folder):
//   "grid-editor"            the editor holding the library's first six photos as a vertical strip
//   "grid-editor:strip"      the same as a horizontal strip
//   "grid-editor:waterfall"  the same in three waterfall columns, with spacing and paddings
//   "grid-editor:device"     the vertical strip in the catalogue's first phone frame
//   "grid-editor:empty"      the editor without photos

namespace vl {

void registerGridTestScreens();

}  // namespace vl
