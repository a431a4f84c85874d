#pragma once
// The effects group: device and effect templates.

namespace vl {

// Registers the group's device templates with LabRegistry and their editor set-ups (start-up
// calls it once). A new template is its files plus one line in effects.cpp.
void registerEffects();

}  // namespace vl
