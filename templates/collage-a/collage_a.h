#pragma once
// The collage group A: the nine grid (lab types 23 to 28).

namespace vl {

// Registers every template of the group with LabRegistry (start-up calls it once). A new template
// of the group is its files plus one line here.
void registerCollageA();

}  // namespace vl
