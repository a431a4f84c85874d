#include "platform/ui/window.h"

#include <algorithm>
#include <cmath>

#include "platform/base/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace ui {

// Every window of the process (by identity: a window removes itself when destroyed), the key window
// and the order in which windows were made key. Main thread only.
struct WindowRegistry {
    std::vector<Window*> all;
    std::vector<Window*> keyHistory;  // oldest first
    Window* key = nullptr;
    unsigned long long counter = 0;
    UserInterfaceStyle systemStyle = UserInterfaceStyle::Light;
    base::ObserverToken screenDid;

    static WindowRegistry& get() {
        static WindowRegistry* r = [] {
            auto* reg = new WindowRegistry();  // lives for the process
            auto& centre = base::NotificationCenter::defaultCenter();
            reg->screenDid = centre.addObserver(kScreenDidChangeBounds, nullptr,
                                                [reg](const base::Notification& n) { reg->screenDidChange(n); });
            return reg;
        }();
        return *r;
    }

    bool alive(const Window* w) const { return std::find(all.begin(), all.end(), w) != all.end(); }

    // Visible windows, bottom to top.
    std::vector<Window*> visibleSorted() const {
        std::vector<Window*> v;
        for (Window* w : all)
            if (w->visibleOrder_ != 0) v.push_back(w);
        std::sort(v.begin(), v.end(), [](const Window* a, const Window* b) {
            if (a->level_ != b->level_) return a->level_ < b->level_;
            return a->visibleOrder_ < b->visibleOrder_;
        });
        return v;
    }

    static gfx::Size sizeIn(const base::Value& info, const char* w, const char* h) {
        const base::Value* wv = info.find(w);
        const base::Value* hv = info.find(h);
        return {wv ? wv->doubleValue() : 0, hv ? hv->doubleValue() : 0};
    }

    // Full-screen windows take the new bounds (their root controllers hear of it in setFrame).
    void screenDidChange(const base::Notification& n) {
        const gfx::Size old = sizeIn(n.userInfo, "oldWidth", "oldHeight");
        const gfx::Rect bounds = Screen::main().bounds();
        const double scale = Screen::main().scale();
        const std::vector<Window*> snapshot = all;
        for (Window* w : snapshot) {
            if (!alive(w)) continue;
            if (w->frame() == gfx::Rect{0, 0, old.width, old.height}) w->setFrame(bounds);
            w->setContentScaleFactor(scale);
            w->refreshSafeArea();
            w->setNeedsLayout();
        }
    }
};

namespace {

void post(const char* name, const void* object) { base::NotificationCenter::defaultCenter().post(name, object); }

std::shared_ptr<Window> owned(Window* w) {
    if (!w) return nullptr;
    return std::static_pointer_cast<Window>(w->sharedSelf());
}

}  // namespace

// --- Making -------------------------------------------------------------------------------------

std::shared_ptr<Window> Window::make() { return make(Screen::main().bounds()); }

std::shared_ptr<Window> Window::make(const gfx::Rect& frame) { return ui::make<Window>(frame); }

std::shared_ptr<Window> Window::make(const std::shared_ptr<WindowScene>& scene) {
    auto w = make(scene ? scene->coordinateSpaceBounds() : Screen::main().bounds());
    w->setWindowScene(scene);
    return w;
}

Window::Window() {
    WindowRegistry& reg = WindowRegistry::get();
    reg.all.push_back(this);
    View::setHidden(true);
    setContentScaleFactor(Screen::main().scale());
    if (overrideUserInterfaceStyle() == appliedSystemStyle_) {
        setOverrideUserInterfaceStyle(reg.systemStyle);
        appliedSystemStyle_ = reg.systemStyle;
    }
}

Window::~Window() {
    WindowRegistry& reg = WindowRegistry::get();
    reg.all.erase(std::remove(reg.all.begin(), reg.all.end(), this), reg.all.end());
    visibleOrder_ = 0;
    if (rootHost_) rootHost_->rootControllerDidMoveToWindow(nullptr);
    if (isKey_) promoteNextKeyWindow();
    reg.keyHistory.erase(std::remove(reg.keyHistory.begin(), reg.keyHistory.end(), this), reg.keyHistory.end());
}

// --- Level, visibility, key ------------------------------------------------------------------------

void Window::setWindowLevel(double level) {
    if (std::isfinite(level)) level_ = level;
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow() {
    if (isKey_) return;
    WindowRegistry& reg = WindowRegistry::get();
    if (Window* previous = reg.key) {
        previous->isKey_ = false;
        reg.key = nullptr;
        previous->resignKeyWindow();
        post(kWindowDidResignKey, previous);
    }
    reg.key = this;
    isKey_ = true;
    reg.keyHistory.erase(std::remove(reg.keyHistory.begin(), reg.keyHistory.end(), this), reg.keyHistory.end());
    reg.keyHistory.push_back(this);
    becomeKeyWindow();
    post(kWindowDidBecomeKey, this);
}

void Window::promoteNextKeyWindow() {
    WindowRegistry& reg = WindowRegistry::get();
    isKey_ = false;
    if (reg.key == this) reg.key = nullptr;
    reg.keyHistory.erase(std::remove(reg.keyHistory.begin(), reg.keyHistory.end(), this), reg.keyHistory.end());
    post(kWindowDidResignKey, this);
    for (auto it = reg.keyHistory.rbegin(); it != reg.keyHistory.rend(); ++it) {
        if (reg.alive(*it) && (*it)->isVisible()) {
            (*it)->makeKeyWindow();
            return;
        }
    }
    const auto visible = reg.visibleSorted();
    if (!visible.empty()) visible.back()->makeKeyWindow();
}

void Window::setHidden(bool hidden) {
    if (hidden == !isVisible()) {
        View::setHidden(hidden);
        return;
    }
    WindowRegistry& reg = WindowRegistry::get();
    const std::shared_ptr<RootControllerHost> host = rootHost_;
    if (!hidden) {
        if (scene_.expired()) scene_ = Application::shared().mainScene();
        if (host) host->rootViewWillAppear();
        visibleOrder_ = ++reg.counter;
        View::setHidden(false);
        refreshSafeArea();
        post(kWindowDidBecomeVisible, this);
        if (host) host->rootViewDidAppear();
    } else {
        if (host) host->rootViewWillDisappear();
        View::setHidden(true);
        visibleOrder_ = 0;
        if (isKey_) {
            resignKeyWindow();
            promoteNextKeyWindow();
        }
        post(kWindowDidBecomeHidden, this);
        if (host) host->rootViewDidDisappear();
    }
}

void Window::setFrame(const gfx::Rect& frame) {
    // The root controller hears of a new size before the window takes it.
    const gfx::Rect next = frame.standardized();
    const bool finite = std::isfinite(next.x()) && std::isfinite(next.y()) && std::isfinite(next.width()) &&
                        std::isfinite(next.height());
    if (finite && rootHost_ && next.size != bounds().size) {
        const std::shared_ptr<RootControllerHost> host = rootHost_;
        host->rootViewWillTransitionToSize(next.size);
    }
    View::setFrame(frame);
    refreshSafeArea();
}

// --- Root controller ---------------------------------------------------------------------------------

std::shared_ptr<ViewController> Window::rootViewController() const {
    if (!rootController_) return nullptr;
    return std::shared_ptr<ViewController>(rootHost_, rootController_);
}

void Window::setRootController(std::shared_ptr<RootControllerHost> host, ViewController* controller) {
    if (host == rootHost_) {
        rootController_ = host ? controller : nullptr;
        return;
    }
    const bool visible = isVisible();
    const std::shared_ptr<RootControllerHost> old = rootHost_;
    const ViewPtr oldView = std::move(rootView_);
    if (old && visible) old->rootViewWillDisappear();
    if (oldView && oldView->superview() == this) oldView->removeFromSuperview();
    rootHost_ = std::move(host);
    rootController_ = rootHost_ ? controller : nullptr;
    if (old) {
        old->rootControllerDidMoveToWindow(nullptr);
        if (visible) old->rootViewDidDisappear();
    }
    if (const std::shared_ptr<RootControllerHost> now = rootHost_) {
        if (visible) now->rootViewWillAppear();
        installRootView();
        now->rootControllerDidMoveToWindow(this);
        if (visible) now->rootViewDidAppear();
    }
}

void Window::installRootView() {
    ViewPtr v = rootHost_ ? rootHost_->rootView() : nullptr;
    if (!v) return;
    v->setFrame(bounds());
    insertSubview(v, 0);
    rootView_ = std::move(v);
}

void Window::initView() { refreshSafeArea(); }

void Window::layoutSubviews() {
    refreshSafeArea();
    if (rootView_ && rootView_->superview() == this) rootView_->setFrame(bounds());
}

// --- Safe area and appearance ----------------------------------------------------------------------------

gfx::EdgeInsets Window::safeAreaInsetsForFrame(const gfx::Rect& frame) {
    const Screen& screen = Screen::main();
    const gfx::Rect b = screen.bounds();
    const gfx::EdgeInsets s = screen.safeAreaInsets();
    const gfx::Rect f = frame.standardized();
    auto clamp = [](double v, double side) { return std::clamp(v, 0.0, std::max(0.0, side)); };
    gfx::EdgeInsets e;
    e.top = clamp(s.top - f.minY(), f.height());
    e.left = clamp(s.left - f.minX(), f.width());
    e.bottom = clamp(f.maxY() - (b.height() - s.bottom), f.height());
    e.right = clamp(f.maxX() - (b.width() - s.right), f.width());
    return e;
}

void Window::refreshSafeArea() {
    const gfx::EdgeInsets insets = safeAreaInsetsForFrame(frame());
    if (!(insets == safeAreaInsets())) setSafeAreaInsets(insets);
}

void Window::setSystemUserInterfaceStyle(UserInterfaceStyle style) {
    if (style == UserInterfaceStyle::Unspecified) style = UserInterfaceStyle::Light;
    WindowRegistry& reg = WindowRegistry::get();
    reg.systemStyle = style;
    const std::vector<Window*> snapshot = reg.all;
    for (Window* w : snapshot) {
        if (!reg.alive(w)) continue;
        // A window whose style the application chose keeps it.
        if (w->overrideUserInterfaceStyle() != w->appliedSystemStyle_) continue;
        w->appliedSystemStyle_ = style;
        w->setOverrideUserInterfaceStyle(style);
    }
}

UserInterfaceStyle Window::systemUserInterfaceStyle() { return WindowRegistry::get().systemStyle; }

// --- All windows ---------------------------------------------------------------------------------------

std::vector<std::shared_ptr<Window>> Window::visibleWindows() {
    std::vector<std::shared_ptr<Window>> out;
    for (Window* w : WindowRegistry::get().visibleSorted())
        if (auto p = owned(w)) out.push_back(std::move(p));
    return out;
}

std::shared_ptr<Window> Window::keyWindow() { return owned(WindowRegistry::get().key); }

View* Window::hitTestScreen(gfx::Point p, const Event* event, std::shared_ptr<Window>* hitWindow) {
    WindowRegistry& reg = WindowRegistry::get();
    const auto windows = reg.visibleSorted();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Window* w = *it;
        if (!reg.alive(w)) continue;
        const gfx::Rect f = w->frame();
        const gfx::Rect b = w->bounds();
        const gfx::Point local{p.x - f.x() + b.x(), p.y - f.y() + b.y()};
        if (View* hit = w->hitTest(local, event)) {
            if (hitWindow) *hitWindow = owned(w);
            return hit;
        }
    }
    if (hitWindow) hitWindow->reset();
    return nullptr;
}

// --- The application's and scenes' window lists -----------------------------------------------------

std::vector<std::shared_ptr<Window>> Application::windows() const { return Window::visibleWindows(); }

std::shared_ptr<Window> Application::keyWindow() const { return Window::keyWindow(); }

unsigned Application::supportedInterfaceOrientationsForWindow(Window* window) {
    std::shared_ptr<Window> key;
    if (!window) {
        key = Window::keyWindow();
        window = key.get();
    }
    unsigned mask = delegate_ ? delegate_->supportedInterfaceOrientations(*this, window)
                              : defaultSupportedInterfaceOrientations();
    if (window && window->rootControllerHost()) mask &= window->rootControllerHost()->rootSupportedInterfaceOrientations();
    return mask & InterfaceOrientationMask::All;
}

std::vector<std::shared_ptr<Window>> WindowScene::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : Window::visibleWindows())
        if (w->windowScene().get() == this) out.push_back(std::move(w));
    return out;
}

std::shared_ptr<Window> WindowScene::keyWindow() const {
    auto key = Window::keyWindow();
    return key && key->windowScene().get() == this ? key : nullptr;
}

}  // namespace ui
