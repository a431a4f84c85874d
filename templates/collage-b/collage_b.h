#pragma once
// The collage group B: the wide-over-row layouts (lab types 31, 32, 33 and 77).

namespace vl {

// Registers every template of the group with LabRegistry (start-up calls it once). A new template
// of the group is its files plus one line here.
void registerCollageB();

}  // namespace vl
