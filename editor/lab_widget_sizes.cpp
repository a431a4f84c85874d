/*
 * Asks the installed provider for sizes on each call, and returns the struct's defaults if the
 * answer is empty or has a medium or large side of zero or less.
 */
#include "editor/lab_widget_sizes.h"

#include <utility>

namespace vl {

namespace {

// A function-local static is built on first use, so it exists however early a provider is
// installed.
std::function<std::optional<LabWidgetSizes>()>& provider() {
    static std::function<std::optional<LabWidgetSizes>()> p;
    return p;
}

}  // namespace

void setLabWidgetSizesProvider(std::function<std::optional<LabWidgetSizes>()> p) { provider() = std::move(p); }

LabWidgetSizes labWidgetSizes() {
    if (provider())
        if (std::optional<LabWidgetSizes> sizes = provider()())
            if (sizes->largeWidth > 0 && sizes->largeHeight > 0 && sizes->mediumWidth > 0 && sizes->mediumHeight > 0)
                return *sizes;
    return {};
}

}  // namespace vl
