/*
 * Turns desktop and scripted input into two streams: text and caret calls on the current first
 * responder, and numbered finger events on a TouchSink. Text is routed by asking for the first
 * responder at the moment of use, so no input object is kept between calls. The mouse mapper is a
 * small state machine whose press and wheel states exclude each other, and each finger it lands is
 * later lifted or cancelled at the position tracked for it. The scripted driver holds no gesture
 * state: each call lands, moves and lifts its fingers, calling the advance callback to pass time
 * in between. Both reach the UI through the sink they were built with, which for real windows is
 * the one at the end.
 */
#include "platform/host/input_mapping.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/base/log.h"
#include "platform/base/text.h"
#include "platform/services/clipboard.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/responder.h"
#include "platform/ui/screen.h"
#include "platform/ui/touch_dispatch.h"
#include "platform/ui/window.h"

namespace host {

// ---- Typing ---------------------------------------------------------------------------------------

ui::TextInput* firstResponderTextInput() {
    // A dynamic_cast of a null pointer gives null, so having no first responder and having one
    // that takes no text look the same to callers.
    return dynamic_cast<ui::TextInput*>(ui::Responder::currentFirstResponder());
}

bool typeText(const std::string& text) {
    // Checked up front so that false means nothing was typed. With an input present the result is
    // true, even for empty text.
    if (!firstResponderTextInput()) return false;
    for (const std::string& ch : base::text::characters(text)) {
        // Typing may move the first responder (a return key that ends editing): look it up each time.
        ui::TextInput* input = firstResponderTextInput();
        // Once an earlier character has ended editing, the rest of the text is dropped and the
        // call still reports true.
        if (!input) break;
        if (ch == "\b")
            input->deleteBackward();
        else
            input->insertText(ch);
    }
    return true;
}

std::optional<KeyPress> parseKeyPress(std::string_view name) {
    std::string lower(name);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 127 can be where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    KeyPress press;
    // A view into the local copy, trimmed from the front as modifiers are taken off, so it must
    // not outlive this function.
    std::string_view rest = lower;
    for (;;) {
        // Modifiers come in either order but once each. "ctrl+shift+z" loses 5 then 6 characters
        // and leaves "z"; in "ctrl+ctrl+a" the second "ctrl+" stays in the rest, matches no key
        // and gives nullopt.
        if (rest.rfind("ctrl+", 0) == 0 && !press.ctrl) {
            press.ctrl = true;
            rest.remove_prefix(5);
        } else if (rest.rfind("shift+", 0) == 0 && !press.shift) {
            press.shift = true;
            rest.remove_prefix(6);
        } else {
            break;
        }
    }
    static constexpr std::pair<std::string_view, EditingKey> kKeys[] = {
        {"backspace", EditingKey::Backspace}, {"return", EditingKey::Return}, {"enter", EditingKey::Return},
        {"left", EditingKey::Left},           {"right", EditingKey::Right},   {"up", EditingKey::Up},
        {"down", EditingKey::Down},           {"home", EditingKey::Home},     {"end", EditingKey::End},
        {"a", EditingKey::A},                 {"c", EditingKey::C},           {"v", EditingKey::V},
        {"z", EditingKey::Z},
    };
    for (const auto& [word, key] : kKeys) {
        if (rest != word) continue;
        // One-character words are the letter commands, so "a" and "shift+a" are refused here while
        // "ctrl+a" and "ctrl+shift+a" pass.
        if (word.size() == 1 && !press.ctrl) return std::nullopt;  // a plain letter types
        press.key = key;
        return press;
    }
    return std::nullopt;
}

bool pressKey(const KeyPress& press) {
    ui::TextInput* input = firstResponderTextInput();
    if (!input) return false;
    using M = ui::CaretMovement;
    switch (press.key) {
        // Backspace and Return share the typing path, so their modifiers have no effect.
        case EditingKey::Backspace: typeText("\b"); break;
        case EditingKey::Return: typeText("\n"); break;
        case EditingKey::Left: input->moveCaret(M::Left, press.shift); break;
        case EditingKey::Right: input->moveCaret(M::Right, press.shift); break;
        case EditingKey::Up: input->moveCaret(M::Up, press.shift); break;
        case EditingKey::Down: input->moveCaret(M::Down, press.shift); break;
        case EditingKey::Home: input->moveCaret(press.ctrl ? M::DocumentStart : M::LineStart, press.shift); break;
        case EditingKey::End: input->moveCaret(press.ctrl ? M::DocumentEnd : M::LineEnd, press.shift); break;
        case EditingKey::A:
            // The letter cases test ctrl themselves because a KeyPress can be built without
            // parseKeyPress. The key still counts as handled and the result is true.
            if (press.ctrl) input->selectAll();
            break;
        case EditingKey::C:
            if (!press.ctrl) break;
            // An empty selection leaves the clipboard as it was instead of overwriting it with
            // nothing.
            if (std::string selected = input->selectedText(); !selected.empty())
                services::Clipboard::general().setText(std::move(selected));
            break;
        case EditingKey::V:
            if (!press.ctrl) break;
            // Goes straight to insertText rather than typeText, which would split the text and
            // turn a "\b" in it into a deletion.
            if (std::optional<std::string> text = services::Clipboard::general().text(); text && !text->empty())
                input->insertText(*text);
            break;
        case EditingKey::Z:
            if (!press.ctrl) break;
            // An input without an undo manager ignores the command.
            if (ui::UndoManager* undo = input->undoManager()) press.shift ? undo->redo() : undo->undo();
            break;
    }
    return true;
}

void KeyboardFollower::update() {
    ui::Keyboard& keyboard = ui::Keyboard::shared();
    ui::Responder* first = ui::Responder::currentFirstResponder();
    // Hiding comes before showing, so when focus goes from one input to another the old one's
    // keyboard is withdrawn before the new one's is announced. The old pointer is only compared
    // and handed to hide here, not dereferenced.
    if (shownFor_ && shownFor_ != first) {
        keyboard.hide(shownFor_);
        shownFor_ = nullptr;
    }
    // If the keyboard is already up for this input, shownFor_ is left alone; when the input showed
    // it itself, shownFor_ stays null and the follower will not hide it later. If the keyboard was
    // hidden while the input kept focus, the next update shows it again.
    if (first && dynamic_cast<ui::TextInput*>(first) && !(keyboard.isVisible() && keyboard.responder() == first)) {
        keyboard.show(first);
        shownFor_ = first;
    }
}

// Focus is not touched, so a later update() shows the keyboard again if a text input is still the
// first responder.
void KeyboardFollower::reset() {
    if (shownFor_) ui::Keyboard::shared().hide(shownFor_);
    shownFor_ = nullptr;
}

// ---- Rotation ---------------------------------------------------------------------------------------

bool rotateDevice() {
    using DO = ui::DeviceOrientation;
    static constexpr DO cycle[] = {DO::Portrait, DO::LandscapeLeft, DO::PortraitUpsideDown, DO::LandscapeRight};
    const ui::InterfaceOrientation current = ui::Screen::main().interfaceOrientation();
    std::shared_ptr<ui::Window> key = ui::Window::keyWindow();
    const unsigned supported = ui::Application::shared().supportedInterfaceOrientationsForWindow(key.get());
    // Start from the device orientation that gives the current interface, so a device left face up
    // still turns from where the screen is.
    int at = 0;
    // If no entry matches, the search starts from index 0, Portrait.
    for (int i = 0; i < 4; ++i)
        if (ui::interfaceOrientationFor(cycle[i]) == current) at = i;
    // Steps 1 to 3 visit the other three entries and never the starting one: from index 3 the
    // order is 0, 1, 2.
    for (int step = 1; step < 4; ++step) {
        const DO next = cycle[(at + step) % 4];
        if (supported & ui::maskFor(ui::interfaceOrientationFor(next))) {
            ui::Device::setOrientation(next);
            // The first supported candidate ends the search, and success is judged by whether the
            // screen really turned.
            return ui::Screen::main().interfaceOrientation() != current;
        }
    }
    return false;
}

// ---- Mouse ------------------------------------------------------------------------------------------

void MouseTouchMapper::press(gfx::Point p, bool mirrored) {
    if (wheel_ != Wheel::None) endWheel();
    // A second press without a release lifts the old fingers first. This must happen before
    // mirrored_ and pressPoint_ change, since release() uses both to place the mirror finger.
    if (pressed_) release(last_);
    pressed_ = true;
    mirrored_ = mirrored;
    pressPoint_ = last_ = p;
    // A plain press lands its finger at once; a mirrored one waits for move() to land both.
    fingersDown_ = !mirrored;
    if (!mirrored) sink_.touchDown(kMouseFinger, p);
}

void MouseTouchMapper::move(gfx::Point p) {
    if (!pressed_) return;
    last_ = p;
    if (!mirrored_) {
        sink_.touchMove(kMouseFinger, p);
        return;
    }
    if (!fingersDown_) {
        // With the press at (100, 100), a move to (105, 100) is 5 points away and sends nothing;
        // at (110, 100) the fingers land at x = 110 and x = 90.
        if (gfx::distance(p, pressPoint_) < kMirrorStartDistance) return;
        fingersDown_ = true;
        sink_.touchDown(kMouseFinger, p);
        sink_.touchDown(kMirrorFinger, mirror(p));
        return;
    }
    // Both fingers go in one call so that the sink can treat them as a single step and the centre
    // stays on the press point.
    sink_.touchesMove({{kMouseFinger, p}, {kMirrorFinger, mirror(p)}});
}

void MouseTouchMapper::release(gfx::Point p) {
    if (!pressed_) return;
    pressed_ = false;
    if (!fingersDown_) return;
    fingersDown_ = false;
    if (mirrored_) {
        // Brings both fingers to the final position together before they lift one after the other.
        // It is skipped when the mouse has not moved since the last event.
        if (!(p == last_)) sink_.touchesMove({{kMouseFinger, p}, {kMirrorFinger, mirror(p)}});
        sink_.touchUp(kMouseFinger, p);
        sink_.touchUp(kMirrorFinger, mirror(p));
    } else {
        sink_.touchUp(kMouseFinger, p);
    }
}

void MouseTouchMapper::cancel() {
    // A mirrored press whose fingers have not landed has nothing to cancel, so only the flags are
    // cleared.
    if (pressed_ && fingersDown_) {
        sink_.touchCancel(kMouseFinger, last_);
        if (mirrored_) sink_.touchCancel(kMirrorFinger, mirror(last_));
    }
    pressed_ = fingersDown_ = false;
    liftWheel(/*cancelled=*/true);
}

void MouseTouchMapper::wheelScroll(gfx::Point p, gfx::Size travel) {
    // The wheel is ignored while a button is down. Non-finite travel is refused because it would
    // be added to wheelPoint_ and spoil every later step of the burst.
    if (pressed_ || !std::isfinite(travel.width) || !std::isfinite(travel.height)) return;
    // Besides being pointless, a zero step would make the length below zero and the scaling a
    // division by zero.
    if (travel.width == 0 && travel.height == 0) return;
    // Scroll and pinch share kWheelFinger, so it has to lift before it can land in the other role.
    if (wheel_ == Wheel::Pinch) endWheel();
    if (wheel_ == Wheel::None) {
        wheel_ = Wheel::Scroll;
        wheelPoint_ = p;
        sink_.touchDown(kWheelFinger, p);
        const double length = std::hypot(travel.width, travel.height);
        // Only the first step is stretched, keeping its direction: travel (0, -4) becomes (0,
        // -12), while a following (0, -4) is used as it is.
        if (length < kWheelMinimumTravel) {
            travel.width *= kWheelMinimumTravel / length;
            travel.height *= kWheelMinimumTravel / length;
        }
    }
    // Travel adds up from the finger's own position; `p` matters only for the landing, even if the
    // mouse moves during the burst.
    wheelPoint_ = {wheelPoint_.x + travel.width, wheelPoint_.y + travel.height};
    sink_.touchMove(kWheelFinger, wheelPoint_);
}

void MouseTouchMapper::wheelPinch(gfx::Point p, double factor) {
    // Written as !(factor > 0) so that NaN is refused too.
    if (pressed_ || !(factor > 0) || !std::isfinite(factor)) return;
    if (wheel_ == Wheel::Scroll) endWheel();
    if (wheel_ == Wheel::None) {
        wheel_ = Wheel::Pinch;
        // The centre is fixed at the first step, and later values of `p` are ignored until the
        // burst ends.
        wheelPoint_ = p;
        wheelSpan_ = kWheelPinchSpan;
        sink_.touchDown(kWheelFinger, {p.x - wheelSpan_ / 2, p.y});
        sink_.touchDown(kWheelPinchFinger, {p.x + wheelSpan_ / 2, p.y});
    }
    // Keep the fingers apart and on a sensible scale, whatever the wheel does.
    wheelSpan_ = std::clamp(wheelSpan_ * factor, 2.0, 100000.0);
    // A first factor of 1.1 widens the span from 100 to 110, putting the fingers 55 points either
    // side of the centre.
    sink_.touchesMove({{kWheelFinger, {wheelPoint_.x - wheelSpan_ / 2, wheelPoint_.y}},
                       {kWheelPinchFinger, {wheelPoint_.x + wheelSpan_ / 2, wheelPoint_.y}}});
}

void MouseTouchMapper::endWheel() { liftWheel(/*cancelled=*/false); }

// Uses the same positions as the last event sent, so lifting adds no movement. With no wheel burst
// in progress it sends nothing, so it can be called at any time.
void MouseTouchMapper::liftWheel(bool cancelled) {
    auto lift = [&](int id, gfx::Point p) { cancelled ? sink_.touchCancel(id, p) : sink_.touchUp(id, p); };
    if (wheel_ == Wheel::Scroll) {
        lift(kWheelFinger, wheelPoint_);
    } else if (wheel_ == Wheel::Pinch) {
        lift(kWheelFinger, {wheelPoint_.x - wheelSpan_ / 2, wheelPoint_.y});
        lift(kWheelPinchFinger, {wheelPoint_.x + wheelSpan_ / 2, wheelPoint_.y});
    }
    wheel_ = Wheel::None;
}

// ---- Scripted touches -------------------------------------------------------------------------------

void InputDriver::tap(gfx::Point p, int count) {
    // A count below 1 still makes one tap. The gap falls only between taps: a count of 2 takes
    // 0.05 + 0.1 + 0.05 = 0.2 seconds.
    for (int i = 0; i < std::max(1, count); ++i) {
        if (i > 0) advance_(kDoubleTapGap);
        sink_.touchDown(kMouseFinger, p);
        advance_(kTapDuration);
        sink_.touchUp(kMouseFinger, p);
    }
}

void InputDriver::longPress(gfx::Point p, double seconds) {
    sink_.touchDown(kMouseFinger, p);
    advance_(std::max(0.0, seconds));
    sink_.touchUp(kMouseFinger, p);
}

void InputDriver::drag(gfx::Point from, gfx::Point to, int steps) {
    steps = std::max(1, steps);
    sink_.touchDown(kMouseFinger, from);
    for (int i = 1; i <= steps; ++i) {
        // Time passes before each move, so 10 steps take 10/60 of a second and the finger lifts
        // right after the last move.
        advance_(kStepDuration);
        const double t = static_cast<double>(i) / steps;
        sink_.touchMove(kMouseFinger, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    sink_.touchUp(kMouseFinger, to);
}

void InputDriver::twoFingers(gfx::Point c, double span0, double angle0, double span1, double angle1, int steps) {
    auto place = [c](double span, double angle, int side) {
        // `side` is -1 or 1 and puts the fingers on opposite sides of the centre: a span of 100 at
        // angle 0 gives x offsets of -50 and 50.
        const double r = span / 2 * side;
        return gfx::Point{c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
    };
    steps = std::max(1, steps);
    sink_.touchDown(kMouseFinger, place(span0, angle0, -1));
    sink_.touchDown(kMirrorFinger, place(span0, angle0, 1));
    gfx::Point a = place(span0, angle0, -1), b = place(span0, angle0, 1);
    for (int i = 1; i <= steps; ++i) {
        advance_(kStepDuration);
        const double t = static_cast<double>(i) / steps;
        // Geometric steps for the span, so that each step scales by the same factor.
        const double span = span0 * std::pow(span1 / span0, t);
        const double angle = angle0 + (angle1 - angle0) * t;
        a = place(span, angle, -1);
        b = place(span, angle, 1);
        sink_.touchesMove({{kMouseFinger, a}, {kMirrorFinger, b}});
    }
    // `a` and `b` still hold the last moved positions, so the fingers lift where they stopped.
    sink_.touchUp(kMouseFinger, a);
    sink_.touchUp(kMirrorFinger, b);
}

void InputDriver::pinch(gfx::Point center, double scale, int steps) {
    // The ratio of the spans is raised to fractional powers in twoFingers, which gives NaN for a
    // negative scale; zero would bring both fingers to one point.
    if (!(scale > 0) || !std::isfinite(scale)) {
        base::log::warning("pinch: the scale must be a positive number");
        return;
    }
    twoFingers(center, kPinchSpan, 0, kPinchSpan * scale, 0, steps);
}

void InputDriver::rotate(gfx::Point center, double radians, int steps) {
    if (!std::isfinite(radians)) return;
    // Equal spans keep the power at 1, so only the angle changes; a negative value turns the other
    // way.
    twoFingers(center, kPinchSpan, 0, kPinchSpan, radians, steps);
}

// ---- Delivery -----------------------------------------------------------------------------------------

namespace {

// Screen points go to the touch delivery as they are: it finds the window under a landing finger.
class ScreenTouchSink : public TouchSink {
public:
    void touchDown(int id, gfx::Point p) override { ui::TouchDispatcher::shared().touchDown(id, p); }
    void touchMove(int id, gfx::Point p) override { ui::TouchDispatcher::shared().touchMove(id, p); }
    // Overrides the one-by-one default so that the dispatcher receives all the moves of a step in
    // one call.
    void touchesMove(const std::vector<std::pair<int, gfx::Point>>& moves) override {
        ui::TouchDispatcher::shared().touchesMove(moves);
    }
    void touchUp(int id, gfx::Point p) override { ui::TouchDispatcher::shared().touchUp(id, p); }
    // The dispatcher cancels by finger number alone, so the point is dropped.
    void touchCancel(int id, gfx::Point) override { ui::TouchDispatcher::shared().touchCancel(id); }
};

}  // namespace

TouchSink& screenTouchSink() {
    // Created on first use and never deleted, so references to it stay valid even while other
    // static objects are destroyed at exit.
    static auto* sink = new ScreenTouchSink();  // lives for the process
    return *sink;
}

}  // namespace host
