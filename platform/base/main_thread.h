#pragma once
// The main-thread checker of objects that belong to the UI loop (views, controllers, the layers of
// a window, models shared with screens). In debug builds a call off the main thread logs
// "<subject> used off the main thread: <what>" and stops the process; release builds check nothing.
//
//     base::assertMainThread("ui::View", "setFrame");

namespace base {

void assertMainThread(const char* subject, const char* what);

}  // namespace base
