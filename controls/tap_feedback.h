#pragma once
// The tap feedback of the shared controls, read from "StoreKey_ImpactFeedback" on every tap: a
// heavy impact where there is a haptic engine, the vibration sound elsewhere. Main thread only.

namespace vl {

void tapFeedback();

}  // namespace vl
