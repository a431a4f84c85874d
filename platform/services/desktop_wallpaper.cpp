#include "platform/services/desktop_wallpaper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/base/value.h"
#include "platform/ui/application.h"

extern char** environ;

namespace services {

namespace fs = std::filesystem;

namespace {

struct State {
    std::mutex mutex;
    bool dryRun = false;
    std::string gsettings = "gsettings";
    std::string opener = "xdg-open";
    std::vector<std::vector<std::string>> commands;
};

State& state() {
    static auto* s = new State();
    return *s;
}

std::string joined(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& a : argv) {
        if (!text.empty()) text += ' ';
        text += a;
    }
    return text;
}

std::string envOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool onGnome() {
    std::stringstream entries(envOrEmpty("XDG_CURRENT_DESKTOP"));
    std::string entry;
    while (std::getline(entries, entry, ':'))
        if (entry == "GNOME") return true;
    return false;
}

bool hasDesktop() { return !envOrEmpty("WAYLAND_DISPLAY").empty() || !envOrEmpty("DISPLAY").empty(); }

void record(const std::vector<std::string>& argv) {
    std::lock_guard lock(state().mutex);
    state().commands.push_back(argv);
}

// Runs (or in a dry run only logs) one command; the exit status, 0 for a logged one.
int runLogged(const std::vector<std::string>& argv, std::string* output) {
    record(argv);
    if (DesktopWallpaper::dryRun()) {
        base::log::info("wallpaper: would run " + joined(argv));
        if (output) *output = "true\n";
        return 0;
    }
    base::log::info("wallpaper: running " + joined(argv));
    const int status = runProgram(argv, DesktopWallpaper::kTimeLimit, output);
    if (status != 0) base::log::warning("wallpaper: " + argv.front() + " ended with status " + std::to_string(status));
    return status;
}

bool writableKey(const std::string& gsettings, const char* key) {
    std::string answer;
    if (runLogged({gsettings, "writable", "org.gnome.desktop.background", key}, &answer) != 0) return false;
    return answer.rfind("true", 0) == 0;
}

}  // namespace

int runProgram(const std::vector<std::string>& argv, double timeoutSeconds, std::string* output) {
    if (argv.empty() || argv.front().empty()) return -1;
    int pipeFds[2] = {-1, -1};
    if (output && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args.front().c_str(), &actions, &attr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (output) close(pipeFds[1]);
    if (rc != 0) {
        if (output) close(pipeFds[0]);
        base::log::warning("cannot start " + argv.front() + ": " + std::strerror(rc));
        return -1;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    bool exited = false, pipeOpen = output != nullptr;
    while (!exited || pipeOpen) {
        if (pipeOpen) {
            pollfd fd{pipeFds[0], POLLIN, 0};
            if (poll(&fd, 1, 10) > 0) {
                char buffer[4096];
                const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
                if (n > 0) {
                    if (output->size() < (1u << 20)) output->append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    pipeOpen = false;
                }
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!exited) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) exited = true;
            else if (done < 0 && errno != EINTR) {
                exited = true;
                status = -1;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            if (!exited) {
                kill(pid, SIGKILL);
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                base::log::warning(argv.front() + " took longer than " + std::to_string(timeoutSeconds) + " s and was stopped");
                if (output) close(pipeFds[0]);
                return -1;
            }
            break;  // exited, but something it started keeps the pipe open
        }
    }
    if (output) close(pipeFds[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool programExists(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    std::stringstream dirs(envOrEmpty("PATH"));
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / program;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

DesktopWallpaper::Method DesktopWallpaper::method() {
    std::string gsettings, opener;
    {
        std::lock_guard lock(state().mutex);
        gsettings = state().gsettings;
        opener = state().opener;
    }
    if (onGnome() && writableKey(gsettings, "picture-uri")) return Method::GSettings;
    if (hasDesktop() && (dryRun() || programExists(opener))) return Method::Opener;
    return Method::None;
}

std::string DesktopWallpaper::gsettingsValue(const fs::path& picture) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string value = "'file://";
    for (unsigned char c : picture.string()) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            value += static_cast<char>(c);
        } else {
            value += '%';
            value += kHex[c >> 4];
            value += kHex[c & 15];
        }
    }
    return value + "'";
}

bool DesktopWallpaper::set(const fs::path& picture) {
    const std::string path = picture.string();
    base::log::info(std::string("wallpaper: ") + kSettingsURL + " with the picture " + path);
    if (!picture.is_absolute()) {
        base::log::warning("wallpaper: refusing \"" + path + "\": not an absolute path");
        return false;
    }
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f) {
            base::log::warning("wallpaper: refusing a picture path with control characters");
            return false;
        }
    }
    std::error_code ec;
    if (!fs::is_regular_file(picture, ec)) {
        base::log::warning("wallpaper: refusing \"" + path + "\": not a file");
        return false;
    }
    std::string gsettings, opener;
    {
        std::lock_guard lock(state().mutex);
        gsettings = state().gsettings;
        opener = state().opener;
    }
    switch (method()) {
    case Method::GSettings: {
        const std::string value = gsettingsValue(picture);
        bool ok = runLogged({gsettings, "set", "org.gnome.desktop.background", "picture-uri", value}, nullptr) == 0;
        if (ok && writableKey(gsettings, "picture-uri-dark"))
            ok = runLogged({gsettings, "set", "org.gnome.desktop.background", "picture-uri-dark", value}, nullptr) == 0;
        return ok;
    }
    case Method::Opener:
        return runLogged({opener, path}, nullptr) == 0;
    case Method::None:
        break;
    }
    base::log::info("wallpaper: no desktop to set the picture on (neither GNOME settings nor a display with " + opener + ")");
    return false;
}

void DesktopWallpaper::setDryRun(bool dryRun) {
    std::lock_guard lock(state().mutex);
    state().dryRun = dryRun;
}

bool DesktopWallpaper::dryRun() {
    std::lock_guard lock(state().mutex);
    return state().dryRun;
}

void DesktopWallpaper::setPrograms(std::string gsettings, std::string opener) {
    std::lock_guard lock(state().mutex);
    state().gsettings = std::move(gsettings);
    state().opener = std::move(opener);
}

std::vector<std::vector<std::string>> DesktopWallpaper::commands() {
    std::lock_guard lock(state().mutex);
    return state().commands;
}

void DesktopWallpaper::clearCommands() {
    std::lock_guard lock(state().mutex);
    state().commands.clear();
}

fs::path wallpaperDirectory() { return base::paths::dataDirectory() / "wallpapers"; }

void installDesktopWallpaperHandler() {
    ui::Application::SettingsURLHandler handler;
    handler.canOpen = [] {
        if (DesktopWallpaper::canSet()) return true;
        base::log::info(std::string("wallpaper: cannot open ") + DesktopWallpaper::kSettingsURL +
                        ": there is no desktop whose wallpaper can be set");
        return false;
    };
    handler.open = [](const base::Value::Dictionary& options) {
        const auto it = options.find(DesktopWallpaper::kPictureOption);
        const std::string* path = it == options.end() ? nullptr : it->second.string();
        if (!path || path->empty()) {
            base::log::warning(std::string("wallpaper: ") + DesktopWallpaper::kSettingsURL + " was opened without a picture");
            return false;
        }
        return DesktopWallpaper::set(*path);
    };
    ui::Application::shared().setSettingsURLHandler(DesktopWallpaper::kSettingsURL, std::move(handler));
}

}  // namespace services
