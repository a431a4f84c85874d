#include "platform/host/harness.h"

#include <QGuiApplication>

#include <mutex>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/ui/animator.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/device.h"
#include "platform/ui/device_wiring.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/responder.h"
#include "platform/ui/touch_dispatch.h"
#include "platform/ui/window.h"

namespace host::testing {

namespace {

std::vector<Harness::TextReader>& textReaders() {
    static auto* readers = new std::vector<Harness::TextReader>();  // main thread; lives for the process
    return *readers;
}

bool showsText(const ui::View& view, const std::string& text) {
    if (const auto* label = dynamic_cast<const ui::Label*>(&view)) return label->text() == text;
    if (const auto* button = dynamic_cast<const ui::Button*>(&view)) {
        if (std::optional<std::string> title = button->currentTitle(); title && *title == text) return true;
    }
    for (const Harness::TextReader& reader : textReaders())
        if (std::optional<std::string> shown = reader(view); shown && *shown == text) return true;
    if (const auto* textLayer = dynamic_cast<const ui::TextLayer*>(view.layer().get()))
        if (textLayer->string().string() == text) return true;
    return false;
}

bool onScreen(const ui::View& view) { return !view.isHidden() && view.alpha() >= 0.01; }

ui::View* findIn(ui::View& view, const std::string& text) {
    if (!onScreen(view)) return nullptr;
    if (showsText(view, text)) return &view;
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (ui::View* found = findIn(**it, text)) return found;
    return nullptr;
}

}  // namespace

void ensureGuiApplication() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication::instance()) return;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "vistaloom";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);  // lives for the process
    });
}

Harness::Harness(std::string_view device, std::shared_ptr<ui::ApplicationDelegate> delegate) {
    base::MainLoop::markCurrentThreadAsMain();
    ensureGuiApplication();
    base::Clock::setManual(true);
    ui::installDeviceWiring();
    if (!ui::DeviceProfile::select(device)) {
        base::log::warning("test harness: no device profile \"" + std::string(device) + "\"; using the default one");
        ui::DeviceProfile::selectDefault();
    }
    ui::Application& app = ui::Application::shared();
    if (app.isLaunched()) app.terminate();  // left over by an earlier test
    app.launch(delegate ? std::move(delegate) : makeDefaultApplicationDelegate());
    // The launch itself is not laid out yet: the first look or touch makes the first layout pass.
    session_.settle(false);
}

Harness::~Harness() {
    ui::TouchDispatcher::shared().cancelAllTouches();
    session_.keyboardFollower().reset();
    if (std::shared_ptr<ui::Window> key = ui::Window::keyWindow()) key->endEditing(true);
    ui::Keyboard::shared().hide();
    ui::Animator::completeAllNow();
    session_.advance(ui::Keyboard::kAnimationDuration + 0.05);  // the keyboard's slide ends
    for (const auto& w : ui::Window::visibleWindows()) w->setHidden(true);
    ui::Application::shared().terminate();
    ownWindow_.reset();
    base::MainLoop::drain();
    ui::Device::setOrientation(ui::DeviceOrientation::Portrait);
    base::testing::discardPendingWork();
    base::Clock::setManual(false);
}

std::shared_ptr<ui::Window> Harness::window() {
    for (const auto& w : ui::Window::visibleWindows())
        if (w->windowLevel() == ui::Window::LevelNormal) return w;
    if (!ownWindow_) {
        ownWindow_ = ui::Window::make();
        ownWindow_->setBackgroundColor(gfx::Color::whiteColor());
    }
    ownWindow_->makeKeyAndVisible();
    session_.settle();
    return ownWindow_;
}

ui::View* Harness::findText(const std::string& text) {
    const auto windows = ui::Window::visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (ui::View* found = findIn(**it, text)) return found;
    return nullptr;
}

void Harness::addTextReader(TextReader reader) {
    if (reader) textReaders().push_back(std::move(reader));
}

gfx::Point Harness::toScreen(const ui::View& view, gfx::Point local) {
    const gfx::Point inRoot = view.convertPointTo(local, nullptr);
    const ui::View* root = view.rootView();
    return root->layer()->transformToSuperlayer().apply(inRoot);
}

gfx::Point Harness::centerOf(const ui::View& view) {
    const gfx::Rect b = view.bounds();
    return toScreen(view, {b.midX(), b.midY()});
}

}  // namespace host::testing
