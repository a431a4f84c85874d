#include "platform/host/session.h"

#include <algorithm>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/gfx/codec.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace host {

namespace {

// How many times runUntilIdle() waits again for the work that the windows' layout started.
constexpr int kLayoutRounds = 3;

class DefaultApplicationDelegate final : public ui::ApplicationDelegate {
public:
    ui::SceneConfiguration configurationForConnecting(ui::Application& app, const ui::SceneSession& session) override {
        ui::SceneConfiguration config = ApplicationDelegate::configurationForConnecting(app, session);
        if (!config.makeDelegate && !app.hasSceneDelegate(config.name))
            config.makeDelegate = [] { return std::make_shared<ui::WindowSceneDelegate>(); };
        return config;
    }
};

}  // namespace

std::shared_ptr<ui::ApplicationDelegate> makeDefaultApplicationDelegate() {
    return std::make_shared<DefaultApplicationDelegate>();
}

ScreenSession::ScreenSession() : driver_(screenTouchSink(), [this](double seconds) { advance(seconds); }) {}

ScreenSession::~ScreenSession() = default;

void layoutVisibleWindows() {
    // As at the end of a turn of the device's run loop: what changed is laid out before anyone
    // looks (a collection view's content size after a reload, frames after a rotation).
    for (const auto& window : ui::Window::visibleWindows()) window->layoutIfNeeded();
}

void ScreenSession::settle(bool layOut) {
    base::MainLoop::drain();
    keyboard_.update();
    base::MainLoop::drain();
    if (layOut) layoutVisibleWindows();
}

void ScreenSession::advance(double seconds) {
    if (seconds > 0) base::Clock::advance(seconds);
    settle();
}

void ScreenSession::wait(double seconds) {
    // A script's wait lets the work already started finish, on whatever thread it runs (a prompt
    // that the photo library's queue raises, a save in flight), and fires the timers due within it
    // in their order; only then does the clock stand at the wait's end. Without that, what a later
    // step finds on screen depended on how busy the machine was.
    const double span = seconds > 0 ? seconds : 0.0;
    const double end = base::Clock::now() + span;
    runUntilIdle(span);
    if (base::Clock::now() < end) base::Clock::advance(end - base::Clock::now());
    settle();
}

bool ScreenSession::runUntilIdle(double maxSeconds) {
    keyboard_.update();
    const double until = base::Clock::now() + (maxSeconds > 0 ? maxSeconds : 0.0);
    bool idle = base::MainLoop::runUntilIdle(maxSeconds);
    settle();
    // Laying out may start work of its own (a grid laid out for the first time asks for its
    // thumbnails, whose results lay out again): idle is idle after the layout. Only a screen that
    // went idle gets the later rounds, and they only use what is left of the time, so a screen that
    // keeps running (a timer, an animation) is laid out as often as before and its clock stays put.
    for (int round = 0; idle && round < kLayoutRounds; ++round) {
        idle = base::MainLoop::runUntilIdle(std::max(0.0, until - base::Clock::now())) && idle;
        settle();
    }
    return idle;
}

void ScreenSession::tap(gfx::Point p) {
    driver_.tap(p, 1);
    settle();
}

void ScreenSession::doubleTap(gfx::Point p) {
    driver_.tap(p, 2);
    settle();
}

void ScreenSession::longPress(gfx::Point p, double seconds) {
    driver_.longPress(p, seconds);
    settle();
}

void ScreenSession::drag(gfx::Point from, gfx::Point to, int steps) {
    driver_.drag(from, to, steps);
    settle();
}

void ScreenSession::pinch(gfx::Point center, double scale, int steps) {
    driver_.pinch(center, scale, steps);
    settle();
}

void ScreenSession::rotate(gfx::Point center, double radians, int steps) {
    driver_.rotate(center, radians, steps);
    settle();
}

bool ScreenSession::type(const std::string& text) {
    keyboard_.update();
    const bool typed = typeText(text);
    settle();
    return typed;
}

bool ScreenSession::pressKey(const KeyPress& press) {
    keyboard_.update();
    const bool pressed = host::pressKey(press);
    settle();
    return pressed;
}

gfx::ImagePtr ScreenSession::snapshot() { return renderer_.currentFrame(); }

namespace {
base::Status writeScreen(const gfx::ImagePtr& image, const std::string& path, gfx::ImageFileType type) {
    if (!image) return base::Error("the screen could not be drawn");
    return gfx::writeImageFile(path, *image, type, gfx::kDefaultJPEGQuality);
}
}  // namespace

base::Status ScreenSession::snapshotToPNG(const std::string& path) {
    return writeScreen(snapshot(), path, gfx::ImageFileType::PNG);
}

base::Status ScreenSession::snapshotToFile(const std::string& path) {
    base::Result<gfx::ImageFileType> type = snapshotFileType(path);
    if (!type) return base::Error(type.error());
    return writeScreen(snapshot(), path, *type);
}

}  // namespace host
