#pragma once
// The desktop widget window: a small window that shows one picture (a home-screen widget) on the
// desktop. It is frameless, fixed in size, asks to stay on top of other windows (the X11 window
// managers honour it; a Wayland compositor may not), and is transparent wherever the picture is
// (its rounded corners). There is no device screen and no zoom: a point is one of the desktop's
// logical pixels. A drag with the left button moves it; Escape closes it.
//
// runWidgetLoop runs such a program: the GUI application, the main queue on Qt's event loop, and
// the loop until the last window closes. Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

namespace host {

class WidgetWindow {
public:
    // A window of `size` points, not yet shown.
    explicit WidgetWindow(gfx::Size size);
    ~WidgetWindow();
    WidgetWindow(const WidgetWindow&) = delete;
    WidgetWindow& operator=(const WidgetWindow&) = delete;

    // The picture (any colour space; converted to the monitor's sRGB), drawn over the whole window.
    void setPicture(gfx::ImagePtr picture);
    void show();
    void close();
    bool isVisible() const;
    gfx::Size size() const;
    // The window's top-left corner on the desktop, in logical pixels.
    gfx::Point position() const;
    void setPosition(gfx::Point topLeft);
    bool isFrameless() const;
    bool staysOnTop() const;
    // Called when the window closes (Escape, or the desktop closed it).
    std::function<void()> closedBlock;

    // Input as Qt delivers it, in window coordinates (for tests).
    void sendMousePress(double x, double y);
    void sendMouseMove(double x, double y);
    void sendMouseRelease(double x, double y);
    void sendEscape();
    // What the window shows: the picture at the window's pixel size, sRGB, with alpha.
    gfx::ImagePtr shownPicture();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Makes the GUI application and runs `start` with the main queue on Qt's event loop: an exit code
// from `start` ends the program at once; nullopt runs the loop until the last window closes.
int runWidgetLoop(int argc, char** argv, const std::function<std::optional<int>()>& start);

}  // namespace host
