#pragma once
// The home-screen widget sizes of the running device, as the widget-shaped collages' set-ups frame
// them. The widget geometry table belongs to a higher folder: start-up installs the provider that
// reads it; without one (or without a row for this device) the sizes of a 390 x 844 phone are used.
// Main thread.

#include <functional>
#include <optional>

namespace vl {

struct LabWidgetSizes {
    double smallWidth = 158, smallHeight = 158;
    double mediumWidth = 338, mediumHeight = 158;
    double largeWidth = 338, largeHeight = 354;
};

void setLabWidgetSizesProvider(std::function<std::optional<LabWidgetSizes>()> provider);
// The provider's sizes, or the defaults.
LabWidgetSizes labWidgetSizes();

}  // namespace vl
