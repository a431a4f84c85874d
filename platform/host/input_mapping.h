#pragma once
// How desktop input becomes device input.
//
// Fingers. Every touch the host makes goes through a TouchSink as numbered fingers in screen
// coordinates (points). The screen sink hands them to the UI layer's touch delivery, which hit-tests
// the windows, feeds the gesture recognisers and calls the views' touch handlers.
//
// The mouse (MouseTouchMapper):
//   - the left button is one finger (id 1): press, drag and release are touch down, move and up;
//   - with Ctrl held at the press, or with the right button, a second finger (id 2) mirrors the
//     first around the press point (at 2 x press - mouse), for pinching (move away from or towards
//     the press point) and turning (circle around it). Both fingers land together once the mouse is
//     kMirrorStartDistance away from the press point, so the pinch starts with a real span; a
//     release before that sends nothing;
//   - the wheel scrolls. There is no scroll event in the UI layer, so a wheel burst is delivered as a
//     drag of its own finger (id 3) starting under the mouse: the finger lands on the first wheel
//     step, travels by each step's distance (wheel down moves it up, as a finger pushing the content
//     up), and lifts when the host calls endWheel() after a pause. The first step travels at least
//     kWheelMinimumTravel, so a burst never reads as a tap;
//   - Ctrl with the wheel pinches about the mouse instead: two fingers (ids 3 and 4) start
//     kWheelPinchSpan apart and their span is multiplied by each step's factor.
// A press while a wheel burst is still in progress ends the burst first.
//
// Scripted input (InputDriver) makes the same touches with clock time between the steps, for the
// test harness and the --script runner.
//
// Typing goes to the first responder when it takes text (ui::TextInput); the editing keys
// (KeyPress: Backspace, Return, the arrows, Home, End and the Ctrl commands) act on it the same way
// from the desktop window and from a script's key step. While a text input is the first responder
// the on-screen keyboard is announced (KeyboardFollower).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/ui/text_input.h"

namespace ui {
class Responder;
}

namespace host {

// Finger numbers used by the host.
inline constexpr int kMouseFinger = 1;
inline constexpr int kMirrorFinger = 2;
inline constexpr int kWheelFinger = 3;
inline constexpr int kWheelPinchFinger = 4;

class TouchSink {
public:
    virtual ~TouchSink() = default;
    virtual void touchDown(int id, gfx::Point screenPoint) = 0;
    virtual void touchMove(int id, gfx::Point screenPoint) = 0;
    virtual void touchUp(int id, gfx::Point screenPoint) = 0;
    virtual void touchCancel(int id, gfx::Point screenPoint) = 0;
    // Several fingers move in one step (a pinch keeps its centre); by default one move after another.
    virtual void touchesMove(const std::vector<std::pair<int, gfx::Point>>& moves) {
        for (const auto& [id, p] : moves) touchMove(id, p);
    }
};

// The sink that delivers to the screen's windows through ui::TouchDispatcher::shared() (main
// thread): a landing finger goes to the top-most visible window that takes a touch at its point
// (an alert window above the main one takes every touch it covers) and stays with it until it lifts.
TouchSink& screenTouchSink();

// The first responder as a text input; nullptr when there is none or it takes no text.
ui::TextInput* firstResponderTextInput();

// Types `text` into the first responder, one user-perceived character at a time: "\n" inserts a
// line break (the return key), "\b" (0x08) deletes backward. False when no text input is the first
// responder (nothing is typed).
bool typeText(const std::string& text);

// A key of the desktop keyboard that edits rather than types, with its modifiers. The letters act
// only with Ctrl (without it they type).
enum class EditingKey { Backspace, Return, Left, Right, Up, Down, Home, End, A, C, V, Z };
struct KeyPress {
    EditingKey key = EditingKey::Return;
    bool ctrl = false;
    bool shift = false;
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// A key as scripts name it: "backspace", "return" (or "enter"), "left", "right", "up", "down",
// "home" or "end", or one of the letters a, c, v and z, after any of the modifiers "ctrl+" and
// "shift+" (in any letter case: "ctrl+a", "Shift+Left", "ctrl+shift+z"). A letter needs "ctrl+".
// nullopt for any other name.
std::optional<KeyPress> parseKeyPress(std::string_view name);
// The names parseKeyPress takes, for messages.
inline constexpr const char* kKeyNames =
    "backspace, return, left, right, up, down, home, end, ctrl+a, ctrl+c, ctrl+v, ctrl+z, each with ctrl+ or shift+";

// Presses the key in the first responder, as the keyboard does:
//   - Backspace deletes backward and Return inserts "\n" (see typeText);
//   - the arrows, Home and End move the caret (Ctrl+Home and Ctrl+End to the start and the end of
//     the text), Shift extends the selection;
//   - Ctrl+A selects the whole text, Ctrl+C copies the selection, Ctrl+V pastes the clipboard's text
//     as one insertion, Ctrl+Z undoes and Ctrl+Shift+Z redoes the input's last change;
//   - a letter without Ctrl does nothing here.
// False when no text input is the first responder (nothing happens).
bool pressKey(const KeyPress& press);

// Announces the on-screen keyboard while a text input is the first responder: shows it through
// ui::Keyboard when one becomes first responder, hides it when that input stops being one. Inputs
// that show the keyboard themselves are left alone. The host calls update() after each input event
// and each run of the main queue.
class KeyboardFollower {
public:
    void update();
    // Forgets the input it showed the keyboard for (hiding the keyboard when it is still shown for it).
    void reset();

private:
    const ui::Responder* shownFor_ = nullptr;
};

// Turns the device to the next orientation (portrait, landscape left, upside down, landscape right)
// whose interface orientation the key window supports; the screen, the windows and their root
// controllers follow. False when no other orientation is supported.
bool rotateDevice();

class MouseTouchMapper {
public:
    static constexpr double kMirrorStartDistance = 8;   // points
    static constexpr double kWheelMinimumTravel = 12;   // points
    static constexpr double kWheelPinchSpan = 100;      // points between the two wheel fingers

    explicit MouseTouchMapper(TouchSink& sink) : sink_(sink) {}

    // `mirrored`: Ctrl held or the right button.
    void press(gfx::Point p, bool mirrored);
    void move(gfx::Point p);
    void release(gfx::Point p);
    // Cancels every finger that is down (the window lost the mouse).
    void cancel();

    // One wheel step: `travel` is how far the scrolling finger moves (points, already signed as a
    // finger moves: negative y pushes the content up).
    void wheelScroll(gfx::Point p, gfx::Size travel);
    // One pinching wheel step: the span of the two fingers is multiplied by `factor` (> 0).
    void wheelPinch(gfx::Point p, double factor);
    // Lifts the wheel fingers (the host calls it after a pause in the wheel).
    void endWheel();
    bool isWheelActive() const { return wheel_ != Wheel::None; }
    bool isPressed() const { return pressed_; }

private:
    gfx::Point mirror(gfx::Point p) const { return {2 * pressPoint_.x - p.x, 2 * pressPoint_.y - p.y}; }
    // Lifts (or cancels) the wheel's fingers, if any.
    void liftWheel(bool cancelled);

    TouchSink& sink_;
    bool pressed_ = false;
    bool mirrored_ = false;
    bool fingersDown_ = false;  // for a mirrored press: whether the two fingers have landed
    gfx::Point pressPoint_;
    gfx::Point last_;

    enum class Wheel { None, Scroll, Pinch };
    Wheel wheel_ = Wheel::None;
    gfx::Point wheelPoint_;   // the scrolling finger, or the pinch centre
    double wheelSpan_ = 0;
};

// Touches as a finger makes them, with clock time between the steps. `advance(seconds)` moves time
// on (the harness and the script runner move the manual clock and run the main queue).
class InputDriver {
public:
    static constexpr double kTapDuration = 0.05;       // finger down to up
    static constexpr double kDoubleTapGap = 0.1;       // up to the second down
    static constexpr double kStepDuration = 1.0 / 60;  // between the moves of drags and pinches
    static constexpr double kPinchSpan = 100;          // points between the fingers at the start

    InputDriver(TouchSink& sink, std::function<void(double)> advance) : sink_(sink), advance_(std::move(advance)) {}

    void tap(gfx::Point p, int count = 1);
    void longPress(gfx::Point p, double seconds);
    // `steps` moves (at least 1) from `from` to `to`, kStepDuration apart; the finger then lifts.
    void drag(gfx::Point from, gfx::Point to, int steps = 10);
    // Two fingers kPinchSpan apart across `center` (horizontally); their span changes by `scale`.
    void pinch(gfx::Point center, double scale, int steps = 10);
    // Two fingers kPinchSpan apart across `center` turn by `radians` (clockwise on screen when
    // positive).
    void rotate(gfx::Point center, double radians, int steps = 10);

private:
    // Two fingers at `center` +- (span / 2 along `angle`), moved from (span0, angle0) to (span1, angle1).
    void twoFingers(gfx::Point center, double span0, double angle0, double span1, double angle1, int steps);

    TouchSink& sink_;
    std::function<void(double)> advance_;
};

}  // namespace host
