#pragma once
// The effect and device templates: photos cut, filtered or masked, in device mock-ups or under
// captions typed on the canvas.

namespace vl {

// Registers every template of the group with LabRegistry (start-up calls it once). A new template
// of the group is its files plus one line here.
void registerEffects();

}  // namespace vl
