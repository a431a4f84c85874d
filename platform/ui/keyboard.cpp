#include "platform/ui/keyboard.h"

#include <cmath>

#include "platform/base/dispatch.h"
#include "platform/ui/responder.h"
#include "platform/ui/screen.h"

namespace ui {

namespace {

base::Value frameValue(const gfx::Rect& r) {
    base::Value v;
    v["x"] = r.x();
    v["y"] = r.y();
    v["width"] = r.width();
    v["height"] = r.height();
    return v;
}

}  // namespace

Keyboard& Keyboard::shared() {
    static Keyboard* keyboard = new Keyboard();  // lives for the process
    return *keyboard;
}

Keyboard::Keyboard() {
    lastFrame_ = hiddenFrame();
    // The keyboard follows the screen: a turn while it is up slides it to its new frame.
    screenObserver_ = base::NotificationCenter::defaultCenter().addObserver(
        kScreenDidChangeBounds, nullptr, [this](const base::Notification&) {
            if (visible_) {
                announce(lastFrame_, shownFrame(), true);
            } else {
                lastFrame_ = hiddenFrame();
            }
        });
}

double Keyboard::height() const {
    const Screen& screen = Screen::main();
    return screen.profile().keyboardHeightFor(screen.interfaceOrientation());
}

gfx::Rect Keyboard::shownFrame() const {
    const gfx::Rect b = Screen::main().bounds();
    const double h = height();
    return {0, b.height() - h, b.width(), h};
}

gfx::Rect Keyboard::hiddenFrame() const {
    const gfx::Rect b = Screen::main().bounds();
    return {0, b.height(), b.width(), height()};
}

gfx::Rect Keyboard::frame() const { return visible_ ? shownFrame() : hiddenFrame(); }

void Keyboard::show(const void* responder, std::function<void()> resign) {
    responder_ = responder;
    resign_ = std::move(resign);
    const gfx::Rect begin = visible_ ? lastFrame_ : hiddenFrame();
    visible_ = true;
    announce(begin, shownFrame(), true);
}

void Keyboard::hide() {
    if (!visible_) return;
    visible_ = false;
    responder_ = nullptr;
    resign_ = {};
    announce(lastFrame_, hiddenFrame(), false);
}

void Keyboard::hide(const void* responder) {
    if (responder && responder == responder_) hide();
}

bool Keyboard::endEditing() {
    if (auto resign = std::move(resign_)) {
        resign_ = {};
        resign();
    } else if (Responder* first = Responder::currentFirstResponder();
               first && static_cast<const void*>(first) == responder_) {
        first->resignFirstResponder();
    }
    hide();
    return !visible_;
}

void Keyboard::announce(gfx::Rect begin, gfx::Rect end, bool showing) {
    const unsigned long generation = ++generation_;
    lastFrame_ = end;
    base::Value info;
    info[kKeyboardFrameBeginUserInfoKey] = frameValue(begin);
    info[kKeyboardFrameEndUserInfoKey] = frameValue(end);
    info[kKeyboardAnimationDurationUserInfoKey] = kAnimationDuration;
    info[kKeyboardAnimationCurveUserInfoKey] = kAnimationCurve;
    info[kKeyboardIsLocalUserInfoKey] = true;
    auto& centre = base::NotificationCenter::defaultCenter();
    centre.post(kKeyboardWillChangeFrame, nullptr, info);
    centre.post(showing ? kKeyboardWillShow : kKeyboardWillHide, nullptr, info);
    base::DispatchQueue::main().asyncAfter(kAnimationDuration, [this, generation, showing, info] {
        if (generation != generation_) return;  // overtaken by a later show or hide
        auto& c = base::NotificationCenter::defaultCenter();
        c.post(kKeyboardDidChangeFrame, nullptr, info);
        c.post(showing ? kKeyboardDidShow : kKeyboardDidHide, nullptr, info);
    });
}

std::optional<gfx::Rect> Keyboard::frameFromUserInfo(const base::Value& userInfo, const char* key) {
    const base::Value* f = userInfo.find(key);
    if (!f || !f->isDictionary()) return std::nullopt;
    double v[4];
    const char* names[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const base::Value* n = f->find(names[i]);
        if (!n || !n->isNumber()) return std::nullopt;
        v[i] = n->doubleValue();
        if (!std::isfinite(v[i])) return std::nullopt;
    }
    return gfx::Rect{v[0], v[1], v[2], v[3]};
}

}  // namespace ui
