#pragma once
// The camera modes' templates (lab type 10, "Take"): the editor receives a shot type (1 to 4), the
// shots and the ratio they were taken in, and builds the template here: DualLabView for 1 and 2,
// ShotFourView for 3 and 4 (its type is the shot type). Shots fill the slots in order (the fifth
// and later are not used); the other slots stay empty at the shot ratio.

#include <memory>
#include <vector>

#include "canvas/lab_slot_template.h"

namespace vl {

// A new editable template for the shot type; nullptr outside 1 to 4.
std::shared_ptr<LabSlotTemplate> makeShotTemplate(long shotType, const std::vector<gfx::ImagePtr>& shots, double shotRatio);

// The editor's set-up of lab type 10: the template of the context's shot type, filled with its
// shots at first creation, sized by the ratio string or its own rule. Another shot type makes none.
void registerShotSetup();

}  // namespace vl
