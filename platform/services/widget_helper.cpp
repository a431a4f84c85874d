#include "platform/services/widget_helper.h"

#include <atomic>

#include "platform/base/log.h"

namespace services {

namespace {
std::atomic<std::uint64_t> reloads{0};
}

void WidgetHelper::notify() {
    const std::uint64_t n = ++reloads;
    base::log::info("widgets: timelines reloaded (" + std::to_string(n) + ")");
}

std::uint64_t WidgetHelper::reloadCount() { return reloads.load(); }

void WidgetHelper::resetForTesting() { reloads = 0; }

}  // namespace services
