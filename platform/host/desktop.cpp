/*
 * Runs the device screen as a Qt desktop window or, when a snapshot or script is asked for,
 * without a window on a manual clock. Command-line words are parsed, stored for the whole process
 * and checked before Qt starts, and then choose the device profile and cameras. In the windowed
 * run Qt events are mapped to screen points or editing keys, handed to the touch mapper or the
 * first responder, and followed by settling the session; new frames return through a zero-delay
 * timer, scaled and converted for the monitor. Synthetic events from DesktopWindow take the same
 * handlers. A completed run drops the test screen, terminates the application and drains the main
 * queue, in that order.
 */
#include "platform/host/desktop.h"

#include "platform/services/clipboard.h"

#include <QGuiApplication>
#include <QIcon>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/base/bundle.h"
#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/gfx/color.h"
#include "platform/host/input_mapping.h"
#include "platform/host/main_queue_pump.h"
#include "platform/host/script.h"
#include "platform/host/session.h"
#include "platform/media/capture.h"
#include "platform/photos/library.h"
#include "platform/services/test_screens.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/device_wiring.h"
#include "platform/ui/screen.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view.h"

namespace host {

// ---- Options ------------------------------------------------------------------------------------------

namespace {

// Filled by runDesktopApplication once parsing succeeds; until then options() hands out the
// defaults.
Options& storedOptions() {
    static Options o;
    return o;
}

// --test-screen NAME (not in --help): a window that opens one of the system screens, for checking
// them from outside.
std::string& testScreenOption() {
    // Written directly by parseOptions and not part of the Options it returns. Empty means that no
    // test screen was asked for.
    static std::string name;
    return name;
}

// Qt's own "--" options, which pass through to QGuiApplication.
bool isQtOption(const std::string& name) {
    // Names are compared without the dashes and without any "=value". The list only decides
    // whether an option counts as unknown; QGuiApplication reads argv for itself.
    static const char* const qt[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                     "qwindowtitle", "qwindowicon", "reverse", "session", "display", "name", "title",
                                     "nograb", "dograb", "sync", "qmljsdebugger"};
    for (const char* q : qt)
        if (name == q) return true;
    return false;
}

std::string knownDeviceNames() {
    std::string names;
    for (const ui::DeviceProfile& p : ui::DeviceProfile::all()) names += (names.empty() ? "" : ", ") + p.name;
    return names;
}

// Holds an empty function until setDeviceNameLookup is called, so windowTitle tests it before
// calling.
std::function<std::optional<std::string>(const std::string&)>& deviceNameLookup() {
    static std::function<std::optional<std::string>(const std::string&)> lookup;
    return lookup;
}

}  // namespace

// Both lists are read when the text is built, so a new profile or test screen appears without an
// edit here. The function is called before QGuiApplication exists and must not depend on it.
std::string usage() {
    std::string devices;
    for (const ui::DeviceProfile& p : ui::DeviceProfile::all()) {
        devices += "                    " + p.name;
        if (p.name == ui::DeviceProfile::defaultName()) devices += " (the default)";
        devices += "\n";
    }
    std::string screens;
    for (const std::string& name : services::testing::testScreenNames()) screens += (screens.empty() ? "" : ", ") + name;
    return "usage: vistaloom [--device NAME] [--library DIR] [--snapshot FILE] [--script FILE]\n"
           "                 [--camera-back SOURCE] [--camera-front SOURCE] [ADDRESS...]\n"
           "  --device NAME     the device to be, one of:\n" +
           devices +
           "  --library DIR     the photo library folder (default: your Pictures folder)\n"
           "  --snapshot FILE   write the screen to FILE once the UI is idle, then quit\n"
           "                    (a PNG for .png, a JPEG for .jpg or .jpeg)\n"
           "  --script FILE     run a script of steps (tap X Y, drag X1 Y1 X2 Y2, pinch X Y SCALE,\n"
           "                    type TEXT, key NAME such as ctrl+a or backspace, wait SECONDS,\n"
           "                    snapshot FILE; # starts a comment), then quit\n"
           "  --camera-back SOURCE, --camera-front SOURCE\n"
           "                    the camera at that position: /dev/videoN, a video file (played in a\n"
           "                    loop), a picture (a still camera), none, or test (a moving pattern);\n"
           "                    with either, the given sources are the only cameras\n"
           "  --test-screen NAME  show one system screen alone: " +
           screens +
           "\n"
           "  -h, --help        print this\n"
           "  --version         print the version\n"
           "F11 or Ctrl+R turns the device; Ctrl or the right button adds a mirrored second finger.\n";
}

// The first failing check decides the message. An empty field means the option was not given and
// is skipped, and the default Status at the end is success.
base::Status checkOptions(const Options& o) {
    if (!o.device.empty() && !ui::DeviceProfile::named(o.device))
        return base::Error("no device profile named \"" + o.device + "\" (the profiles: " + knownDeviceNames() + ")");
    if (!o.library.empty()) {
        std::error_code ec;
        // The error_code overload reports failure through the returned status and does not throw.
        // A missing path then gets the first message, and a plain file the second.
        const auto status = std::filesystem::status(o.library, ec);
        if (!std::filesystem::exists(status))
            return base::Error("the library folder \"" + o.library + "\" does not exist");
        if (!std::filesystem::is_directory(status))
            return base::Error("the library \"" + o.library + "\" is not a folder");
    }
    if (!o.snapshot.empty()) {
        if (base::Status s = checkSnapshotName(o.snapshot); !s) return s;
    }
    // The pairs hold pointers to the optionals: *value asks whether the option was given, and
    // **value is its text.
    for (const auto& [name, value] : {std::pair{"--camera-back", &o.cameraBack}, std::pair{"--camera-front", &o.cameraFront}}) {
        if (!*value) continue;
        const media::CameraSource source = media::parseCameraSource(**value);
        // Only a video or a picture is checked as a regular file. The other kinds of source go
        // through untested here.
        if (source.kind == media::CameraSource::Kind::Video || source.kind == media::CameraSource::Kind::Picture) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(source.path, ec))
                return base::Error(std::string(name) + ": \"" + source.path + "\" is not a file (give /dev/videoN, a video, "
                                   "a picture, none or test)");
        }
    }
    return {};
}

void setDeviceNameLookup(std::function<std::optional<std::string>(const std::string&)> lookup) {
    deviceNameLookup() = std::move(lookup);
}

std::string windowTitle() {
    const ui::DeviceProfile& p = ui::DeviceProfile::current();
    std::optional<std::string> name;
    // The lookup needs a model identifier to work with. Without a lookup, without an identifier,
    // or when it returns nothing or an empty name, the title uses the profile's own name.
    if (deviceNameLookup() && !p.modelIdentifier.empty()) name = deviceNameLookup()(p.modelIdentifier);
    return "Vistaloom - " + (name && !name->empty() ? *name : p.name);
}

base::Result<Options> parseOptions(int argc, const char* const* argv) {
    // Accepts both "--name value" and "--name=value", and a repeated option keeps its last value.
    // A missing value ends parsing with an error, while unknown options are collected so that the
    // caller can warn and go on.
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg == "-h") o.help = true;
        // Words without two leading dashes are passed over, which covers addresses, single-dash
        // options and the separate values of Qt's own options.
        if (arg.rfind("--", 0) != 0) continue;
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        // Splits at the first "=", so a value may contain more of them: "--snapshot=a=b.png" gives
        // the name "snapshot" and the value "a=b.png". The value has to be copied out before the
        // name is cut short.
        if (auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        std::string* target = nullptr;
        if (name == "device") target = &o.device;
        else if (name == "library") target = &o.library;
        else if (name == "snapshot") target = &o.snapshot;
        else if (name == "script") target = &o.script;
        else if (name == "test-screen") target = &testScreenOption();
        // The camera fields are optionals with no string to point at until they are given. The
        // text lands here first and is copied over after the empty check, so an unset optional
        // still means "not given".
        std::string cameraValue;
        if (name == "camera-back" || name == "camera-front") target = &cameraValue;
        if (!target) {
            // Help and version take no value, so "--help=x" ends up among the unknown options. A
            // bare "--" has an empty name and is ignored.
            if (name == "help" && !inlineValue) o.help = true;
            else if (name == "version" && !inlineValue) o.version = true;
            else if (!name.empty() && !isQtOption(name)) o.unknown.push_back(arg);
            continue;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < argc && argv[i + 1]) {
            // Takes the next word whatever it looks like, so "--script --version" names a script
            // "--version". Advancing i keeps the loop from reading that word again as an option.
            value = argv[++i];
        }
        // Covers both "--device=" and "--device" as the last word.
        if (value.empty()) return base::Error("--" + name + " needs a value");
        *target = value;
        if (name == "camera-back") o.cameraBack = cameraValue;
        if (name == "camera-front") o.cameraFront = cameraValue;
    }
    if (!o.library.empty()) {
        // The folder is made absolute against the current directory and tidied as text only,
        // without following links: "pics/../x" run from /home/u becomes "/home/u/x". If that
        // fails, the text stays as given for checkOptions to judge.
        std::error_code ec;
        std::filesystem::path abs = std::filesystem::absolute(o.library, ec);
        if (!ec) o.library = abs.lexically_normal().string();
    }
    return o;
}

const Options& options() { return storedOptions(); }

// ---- The window -----------------------------------------------------------------------------------------

namespace {

// The device screen in a desktop window.
class DeviceWindow : public QRasterWindow {
public:
    explicit DeviceWindow(ScreenSession& session) : session_(session), mouse_(screenTouchSink()) {
        // A wheel sends no event when it stops, so the end is a pause. Each wheel event restarts
        // this timer: with events at 0, 100 and 200 ms, the gesture ends at 350 ms.
        wheelEnd_.setSingleShot(true);
        wheelEnd_.setInterval(150);
        QObject::connect(&wheelEnd_, &QTimer::timeout, this, [this] {
            mouse_.endWheel();
            session_.settle();
        });
        session_.renderer().setShowsKeyboard(true);
        session_.renderer().needsRenderHandler = [this] { scheduleFrame(); };
        screenObserver_ = base::NotificationCenter::defaultCenter().addObserver(
            ui::kScreenDidChangeBounds, nullptr, [this](const base::Notification&) { fitToMonitor(); });
        // An input that drops its composition by itself (text set from code, editing ended) has the
        // input method forget its pre-edit too, so the next keystroke does not continue it.
        ui::TextInput::setCompositionResetHandler([this](ui::TextInput&) {
            // reset() may make the input method send an event before it returns. The flag lets
            // inputMethodEvent ignore that event, which could otherwise put the dropped text back.
            resettingInputMethod_ = true;
            QGuiApplication::inputMethod()->reset();
            resettingInputMethod_ = false;
        });
        fitToMonitor();
    }

    ~DeviceWindow() override {
        // Both handlers capture this window, while the renderer and the text inputs can outlive
        // it. Each is a single slot, so only one DeviceWindow can be served at a time, and the
        // session has to outlive the window.
        ui::TextInput::setCompositionResetHandler(nullptr);
        session_.renderer().needsRenderHandler = nullptr;
    }

    // Asks for a frame on the next turn of the event loop (once, however often it is asked).
    void scheduleFrame() {
        if (frameScheduled_) return;
        frameScheduled_ = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before rendering, so that a change made during the render can ask for
            // another frame and is not lost.
            frameScheduled_ = false;
            renderNow();
        });
    }

    void renderNow() {
        // A frame that is not needed leaves the cached picture alone. A new one empties
        // displayed_, and update() queues the paint that rebuilds it.
        if (session_.renderer().renderIfNeeded()) {
            displayed_ = QImage();
            update();
        }
    }

    // Window units per screen point; a 390-point screen shown 195 wide gives 0.5. The width is
    // enough, because screenRect() keeps the screen's shape.
    double currentZoom() const { return screenRect().width() / ui::Screen::main().bounds().width(); }

    QImage shownImage() {
        gfx::ImagePtr frame = session_.renderer().frame();
        if (!frame) return {};
        const QRectF target = screenRect();
        const qreal dpr = devicePixelRatio();
        // The size is in physical pixels: a 390 x 844 target at a device pixel ratio of 1.5 needs
        // 585 x 1266. The lower bound of 1 keeps a tiny window from asking for an empty image.
        const QSize pixels(std::max(1, qRound(target.width() * dpr)), std::max(1, qRound(target.height() * dpr)));
        // The scaled picture is reused until a new frame or a resize empties it. The size test
        // also catches a changed pixel ratio, as when the window moves to another monitor.
        if (displayed_.isNull() || displayed_.size() != pixels) displayed_ = displayImage(*frame, pixels);
        return displayed_;
    }

    // Sizes the window to show the screen at the largest zoom (at most 1) that fits the monitor.
    void fitToMonitor() {
        const gfx::Rect b = ui::Screen::main().bounds();
        double zoom = 1;
        if (QScreen* monitor = screen() ? screen() : QGuiApplication::primaryScreen()) {
            const QRect avail = monitor->availableGeometry();
            // Leave room for the window's frame and the desktop's panels.
            const double fit = std::min((avail.width() - 40) / b.width(), (avail.height() - 80) / b.height());
            // For a 390 x 1200 screen and 1920 x 1040 available, the limits are 1880/390 and
            // 960/1200, so the zoom is 0.8 and the window 312 x 960. A monitor smaller than the
            // margins gives no positive fit and keeps zoom 1.
            if (fit > 0) zoom = std::min(1.0, fit);
        }
        resize(std::max(1, static_cast<int>(std::lround(b.width() * zoom))),
               std::max(1, static_cast<int>(std::lround(b.height() * zoom))));
        scheduleFrame();
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (mouse_.isPressed()) return;  // a second button while one is down
        if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
        // Decided at the press for the whole gesture; pressing or letting go of Ctrl during the
        // drag changes nothing, since moves do not pass it on.
        const bool mirrored = e->button() == Qt::RightButton || (e->modifiers() & Qt::ControlModifier);
        mouse_.press(toScreen(e->position()), mirrored);
        session_.settle();
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        if (!mouse_.isPressed()) return;
        mouse_.move(toScreen(e->position()));
        session_.settle();
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        // buttons() holds what is still down after this release. With left then right pressed and
        // left let go first, the right one is still held, so the touch goes on until that is
        // released as well.
        if (!mouse_.isPressed() || (e->buttons() & (Qt::LeftButton | Qt::RightButton))) return;
        mouse_.release(toScreen(e->position()));
        session_.settle();
    }

    // Input methods: the window takes their events while a text input is the first responder.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::InputMethodQuery) {
            answerInputMethodQuery(static_cast<QInputMethodQueryEvent*>(e));
            return true;
        }
        if (e->type() == QEvent::InputMethod) {
            inputMethodEvent(static_cast<QInputMethodEvent*>(e));
            return true;
        }
        return QRasterWindow::event(e);
    }

    void keyPressEvent(QKeyEvent* e) override {
        const bool ctrl = e->modifiers() & Qt::ControlModifier;
        const bool shift = e->modifiers() & Qt::ShiftModifier;
        if (e->key() == Qt::Key_F11 || (ctrl && e->key() == Qt::Key_R)) {
            // The pressed finger's position belongs to the old orientation, so the touch is
            // cancelled before the bounds change.
            mouse_.cancel();
            rotateDevice();
            session_.settle();
            return;
        }
        session_.keyboardFollower().update();
        // Letters count as editing keys only with Ctrl: a plain "a" falls through and is typed,
        // Ctrl+A is pressed as a key, and Ctrl+B matches nothing. Arrows, Backspace and the like
        // work either way.
        if (std::optional<EditingKey> key = editingKeyFor(e->key()); key && (ctrl || !isLetter(*key))) {
            pressKey({*key, ctrl, shift});
        } else if (ctrl) {
            // Other Ctrl chords do nothing.
        } else {
            const std::string text = e->text().toStdString();
            // Keeps out control characters such as Tab (0x09), Escape (0x1b) and Delete (0x7f).
            // Without the unsigned cast, the first byte of non-ASCII UTF-8 could compare as
            // negative and such text would not be typed.
            if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f) typeText(text);
        }
        settleAfterTyping();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRectF target = screenRect();
        p.fillRect(QRect(QPoint(0, 0), size()), QColor(40, 40, 40));
        QImage shown = shownImage();
        if (shown.isNull()) {
            p.fillRect(target, Qt::white);
            return;
        }
        // Tells the painter that the image is already in physical pixels. At a ratio of 1.5, a
        // 585-pixel image is then drawn 390 units wide and fills the target exactly.
        shown.setDevicePixelRatio(devicePixelRatio());
        p.drawImage(target.topLeft(), shown);
    }

    void resizeEvent(QResizeEvent*) override {
        displayed_ = QImage();
        update();
    }

    void wheelEvent(QWheelEvent* e) override {
        const double zoom = currentZoom();
        const gfx::Point at = toScreen(e->position());
        if (e->modifiers() & Qt::ControlModifier) {
            // One wheel notch (120) spreads or closes the fingers by 10 %.
            const double notches = !e->pixelDelta().isNull() ? e->pixelDelta().y() / 50.0 : e->angleDelta().y() / 120.0;
            // The factor is a power, so equal turns up and down cancel out: two notches up give
            // 1.21, and one down gives about 0.91. On a trackpad 50 pixels count as one notch.
            mouse_.wheelPinch(at, std::pow(1.1, notches));
        } else {
            // A wheel notch moves the finger 40 points; a trackpad moves it as far as the fingers went.
            gfx::Size travel;
            if (!e->pixelDelta().isNull()) {
                // Window distances become screen points, so the content keeps up with the fingers:
                // at zoom 0.5, 20 pixels are 40 points.
                travel = {e->pixelDelta().x() / zoom, e->pixelDelta().y() / zoom};
            } else {
                // Notches are not divided by the zoom. A fine wheel that reports 30 moves the
                // finger 10 points at any window size.
                travel = {e->angleDelta().x() / 120.0 * 40.0, e->angleDelta().y() / 120.0 * 40.0};
            }
            mouse_.wheelScroll(at, travel);
        }
        wheelEnd_.start();
        session_.settle();
    }

    void focusOutEvent(QFocusEvent*) override {
        bool changed = false;
        // A touch or wheel gesture in progress is cancelled and not released at some position. The
        // session is settled only if this or the composition below changed something.
        if (mouse_.isPressed() || mouse_.isWheelActive()) {
            mouse_.cancel();
            changed = true;
        }
        // A composition left open when the window loses the keyboard is committed as it stands.
        if (ui::TextInput* input = firstResponderTextInput(); input && input->hasMarkedText()) {
            input->unmarkText();
            changed = true;
        }
        if (changed) session_.settle();
    }

private:
    static std::optional<EditingKey> editingKeyFor(int key) {
        switch (key) {
            case Qt::Key_Backspace: return EditingKey::Backspace;
            case Qt::Key_Return:
            case Qt::Key_Enter: return EditingKey::Return;
            case Qt::Key_Left: return EditingKey::Left;
            case Qt::Key_Right: return EditingKey::Right;
            case Qt::Key_Up: return EditingKey::Up;
            case Qt::Key_Down: return EditingKey::Down;
            case Qt::Key_Home: return EditingKey::Home;
            case Qt::Key_End: return EditingKey::End;
            case Qt::Key_A: return EditingKey::A;
            case Qt::Key_C: return EditingKey::C;
            case Qt::Key_V: return EditingKey::V;
            case Qt::Key_Z: return EditingKey::Z;
            default: return std::nullopt;
        }
    }
    static bool isLetter(EditingKey key) {
        return key == EditingKey::A || key == EditingKey::C || key == EditingKey::V || key == EditingKey::Z;
    }

    void answerInputMethodQuery(QInputMethodQueryEvent* q) {
        ui::TextInput* input = firstResponderTextInput();
        // A secure field is reported as disabled, so an input method does not compose what is
        // typed there; the hints still mark it as hidden text. The query is a set of flags, and
        // one event may ask for several values at once.
        const bool enabled = input && !input->isSecureTextEntry();
        if (q->queries() & Qt::ImEnabled) q->setValue(Qt::ImEnabled, enabled);
        if (enabled && (q->queries() & Qt::ImCursorRectangle)) q->setValue(Qt::ImCursorRectangle, caretRect(*input));
        if (q->queries() & Qt::ImHints)
            q->setValue(Qt::ImHints, int(input && input->isSecureTextEntry() ? Qt::ImhHiddenText : Qt::ImhNone));
        q->accept();
    }

    // The input's caret in this window's coordinates (the screen shown at the window's zoom).
    QRectF caretRect(const ui::TextInput& input) const {
        gfx::Rect r = input.caretRectInWindow();
        // The caret arrives in the coordinates of its own ui window, so that window's origin is
        // added to reach the screen. An input that is not a View, or is in no window, skips this
        // step.
        if (auto* view = dynamic_cast<const ui::View*>(&input)) {
            if (const ui::View* w = view->window()) {
                r.origin.x += w->frame().x();
                r.origin.y += w->frame().y();
            }
        }
        const QRectF shown = screenRect();
        const double zoom = currentZoom();
        // With the screen shown from x = 10 at zoom 0.5, a caret at screen x = 20 lands at window
        // x = 20.
        return {shown.x() + r.x() * zoom, shown.y() + r.y() * zoom, r.width() * zoom, r.height() * zoom};
    }

    // The commit string replaces the composition; a new pre-edit is shown as the composition, its
    // caret or selection in characters of the pre-edit; a pre-edit cleared without a commit ends
    // the composition and brings back the text as it was.
    void inputMethodEvent(QInputMethodEvent* e) {
        e->accept();
        if (resettingInputMethod_) return;  // the input already dropped what the method composed
        session_.keyboardFollower().update();
        ui::TextInput* input = firstResponderTextInput();
        if (!input || input->isSecureTextEntry()) return;
        const std::string commit = e->commitString().toStdString();
        const QString preeditUtf16 = e->preeditString();
        const std::string preedit = preeditUtf16.toStdString();
        // One event can carry a commit and a new pre-edit. The commit goes first, so that the
        // pre-edit below starts a fresh composition after it.
        if (!commit.empty()) input->insertText(commit);
        // Typing may have moved the first responder (a field that ends editing on its change).
        input = firstResponderTextInput();
        if (!input) {
            settleAfterTyping();
            return;
        }
        if (!preedit.empty()) {
            // Without a cursor attribute the caret goes to the end of the pre-edit. Qt counts
            // UTF-16 units while the input counts characters, so offsets are converted: after an
            // emoji that takes two units, offset 2 is character 1.
            gfx::CharacterRange selected{ui::characterIndexOfUtf16Offset(preedit, std::size_t(preeditUtf16.size())), 0};
            for (const QInputMethodEvent::Attribute& a : e->attributes()) {
                if (a.type != QInputMethodEvent::Cursor) continue;
                // The clamp keeps a position outside the pre-edit from reaching the conversion.
                const auto at = std::size_t(std::clamp<qsizetype>(a.start, 0, preeditUtf16.size()));
                selected = {ui::characterIndexOfUtf16Offset(preedit, at), 0};
            }
            input->setMarkedText(preedit, selected);
        } else if (commit.empty() && input->hasMarkedText()) {
            input->setMarkedText("", {});
        }
        settleAfterTyping();
    }

    void settleAfterTyping() {
        // Settling first gives the caret its final place. The update then makes Qt ask for the
        // rectangle again, so the candidate window follows the typed text.
        session_.settle();
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle);
    }

    // Where the screen shows in the window: as large as fits, keeping its shape, centred.
    QRectF screenRect() const {
        // A window of 800 x 844 around a 390 x 844 screen gives the zoom min(2.05, 1) = 1 and a
        // rectangle starting at x = 205. The space left over shows as grey bars.
        const gfx::Rect b = ui::Screen::main().bounds();
        const double zoom = std::min(width() / b.width(), height() / b.height());
        const double w = b.width() * zoom, h = b.height() * zoom;
        return {(width() - w) / 2, (height() - h) / 2, w, h};
    }
    // The reverse of the mapping in caretRect. Points on the bars are not clamped, so they come
    // out negative or beyond the screen's bounds.
    gfx::Point toScreen(QPointF windowPoint) const {
        const QRectF r = screenRect();
        const double zoom = currentZoom();
        return {(windowPoint.x() - r.x()) / zoom, (windowPoint.y() - r.y()) / zoom};
    }

    // The P3 frame scaled to the window's pixels, then converted to the monitor's sRGB (converting
    // after the reduction touches far fewer pixels).
    static QImage displayImage(const gfx::Image& frame, QSize pixels) {
        const gfx::Bitmap& bitmap = *frame.bitmap();
        // Wraps the frame's memory without copying it. When no scaling is needed, the result below
        // still shares that memory, and the first writable access makes it a private copy, so the
        // conversion never alters the frame.
        const QImage source(bitmap.data(), bitmap.width(), bitmap.height(),
                            static_cast<qsizetype>(bitmap.bytesPerRow()), QImage::Format_RGB32);
        QImage scaled = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
        const gfx::ColorSpace& from = *bitmap.colorSpace();
        const gfx::ColorSpace& to = *gfx::ColorSpace::sRGB();
        // Rows without padding are converted in one call. Otherwise each row is converted alone,
        // so that padding bytes are not taken for pixels.
        if (scaled.bytesPerLine() == scaled.width() * 4) {
            gfx::convertPixels(scaled.bits(), static_cast<std::size_t>(scaled.width()) * scaled.height(),
                               gfx::PixelOrder::BGRA, true, from, to);
        } else {
            for (int y = 0; y < scaled.height(); ++y)
                gfx::convertPixels(scaled.scanLine(y), static_cast<std::size_t>(scaled.width()), gfx::PixelOrder::BGRA,
                                   true, from, to);
        }
        return scaled;
    }

    ScreenSession& session_;
    MouseTouchMapper mouse_;
    QTimer wheelEnd_;
    QImage displayed_;
    bool frameScheduled_ = false;
    bool resettingInputMethod_ = false;
    base::ObserverToken screenObserver_;
};

}  // namespace

// ---- DesktopWindow ------------------------------------------------------------------------------------

struct DesktopWindow::Impl {
    explicit Impl(ScreenSession& session) : window(session) {}
    DeviceWindow window;

    void send(QEvent::Type type, double x, double y, Button button, bool ctrl) {
        const Qt::MouseButton b = button == Button::Left ? Qt::LeftButton : Qt::RightButton;
        // Qt reports the buttons held after the event, so a release has to say none;
        // mouseReleaseEvent would otherwise ignore it and leave the finger down.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
        const QPointF at(x, y);
        QMouseEvent e(type, at, window.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : b, held,
                      ctrl ? Qt::ControlModifier : Qt::NoModifier);
        // sendEvent runs the handler before it returns, so a caller can check the effect on the
        // next line.
        QCoreApplication::sendEvent(&window, &e);
    }
};

DesktopWindow::DesktopWindow(ScreenSession& session) : impl_(std::make_unique<Impl>(session)) {}
// Has to be defined where Impl is complete, because the unique_ptr deletes it here.
DesktopWindow::~DesktopWindow() = default;

void DesktopWindow::show() {
    // The title is worked out at this moment, so a name lookup has to be set before show() to have
    // an effect.
    impl_->window.setTitle(QString::fromStdString(windowTitle()));
    // The application's icon is its launch icon, the largest variant (the desktop reduces it).
    if (impl_->window.icon().isNull()) {
        if (auto path = base::Bundle::main().bestImagePath("launch-icon", 3)) {
            QIcon icon(QString::fromStdString(path->path.string()));
            if (!icon.isNull()) impl_->window.setIcon(icon);
        }
    }
    impl_->window.show();
    impl_->window.scheduleFrame();
}

std::string DesktopWindow::title() const { return impl_->window.title().toStdString(); }

int DesktopWindow::iconSize() const {
    const QList<QSize> sizes = impl_->window.icon().availableSizes();
    int side = 0;
    // Takes the shorter side of each size and keeps the largest: 64 x 64 and 192 x 180 give 180.
    // No icon gives 0.
    for (const QSize& s : sizes) side = std::max(side, std::min(s.width(), s.height()));
    return side;
}

void DesktopWindow::resize(int width, int height) { impl_->window.resize(std::max(1, width), std::max(1, height)); }

double DesktopWindow::zoom() const { return impl_->window.currentZoom(); }

void DesktopWindow::renderNow() { impl_->window.renderNow(); }

void DesktopWindow::sendMousePress(double x, double y, Button button, bool ctrl) {
    impl_->send(QEvent::MouseButtonPress, x, y, button, ctrl);
}
void DesktopWindow::sendMouseMove(double x, double y, Button button) { impl_->send(QEvent::MouseMove, x, y, button, false); }
void DesktopWindow::sendMouseRelease(double x, double y, Button button) {
    impl_->send(QEvent::MouseButtonRelease, x, y, button, false);
}

// Key and text are separate because keyPressEvent picks editing keys by code but types from the
// text.
void DesktopWindow::sendKey(int qtKey, const std::string& text, bool ctrl, bool shift) {
    Qt::KeyboardModifiers modifiers;
    if (ctrl) modifiers |= Qt::ControlModifier;
    if (shift) modifiers |= Qt::ShiftModifier;
    QKeyEvent e(QEvent::KeyPress, qtKey, modifiers, QString::fromStdString(text));
    QCoreApplication::sendEvent(&impl_->window, &e);
}

void DesktopWindow::sendInputMethod(const std::string& preedit, int cursor, const std::string& commit) {
    QList<QInputMethodEvent::Attribute> attributes;
    // The cursor is an offset in UTF-16 units of the pre-edit. With both strings empty the event
    // carries nothing, which ends an open composition.
    if (!preedit.empty()) attributes.append({QInputMethodEvent::Cursor, cursor, 1, QVariant()});
    QInputMethodEvent e(QString::fromStdString(preedit), attributes);
    if (!commit.empty()) e.setCommitString(QString::fromStdString(commit));
    QCoreApplication::sendEvent(&impl_->window, &e);
}

void DesktopWindow::focusOut() {
    QFocusEvent e(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(&impl_->window, &e);
}

gfx::ImagePtr DesktopWindow::shownPicture() {
    // Brings pending changes into the frame first; shownImage() then builds the same picture a
    // paint would show. The result is null before the first frame.
    renderNow();
    const QImage shown = impl_->window.shownImage();
    if (shown.isNull()) return nullptr;
    auto bitmap = gfx::Bitmap::create(shown.width(), shown.height(), gfx::AlphaInfo::NoneSkipFirst, gfx::ColorSpace::sRGB());
    if (!bitmap) return nullptr;
    // Copied row by row, since the two images need not pad their rows alike.
    for (int y = 0; y < shown.height(); ++y) std::memcpy(bitmap->row(y), shown.constScanLine(y), bitmap->bytesPerRow());
    return gfx::Image::make(bitmap, 1.0);
}

namespace {

ui::ApplicationState applicationStateFor(Qt::ApplicationState s) {
    switch (s) {
        case Qt::ApplicationActive: return ui::ApplicationState::Active;
        case Qt::ApplicationInactive: return ui::ApplicationState::Inactive;
        // Qt's hidden and suspended states both count as Background.
        default: return ui::ApplicationState::Background;
    }
}

// Keeps the test screen's window alive from launch until the run resets it, ahead of terminating
// the application.
std::shared_ptr<ui::Window>& testScreenWindow() {
    static std::shared_ptr<ui::Window> window;
    return window;
}

// False when the test screen asked for does not exist.
// The application's own screens read the photo library: the --library folder, or the Pictures
// folder. A scripted run indexes it before the first screen, so that its steps see every photo;
// a windowed run indexes it in the background (what an earlier run indexed shows at once).
void openPhotoLibrary(bool scripted) {
    photos::PhotoLibrary& library = photos::PhotoLibrary::shared();
    if (library.isOpen()) return;
    // A library that cannot be opened is not fatal: the reason is logged and the application's
    // screens are still installed.
    if (base::Status s = library.open(storedOptions().library, {}, !scripted); !s) {
        base::log::warning(s.error());
        return;
    }
    if (scripted) library.rescanNow();
}

bool launchIfNeeded(const std::function<void()>& installUI, bool scripted) {
    ui::Application& app = ui::Application::shared();
    app.setExternalURLHandler([](const std::string& url) { return ui::openURLWithDesktop(url); });
    // A test screen stands alone: the application's own screens (and their prompts) stay out.
    if (installUI && testScreenOption().empty()) {
        openPhotoLibrary(scripted);
        installUI();
    }
    // installUI may have launched the application with a delegate of its own; the default one is
    // used only if it did not.
    if (!app.isLaunched()) app.launch(makeDefaultApplicationDelegate());
    if (testScreenOption().empty()) return true;
    testScreenWindow() = services::testing::installTestScreen(testScreenOption(), storedOptions().library);
    return testScreenWindow() != nullptr;
}

// Returns its code so that callers can report and leave in one statement. Here 2 stands for bad
// options or input and 1 for a script or snapshot that failed while running.
int fail(int code, const std::string& message) {
    std::fprintf(stderr, "vistaloom: %s\n", message.c_str());
    return code;
}

// The run without a window: the script, then the snapshot, on the manual clock.
int runScripted(const Options& o, const std::function<void()>& installUI) {
    std::optional<Script> script;
    // The script is loaded before anything is launched, so one that does not load ends the run
    // with no application to take down.
    if (!o.script.empty()) {
        base::Result<Script> loaded = loadScript(o.script);
        if (!loaded) return fail(2, loaded.error());
        script = std::move(*loaded);
    }
    // Switched before the session exists, so that the session never sees the desktop's time.
    base::Clock::setManual(true);
    int code = 0;
    {
        ScreenSession session;
        if (!launchIfNeeded(installUI, true)) code = fail(2, "no test screen named \"" + testScreenOption() + "\"");
        session.runUntilIdle(10);
        if (script && code == 0) {
            if (base::Status s = runScript(*script, session); !s) code = fail(1, s.error());
        }
        // A failed launch or script writes no picture. The extra run until idle lets the effects
        // of the last step finish before the screen is saved.
        if (code == 0 && !o.snapshot.empty()) {
            session.runUntilIdle(10);
            if (base::Status s = session.snapshotToFile(o.snapshot); !s) code = fail(1, s.error());
        }
        // The test screen goes while the application is still alive, and the drain comes last so
        // that work queued by terminating still runs. The session outlives all three steps.
        testScreenWindow().reset();
        ui::Application::shared().terminate();
        base::MainLoop::drain();
    }
    // The block above has destroyed the session by now, so the clock changes back with no session
    // running on it.
    base::Clock::setManual(false);
    return code;
}

}  // namespace

int runDesktopApplication(int argc, char** argv, std::function<void()> installUI) {
    // Parsing comes before QGuiApplication, which needs a display and removes its own options from
    // argv. Help, version and option errors therefore work on a machine without one.
    base::Result<Options> parsed = parseOptions(argc, argv);
    if (!parsed) return fail(2, parsed.error() + "\n" + usage());
    storedOptions() = *parsed;
    const Options& o = storedOptions();
    if (o.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("vistaloom %s\n", base::Bundle::main().shortVersionString().c_str());
        return 0;
    }
    if (base::Status s = checkOptions(o); !s) return fail(2, s.error());
    for (const std::string& u : o.unknown) base::log::warning("unknown option " + u + " (see --help)");

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Vistaloom");
    // The desktop entry (app.vistaloom.desktop) is how the desktop names and pictures the window.
    QGuiApplication::setDesktopFileName("app.vistaloom");
    base::MainLoop::markCurrentThreadAsMain();
    ui::installDeviceWiring();
    // An empty name or a failed select falls back to the default profile. The order of the test
    // matters, because select() itself makes the change.
    if (o.device.empty() || !ui::DeviceProfile::select(o.device)) ui::DeviceProfile::selectDefault();
    // The profile names the camera positions; the options or the machine's cameras fill them.
    media::setCameraSourceOptions(o.cameraBack, o.cameraFront);
    // Reads the current profile, so it has to follow the selection above.
    media::CaptureDevice::setProfilePositions(ui::DeviceProfile::current().camera(ui::CameraPosition::Back) != nullptr,
                                              ui::DeviceProfile::current().camera(ui::CameraPosition::Front) != nullptr);

    if (!o.snapshot.empty() || !o.script.empty()) return runScripted(o, installUI);

    // The windowed run shares the desktop's clipboard; scripted runs keep an in-memory one.
    services::Clipboard::install(services::Clipboard::makeSystem());
    ScreenSession session;
    // Declared after the session it captures by reference, so it is destroyed first; the window
    // below goes before both.
    MainQueuePump pump([&session] {
        session.keyboardFollower().update();
        layoutVisibleWindows();
    });
    if (!launchIfNeeded(installUI, false)) return fail(2, "no test screen named \"" + testScreenOption() + "\"");
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState s) {
        // Qt can report a state while the application is not launched, before it starts or after
        // it is terminated; such reports are dropped.
        if (ui::Application::shared().isLaunched()) ui::Application::shared().setState(applicationStateFor(s));
    });
    // Created only after a successful launch, so an unknown test screen name ends the run without
    // opening a window.
    DesktopWindow window(session);
    window.show();
    const int code = QGuiApplication::exec();
    // The window and session are still alive here as locals, so work that runs in the drain can
    // still reach them.
    testScreenWindow().reset();
    ui::Application::shared().terminate();
    base::MainLoop::drain();
    return code;
}

// The empty function makes launchIfNeeded skip both the photo library and the application's own
// screens.
int runDesktopApplication(int argc, char** argv) { return runDesktopApplication(argc, argv, {}); }

}  // namespace host
