#pragma once
// The text panels shown alone, for scripted runs and snapshots (vistaloom --test-screen NAME):
//   text-style-panel     the text style panel
//   brief-text-panel     the brief text panel, one line ("brief-text-panel:multi": several lines)
//   text-mask-panel      the text mask panel, several lines ("text-mask-panel:single": one line)
// Each sits three levels deep in a host of the editor's shape, edits a styled sample node, shows
// the node's text above the panel, and logs every updateBlock and frameBlock call with the fields
// that changed. The brief and mask screens focus their input, so typed steps reach it.

namespace vl {

void registerTextPanelTestScreens();

}  // namespace vl
