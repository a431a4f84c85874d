#include "platform/ui/application.h"

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/base/bundle.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/ui/screen.h"

extern char** environ;

namespace ui {

namespace {

void post(const char* name, const void* object) { base::NotificationCenter::defaultCenter().post(name, object); }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isWebOrMail(const std::string& scheme) { return scheme == "http" || scheme == "https" || scheme == "mailto"; }

}  // namespace

// --- Delegates and scenes --------------------------------------------------------------------------

SceneConfiguration ApplicationDelegate::configurationForConnecting(Application&, const SceneSession& session) {
    SceneConfiguration c;
    c.name = "Default Configuration";
    c.role = session.role;
    return c;
}

unsigned ApplicationDelegate::supportedInterfaceOrientations(Application&, Window*) {
    return Application::defaultSupportedInterfaceOrientations();
}

gfx::Rect WindowScene::coordinateSpaceBounds() const { return Screen::main().bounds(); }

InterfaceOrientation WindowScene::interfaceOrientation() const { return Screen::main().interfaceOrientation(); }

// --- Life cycle ------------------------------------------------------------------------------------

Application& Application::shared() {
    static Application* app = new Application();  // lives for the process; observers may outlive main()
    return *app;
}

void Application::registerSceneDelegate(const std::string& configurationName,
                                        std::function<std::shared_ptr<WindowSceneDelegate>()> factory) {
    sceneFactories_[configurationName] = std::move(factory);
}

bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate, const LaunchOptions& options) {
    if (launched_) {
        base::log::warning("the application is already launched");
        return false;
    }
    launched_ = true;
    state_ = ApplicationState::Inactive;
    delegate_ = std::move(delegate);

    SceneConnectionOptions connection;
    connection.urlContexts = options.urlContexts;
    for (auto& u : pendingURLs_) connection.urlContexts.push_back(std::move(u));
    pendingURLs_.clear();

    base::Value launchOptions = base::Value::Dictionary{};
    if (!connection.urlContexts.empty()) launchOptions[kLaunchOptionsURLKey] = connection.urlContexts.front().url;
    bool finished = true;
    if (delegate_) finished = delegate_->didFinishLaunching(*this, launchOptions);
    post(kApplicationDidFinishLaunching, this);

    connectScene(connection);
    // The connected scene comes to the foreground; at launch only the scene hears of it.
    for (const auto& scene : std::vector(scenes_)) {
        if (scene->delegate_) scene->delegate_->sceneWillEnterForeground(*scene);
        post(kSceneWillEnterForeground, scene.get());
        scene->state_ = SceneActivationState::ForegroundInactive;
    }
    step(ApplicationState::Active);
    return finished;
}

void Application::connectScene(const SceneConnectionOptions& options) {
    auto scene = std::shared_ptr<WindowScene>(new WindowScene());
    scene->session_.persistentIdentifier = "scene-" + std::to_string(++sessionCounter_);
    scene->session_.role = kWindowApplicationSessionRole;
    SceneConfiguration config;
    if (delegate_) {
        config = delegate_->configurationForConnecting(*this, scene->session_);
    } else {
        config.name = "Default Configuration";
    }
    if (!config.makeDelegate) {
        if (auto it = sceneFactories_.find(config.name); it != sceneFactories_.end()) config.makeDelegate = it->second;
    }
    scene->session_.configuration = config;
    if (config.makeDelegate) scene->delegate_ = config.makeDelegate();
    if (!scene->delegate_) base::log::info("scene configuration \"" + config.name + "\" has no scene delegate");
    scenes_.push_back(scene);
    post(kSceneWillConnect, scene.get());
    if (scene->delegate_) scene->delegate_->willConnectToSession(*scene, scene->session_, options);
}

std::shared_ptr<WindowScene> Application::mainScene() const {
    for (const auto& s : scenes_)
        if (s->activationState() == SceneActivationState::ForegroundActive) return s;
    return scenes_.empty() ? nullptr : scenes_.front();
}

void Application::setState(ApplicationState target) {
    if (!launched_) {
        base::log::warning("the application state changes only after launch");
        return;
    }
    // Active (0) <-> Inactive (1) <-> Background (2), one step at a time.
    while (state_ != target) {
        const int from = static_cast<int>(state_);
        const int to = static_cast<int>(target);
        step(static_cast<ApplicationState>(from + (to > from ? 1 : -1)));
    }
}

void Application::step(ApplicationState to) {
    // Scene delegates may open windows, post or even terminate; walk a copy.
    const auto scenes = scenes_;
    switch (to) {
        case ApplicationState::Active:  // from Inactive
            for (const auto& s : scenes) {
                s->state_ = SceneActivationState::ForegroundActive;
                if (s->delegate_) s->delegate_->sceneDidBecomeActive(*s);
                post(kSceneDidActivate, s.get());
            }
            state_ = ApplicationState::Active;
            if (delegate_) delegate_->applicationDidBecomeActive(*this);
            post(kApplicationDidBecomeActive, this);
            break;
        case ApplicationState::Inactive:
            if (state_ == ApplicationState::Active) {
                for (const auto& s : scenes) {
                    if (s->delegate_) s->delegate_->sceneWillResignActive(*s);
                    post(kSceneWillDeactivate, s.get());
                    s->state_ = SceneActivationState::ForegroundInactive;
                }
                if (delegate_) delegate_->applicationWillResignActive(*this);
                post(kApplicationWillResignActive, this);
            } else {  // from Background
                for (const auto& s : scenes) {
                    if (s->delegate_) s->delegate_->sceneWillEnterForeground(*s);
                    post(kSceneWillEnterForeground, s.get());
                    s->state_ = SceneActivationState::ForegroundInactive;
                }
                if (delegate_) delegate_->applicationWillEnterForeground(*this);
                post(kApplicationWillEnterForeground, this);
            }
            state_ = ApplicationState::Inactive;
            break;
        case ApplicationState::Background:  // from Inactive
            for (const auto& s : scenes) {
                s->state_ = SceneActivationState::Background;
                if (s->delegate_) s->delegate_->sceneDidEnterBackground(*s);
                post(kSceneDidEnterBackground, s.get());
            }
            state_ = ApplicationState::Background;
            if (delegate_) delegate_->applicationDidEnterBackground(*this);
            post(kApplicationDidEnterBackground, this);
            break;
    }
}

void Application::didReceiveMemoryWarning() {
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
    post(kApplicationDidReceiveMemoryWarning, this);
}

void Application::terminate() {
    if (!launched_) return;
    setState(ApplicationState::Background);
    if (delegate_) delegate_->applicationWillTerminate(*this);
    post(kApplicationWillTerminate, this);
    const auto scenes = std::move(scenes_);
    scenes_.clear();
    for (const auto& s : scenes) {
        s->state_ = SceneActivationState::Unattached;
        if (s->delegate_) s->delegate_->sceneDidDisconnect(*s);
        post(kSceneDidDisconnect, s.get());
    }
    delegate_.reset();
    pendingURLs_.clear();
    externalRequests_.clear();
    launched_ = false;
    state_ = ApplicationState::Inactive;
}

unsigned Application::defaultSupportedInterfaceOrientations() {
    if (const base::Value* v = base::Bundle::main().infoValue("UISupportedInterfaceOrientations"); v && v->isNumber()) {
        const auto mask = static_cast<unsigned>(v->integerValue(0)) & InterfaceOrientationMask::All;
        if (mask) return mask;
    }
    return Device::isPad() ? InterfaceOrientationMask::All : InterfaceOrientationMask::AllButUpsideDown;
}

// --- URLs ------------------------------------------------------------------------------------------

std::vector<std::string> Application::ownURLSchemes() {
    std::vector<std::string> out;
    if (const base::Value* v = base::Bundle::main().infoValue("CFBundleURLSchemes"); v && v->isArray()) {
        for (const auto& s : *v->array())
            if (s.isString() && !schemeOf(*s.string() + ":").empty()) out.push_back(lower(*s.string()));
    }
    if (out.empty()) out.push_back("zirazerededu");
    return out;
}

std::string Application::schemeOf(std::string_view url) {
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":"
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return {};
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return lower(url.substr(0, colon));
}

void Application::setSettingsURLHandler(const std::string& url, SettingsURLHandler handler) {
    if (!handler.canOpen && !handler.open) settingsHandlers_.erase(url);
    else settingsHandlers_[url] = std::move(handler);
}

bool Application::canOpenURL(const std::string& url) const {
    if (auto it = settingsHandlers_.find(url); it != settingsHandlers_.end())
        return it->second.canOpen ? it->second.canOpen() : static_cast<bool>(it->second.open);
    const std::string scheme = schemeOf(url);
    if (scheme.empty()) return false;
    const auto own = ownURLSchemes();
    if (std::find(own.begin(), own.end(), scheme) != own.end()) return true;
    return isWebOrMail(scheme) && static_cast<bool>(externalHandler_);
}

void Application::openURL(const std::string& url, std::function<void(bool)> completion) {
    openURL(url, base::Value::Dictionary{}, std::move(completion));
}

void Application::openURL(const std::string& url, const base::Value::Dictionary& options,
                          std::function<void(bool)> completion) {
    base::DispatchQueue::main().async([this, url, options, completion = std::move(completion)]() mutable {
        if (auto it = settingsHandlers_.find(url); it != settingsHandlers_.end()) {
            const auto open = it->second.open;
            const bool opened = open && open(options);
            if (completion) completion(opened);
            return;
        }
        const std::string scheme = schemeOf(url);
        const auto own = ownURLSchemes();
        if (!scheme.empty() && std::find(own.begin(), own.end(), scheme) != own.end()) {
            deliverOwnURL(url, std::move(completion));
            return;
        }
        bool opened = false;
        if (isWebOrMail(scheme)) {
            if (externalHandler_) {
                opened = externalHandler_(url);
            } else {
                externalRequests_.push_back(url);
                base::log::info("no desktop opener is set; not opening " + url);
            }
        } else {
            // Settings pages ("App-Prefs:root=Wallpaper", "app-settings:") and other schemes have no
            // counterpart on the desktop.
            base::log::info("cannot open the URL \"" + url + "\" on this desktop");
        }
        if (completion) completion(opened);
    });
}

void Application::deliverOwnURL(const std::string& url, std::function<void(bool)> completion) {
    bool handled = false;
    if (auto scene = mainScene()) {
        if (scene->delegate_) {
            scene->delegate_->openURLContexts(*scene, {URLContext{url, base::Bundle::main().identifier()}});
            handled = true;
        }
    } else if (delegate_) {
        handled = delegate_->openURL(*this, url, base::Value::Dictionary{});
    }
    if (completion) completion(handled);
}

void Application::handleIncomingURL(const URLContext& context) {
    const std::string scheme = schemeOf(context.url);
    const auto own = ownURLSchemes();
    if (scheme.empty() || std::find(own.begin(), own.end(), scheme) == own.end()) {
        base::log::warning("ignoring an incoming URL that is not ours: " + context.url);
        return;
    }
    auto scene = launched_ ? mainScene() : nullptr;
    if (!scene) {
        pendingURLs_.push_back(context);
        return;
    }
    if (scene->delegate_) scene->delegate_->openURLContexts(*scene, {context});
}

bool openURLWithDesktop(const std::string& url, const std::string& program, int* exitStatus) {
    const std::string scheme = Application::schemeOf(url);
    if (!isWebOrMail(scheme)) {
        base::log::warning("the desktop opens only web and mail addresses; refusing \"" + url + "\"");
        return false;
    }
    if (url.size() > 32 * 1024) {
        base::log::warning("refusing to open a URL of " + std::to_string(url.size()) + " bytes");
        return false;
    }
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) {
            base::log::warning("refusing to open a URL with control characters");
            return false;
        }
    }
    if (scheme != "mailto" && url.compare(scheme.size(), 3, "://") != 0) {
        base::log::warning("refusing a web address without a host: \"" + url + "\"");
        return false;
    }

    return spawnDesktopOpener(program, url, "address", exitStatus);
}

bool spawnDesktopOpener(const std::string& program, const std::string& argument, const std::string& what,
                        int* exitStatus) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string arg0 = program, arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        base::log::warning("cannot start " + program + ": " + std::strerror(rc));
        return false;
    }
    auto wait = [pid]() {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    if (exitStatus) {
        *exitStatus = wait();
        return true;
    }
    std::thread([wait, program, what] {
        if (int status = wait(); status != 0)
            base::log::warning(program + " could not open the " + what + " (status " + std::to_string(status) + ")");
    }).detach();
    return true;
}

}  // namespace ui
