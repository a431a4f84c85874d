#pragma once
// WidgetHelper: asks the home-screen widgets to reload their timelines after their lists or
// pictures changed. The widgets run outside this process; here a reload is logged and counted, so
// that tests can check that a change was announced. Thread-safe.

#include <cstdint>

namespace services {

class WidgetHelper {
public:
    // Reloads every widget timeline.
    static void notify();
    // How many reloads were asked for since start-up (or the last reset).
    static std::uint64_t reloadCount();
    static void resetForTesting();
};

}  // namespace services
