#pragma once
// The desktop host: opens the window that shows the device screen and runs the UI loop until the
// window closes.

namespace host {

struct DesktopOptions {
    int argc = 0;
    char** argv = nullptr;
};

// Runs the application; returns the process exit code.
int runDesktopApplication(int argc, char** argv);

}  // namespace host
