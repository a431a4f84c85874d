#pragma once
// Where the editor's exports can go beyond the library, Files and the share sheet: the widget
// lists belong to a folder above the editor, which fills this slot at start-up.
#include <functional>
#include <vector>

#include "platform/gfx/image.h"

namespace vl {

// Stores the pictures in the widget list of `widgetType` (1 small, 2 medium, 3 large) and calls
// `completion` on the main queue with whether every picture was stored.
using LabWidgetSaver =
    std::function<void(std::vector<gfx::ImagePtr> images, long widgetType, std::function<void(bool allStored)> completion)>;

// Fills (or, with an empty function, empties) the slot. Main thread.
void setLabWidgetSaver(LabWidgetSaver saver);
const LabWidgetSaver& labWidgetSaver();

}  // namespace vl
