#pragma once
// The desktop host: the program's window, which shows the device screen, turns mouse, wheel and
// keyboard into touches and typing (input_mapping.h), and runs the UI loop until it closes; or,
// with --snapshot or --script, a run without a window that checks the application from outside.
//
// Command line (the program's own options; Qt's, such as -platform offscreen, pass through):
//   --device NAME     the device profile (resources/devices/profiles.json); the default phone when absent
//   --library DIR     the photo library folder (default: the user's Pictures folder); it must exist
//   --snapshot FILE   once the UI is idle, write the screen at its pixel size, then quit: a PNG for
//                     ".png", a JPEG for ".jpg" or ".jpeg" (other names are refused)
//   --script FILE     run the steps of a script (script.h) and quit; with --snapshot the snapshot is
//                     written after the script
//   --test-screen NAME  show one of the system screens alone (services/test_screens.h)
//   --help, -h        print the options, the device profiles and the test screens
//   --version         print the program's version
// Both forms "--option VALUE" and "--option=VALUE" are accepted.
//
// The window. The screen is shown at the largest zoom that fits the monitor's available area (at
// most 1:1 in points), and follows the window when it is resized, keeping its shape. The frame,
// drawn in Display P3, is scaled to the window and converted to the monitor's sRGB; it is redrawn
// only when something on the screen changed. F11 or Ctrl+R turns the device.
//
// The keyboard types into the first responder when it is a ui::TextInput: printable text, Backspace
// and Return; the arrows, Home and End move the caret (with Shift, extend the selection; with Ctrl,
// Home and End go to the start and end of the text); Ctrl+A selects all, Ctrl+C copies the
// selection, Ctrl+V pastes the clipboard's text, Ctrl+Z undoes and Ctrl+Shift+Z redoes (pressKey in
// input_mapping.h, which a script's key step uses too). Input methods compose into it: the
// pre-edit shows as its marked text, the commit string is inserted, losing the focus commits what
// is marked, and the candidate window is placed at its caret. Secure inputs take no input method.
//
// Scripted runs (--snapshot, --script) use the manual clock: waiting and idling move it as far as
// needed at once, so a run is quick and gives the same pictures every time. They need no display
// (QT_QPA_PLATFORM=offscreen).
//
// Exit codes: 0 done; 1 a script step or the snapshot failed; 2 a bad command line (unknown device,
// a missing value, a library folder that does not exist, a snapshot name that is neither PNG nor
// JPEG, a script that does not parse).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.h"
#include "platform/gfx/image.h"

namespace host {

class ScreenSession;

struct Options {
    std::string device;     // --device (empty: the default profile)
    std::string library;    // --library, made absolute (empty: the user's Pictures folder)
    std::string snapshot;   // --snapshot
    std::string script;     // --script
    // --camera-back, --camera-front: /dev/videoN, a video file (looped), a picture, "none" or "test"
    // (see media/camera_discovery.h); when either is given, given sources are the only cameras.
    std::optional<std::string> cameraBack, cameraFront;
    bool help = false;      // --help, -h
    bool version = false;   // --version
    std::vector<std::string> unknown;  // "--" options the program does not know (warned about)
};

// Reads the program's options from a command line. An option without its value is an error.
base::Result<Options> parseOptions(int argc, const char* const* argv);
// The options of the running program (empty until runDesktopApplication has read them), for the
// application to read (the photo library reads `library`).
const Options& options();
// What --help prints.
std::string usage();
// Checks what the options name before anything starts: the library folder exists and is a folder,
// the snapshot's name asks for PNG or JPEG, the device profile exists. An error says which.
base::Status checkOptions(const Options& options);

// How the window's title names the device: the marketing name for a hardware model identifier
// ("iPhone14,2" -> "iPhone 13 Pro"), or nothing for one it does not know. The program sets it from
// its device table; without it (or for an unknown identifier) the title names the profile.
void setDeviceNameLookup(std::function<std::optional<std::string>(const std::string& modelIdentifier)> lookup);
// "Vistaloom - iPhone 13 Pro": the title of the window for the current device profile.
std::string windowTitle();

// The desktop window that shows a session's screen (the program makes one; tests drive one on the
// offscreen platform). Needs the GUI application object. Main thread only.
class DesktopWindow {
public:
    explicit DesktopWindow(ScreenSession& session);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    void show();
    std::string title() const;
    // The largest side of the window's icon in pixels (0 without one).
    int iconSize() const;
    // The window's size in its own (logical) pixels; the screen shows at the zoom that fits it.
    void resize(int width, int height);
    double zoom() const;
    // Draws a new frame now when something changed (the window also does this by itself).
    void renderNow();

    // Input as Qt delivers it to the window, in window coordinates (for tests).
    enum class Button { Left, Right };
    void sendMousePress(double x, double y, Button button = Button::Left, bool ctrl = false);
    void sendMouseMove(double x, double y, Button button = Button::Left);
    void sendMouseRelease(double x, double y, Button button = Button::Left);
    void sendKey(int qtKey, const std::string& text = {}, bool ctrl = false, bool shift = false);
    // An input method's event: `preedit` shown with its cursor at UTF-16 offset `cursor`, and
    // `commit` committed (either may be empty).
    void sendInputMethod(const std::string& preedit, int cursor, const std::string& commit = {});
    // The window loses the keyboard focus.
    void focusOut();

    // The picture the window shows: the frame scaled to the window's pixels and converted to sRGB.
    gfx::ImagePtr shownPicture();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Runs the program: reads the options, selects the device, calls `installUI` (which sets up the
// application's delegate and windows; when it leaves the application unlaunched, the host launches
// it with a plain delegate), then shows the window, or does the scripted run. Returns the exit code.
int runDesktopApplication(int argc, char** argv, std::function<void()> installUI);
// The same with nothing installed: a plain white screen.
int runDesktopApplication(int argc, char** argv);

}  // namespace host
