#pragma once
// The collage group B: the wide-over-row layouts (lab types 31, 32, 33 and 77). The
// shot-information template (7) registers itself with ExifLabView::registerLabs(), which the
// group does not call yet: its catalogue entry is the "Exif" tool tile, shown once the EXIF tool
// that it opens is wired.

namespace vl {

// Registers every template of the group with LabRegistry (start-up calls it once). A new template
// of the group is its files plus one line here.
void registerCollageB();

}  // namespace vl
