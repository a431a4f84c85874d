#pragma once
// host::testing::Harness: the application's screen in-process, for tests.
//
//     host::testing::Harness h("phone-390");
//     auto button = ui::make<ui::View>(gfx::Rect{20, 100, 80, 44});
//     h.window()->addSubview(button);
//     h.tap(*button);
//     h.advance(0.3);                       // animations and timers run on the manual clock
//     EXPECT_EQ(h.snapshot()->pixelSize(), gfx::Size(1170, 2532));
//
// Making a harness selects the device profile (the screen takes its size, scale and insets, in
// portrait), puts base::Clock in manual mode, marks the calling thread as the main thread, makes the
// GUI application object when there is none (offscreen), and launches ui::Application (with the
// given delegate, or the host's default one: makeDefaultApplicationDelegate), so that the scene is
// connected and active as on a device.
// Destroying it undoes all that for the next test: it ends editing, cancels fingers still down,
// completes running animations, hides every window, terminates the application (releasing its
// delegates and their windows), releases the harness's own window, runs what is left on the main
// queue and restores the real clock. Delayed calls that are still scheduled stay scheduled (base
// has no way to cancel them from outside); they run on the real clock later.
//
// Points are screen points. Gestures on a view aim at the middle of its bounds. Main thread only;
// one harness at a time.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/host/session.h"

namespace ui {
class ApplicationDelegate;
class View;
class Window;
}  // namespace ui

namespace host::testing {

// Makes the process's GUI application object when there is none (on the offscreen platform unless
// QT_QPA_PLATFORM names another). Fonts and text layout need one.
void ensureGuiApplication();

class Harness {
public:
    explicit Harness(std::string_view device = "phone-390", std::shared_ptr<ui::ApplicationDelegate> delegate = nullptr);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // The main window: the bottom-most visible window at the normal level; when there is none, the
    // harness makes one (full screen, white, key and visible) and keeps it.
    std::shared_ptr<ui::Window> window();

    // --- Fingers -----------------------------------------------------------------------------------
    void tap(gfx::Point p) { session_.tap(p); }
    void tap(const ui::View& view) { tap(centerOf(view)); }
    void doubleTap(gfx::Point p) { session_.doubleTap(p); }
    void doubleTap(const ui::View& view) { doubleTap(centerOf(view)); }
    void longPress(gfx::Point p, double seconds = 1.0) { session_.longPress(p, seconds); }
    void longPress(const ui::View& view, double seconds = 1.0) { longPress(centerOf(view), seconds); }
    // One finger in `steps` moves (1/60 s apart).
    void drag(gfx::Point from, gfx::Point to, int steps = 10) { session_.drag(from, to, steps); }
    // Two fingers 100 pt apart across `center`; their span changes by `scale` (or they turn by
    // `radians`, clockwise on screen when positive).
    void pinch(gfx::Point center, double scale, int steps = 10) { session_.pinch(center, scale, steps); }
    void pinch(const ui::View& view, double scale, int steps = 10) { pinch(centerOf(view), scale, steps); }
    void rotate(gfx::Point center, double radians, int steps = 10) { session_.rotate(center, radians, steps); }
    void rotate(const ui::View& view, double radians, int steps = 10) { rotate(centerOf(view), radians, steps); }
    TouchSink& touches() { return session_.touches(); }

    // Types into the first responder; false when no text input has the focus.
    bool type(const std::string& text) { return session_.type(text); }

    // --- Time -----------------------------------------------------------------------------------------
    void advance(double seconds) { session_.advance(seconds); }
    bool runUntilIdle(double maxSeconds = 30) { return session_.runUntilIdle(maxSeconds); }

    // --- The screen ------------------------------------------------------------------------------------
    gfx::ImagePtr snapshot() { return session_.snapshot(); }
    base::Status snapshotToPNG(const std::string& path) { return session_.snapshotToPNG(path); }
    // A view on screen (in a visible window, not hidden, not transparent) that shows exactly `text`:
    // windows top-down, front subviews first, a view before its subviews (a button before its title
    // label); nullptr when none. Labels show their text, buttons their current title; other views
    // are read by the text readers (see addTextReader) and from a text layer of their own.
    ui::View* findText(const std::string& text);

    // How findText reads the text a kind of view shows (labels, buttons). A reader answers nullopt
    // for views it does not know. Readers stay registered for the process.
    using TextReader = std::function<std::optional<std::string>(const ui::View&)>;
    static void addTextReader(TextReader reader);

    // The middle of a view's bounds in screen points.
    static gfx::Point centerOf(const ui::View& view);
    static gfx::Point toScreen(const ui::View& view, gfx::Point local);

    ScreenSession& session() { return session_; }
    ScreenRenderer& renderer() { return session_.renderer(); }

private:
    ScreenSession session_;
    std::shared_ptr<ui::Window> ownWindow_;
};

}  // namespace host::testing
