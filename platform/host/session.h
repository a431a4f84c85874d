#pragma once
// host::ScreenSession: the device screen as the host drives it in-process: the screen renderer,
// scripted fingers on the windows, typing, the on-screen keyboard that follows the first responder,
// and the clock. The test harness and the --script and --snapshot options of the program use it.
//
// Time moves only through advance() and runUntilIdle(), which move base::Clock when it is in manual
// mode (the harness and the program's scripted runs switch it on) and run the main queue, so
// animations, timers and delayed calls progress as they would on a device. Main thread only.

#include <memory>
#include <string>

#include "platform/base/result.h"
#include "platform/gfx/image.h"
#include "platform/host/input_mapping.h"
#include "platform/host/screen_renderer.h"
#include "platform/host/script.h"

namespace ui {
class ApplicationDelegate;
}

namespace host {

// The application delegate the host launches with when the program brings none: the default scene
// configuration, whose scene gets a plain scene delegate unless the program registered one for it
// (ui::Application::registerSceneDelegate), so a plain launch connects its scene quietly.
std::shared_ptr<ui::ApplicationDelegate> makeDefaultApplicationDelegate();

// Lays out every visible window that needs it, as the device does at the end of each turn of its
// run loop.
void layoutVisibleWindows();

class ScreenSession : public ScriptTarget {
public:
    ScreenSession();
    ~ScreenSession() override;

    ScreenRenderer& renderer() { return renderer_; }
    KeyboardFollower& keyboardFollower() { return keyboard_; }

    // --- Fingers (screen points); each runs the main queue afterwards ---------------------------
    void tap(gfx::Point p) override;
    void doubleTap(gfx::Point p);
    void longPress(gfx::Point p, double seconds);
    void drag(gfx::Point from, gfx::Point to) override { drag(from, to, 10); }
    void drag(gfx::Point from, gfx::Point to, int steps);
    void pinch(gfx::Point center, double scale) override { pinch(center, scale, 10); }
    void pinch(gfx::Point center, double scale, int steps);
    void rotate(gfx::Point center, double radians, int steps = 10);
    // Raw fingers, for gestures the helpers above do not make.
    TouchSink& touches() { return screenTouchSink(); }

    // Types into the first responder (see typeText); false when no text input has the focus.
    bool type(const std::string& text) override;
    // Presses an editing key in the first responder (see pressKey in input_mapping.h); false when no
    // text input has the focus.
    bool pressKey(const KeyPress& press) override;

    // --- Time --------------------------------------------------------------------------------------
    // Moves the manual clock by `seconds` (timers and animations fire at their own times on the way)
    // and runs the main queue.
    void advance(double seconds);
    void wait(double seconds) override;
    // Runs the main queue and, with a manual clock, moves it to each next deadline until nothing is
    // left to do (true) or `maxSeconds` of clock time have passed (false: something keeps running).
    // The visible windows are laid out and the work that their layout started is waited for too.
    bool runUntilIdle(double maxSeconds = 30);
    // Runs the main queue, lets the keyboard follow the first responder and then (unless told not
    // to) lays out the visible windows, as the end of a turn of the device's run loop does.
    void settle(bool layOut = true);

    // --- Pictures ------------------------------------------------------------------------------------
    // The screen now (laid out and drawn when something changed), at the screen's scale.
    gfx::ImagePtr snapshot();
    // The screen as a PNG file, whatever the name.
    base::Status snapshotToPNG(const std::string& path);
    // The screen as a PNG or a JPEG, as the file's name asks (snapshotFileType in script.h).
    base::Status snapshotToFile(const std::string& path) override;

private:
    ScreenRenderer renderer_;
    KeyboardFollower keyboard_;
    InputDriver driver_;
};

}  // namespace host
