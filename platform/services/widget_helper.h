#pragma once
// WidgetHelper: asks the home-screen widgets to reload their timelines after their lists or
// pictures changed. The widgets run outside this process (the desktop widget window, the style
// plug-ins): each reload rewrites a small counter file in the app group folder atomically, and
// WidgetCenter::observeReloads lets any process follow those rewrites. Reloads are also logged and
// counted, so that tests can check that a change was announced. Thread-safe.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace services {

class WidgetHelper {
public:
    // Reloads every widget timeline.
    static void notify();
    // How many reloads this process asked for since start-up (or the last reset).
    static std::uint64_t reloadCount();
    static void resetForTesting();
};

class WidgetCenter {
public:
    // The file every reload rewrites: "<group container>/widget-timelines".
    static std::filesystem::path reloadFile();
    // Calls `handler` on the main queue after each reload announced by any process from now on
    // (this one included), as long as the returned token is held. The file is watched by the file
    // system's change notification on a thread of its own, so a reload is seen within moments of
    // its announcement. Several announcements in quick succession may be seen as one.
    static std::shared_ptr<void> observeReloads(std::function<void()> handler);
};

}  // namespace services
