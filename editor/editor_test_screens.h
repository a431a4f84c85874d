#pragma once
// The template editor shown alone: "editor:TYPE" on a phone (the editor pushed over an empty
// screen, as the home screen opens it) and "editor-ipad:TYPE" as the tablet's permanent editor.
// The library is --library's folder. Each reports to the log: "test screen NAME: opened TYPE",
// the photo popup's fills, and every save's target and status ("saved to 0 with status 2").

namespace vl {

void registerEditorTestScreens();

}  // namespace vl
