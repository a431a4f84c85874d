#pragma once
// The feature test screen "template:TYPE": the editable template of any registered type, sized by
// its editor set-up for the screen, filled with demo photos, and reporting every slot it selects.

namespace vl {

void registerTemplateTestScreens();

}  // namespace vl
