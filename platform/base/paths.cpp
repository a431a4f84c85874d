#include "platform/base/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/files.h"
#include "platform/base/log.h"

namespace base::paths {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAppFolder = "vistaloom";

struct State {
    std::mutex mutex;
    Path overrideRoot;
    Path temporary;        // this process's folder once made
    pid_t temporaryOwner = 0;
};

// Never destroyed, so that the exit handler and late callers can always use it.
State& state() {
    static State* s = new State;
    return *s;
}

Path overrideRoot() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.overrideRoot;
}

// An XDG variable counts only when it holds an absolute path.
Path xdgVariable(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return {};
    Path p(v);
    return p.is_absolute() ? p : Path();
}

Path xdgBase(const char* variable, const char* fallbackUnderHome) {
    Path p = xdgVariable(variable);
    return p.empty() ? homeDirectory() / fallbackUnderHome : p;
}

Path configFor(const Path& root) {
    return root.empty() ? xdgBase("XDG_CONFIG_HOME", ".config") / kAppFolder : root / "config" / kAppFolder;
}
Path dataFor(const Path& root) {
    return root.empty() ? xdgBase("XDG_DATA_HOME", ".local/share") / kAppFolder : root / "data" / kAppFolder;
}
Path cachesFor(const Path& root) {
    return root.empty() ? xdgBase("XDG_CACHE_HOME", ".cache") / kAppFolder : root / "cache" / kAppFolder;
}

void removeTemporaryAtExit() {
    auto& s = state();
    Path dir;
    {
        // A thread stopped inside temporaryDirectory() must not hang the exit.
        std::unique_lock lock(s.mutex, std::try_to_lock);
        if (!lock || s.temporary.empty() || s.temporaryOwner != ::getpid()) return;
        dir = s.temporary;
    }
    files::remove(dir);
}

void emptyFolder(const Path& dir) {
    std::error_code ec;
    std::vector<Path> children;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    for (const auto& child : children) files::remove(child);
}

}  // namespace

Path homeDirectory() {
    if (const char* h = std::getenv("HOME"); h && *h == '/') return Path(h);
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return Path(found->pw_dir);
    return Path("/");
}

Path configDirectory() { return configFor(overrideRoot()); }
Path dataDirectory() { return dataFor(overrideRoot()); }
Path groupContainerDirectory() { return dataDirectory() / "group"; }
Path cachesDirectory() { return cachesFor(overrideRoot()); }

void clearCachesDirectory() { emptyFolder(cachesDirectory()); }

Path temporaryDirectory() {
    auto& s = state();
    // Held throughout: the folder is made once per process, and nothing below takes this lock.
    std::lock_guard lock(s.mutex);
    const pid_t pid = ::getpid();
    if (!s.temporary.empty() && s.temporaryOwner == pid) return s.temporary;

    Path parent;
    if (!s.overrideRoot.empty()) {
        parent = s.overrideRoot / "runtime" / kAppFolder;
    } else if (Path runtime = xdgVariable("XDG_RUNTIME_DIR"); !runtime.empty() && files::isDirectory(runtime)) {
        parent = runtime / kAppFolder;
    } else {
        parent = cachesFor(s.overrideRoot) / "tmp";
    }

    Path made;
    if (auto created = files::createDirectories(parent, 0700); !created) {
        log::error("cannot make the temporary folder: " + created.error());
    } else {
        std::random_device device;
        std::mt19937_64 random((std::uint64_t(device()) << 32) ^ device() ^ std::uint64_t(pid));
        for (int attempt = 0; attempt < 50 && made.empty(); ++attempt) {
            char name[64];
            std::snprintf(name, sizeof name, "%ld-%08llx", static_cast<long>(pid),
                          static_cast<unsigned long long>(random() & 0xffffffffull));
            Path candidate = parent / name;
            if (::mkdir(candidate.c_str(), 0700) == 0) {
                made = candidate;
            } else if (errno != EEXIST) {
                log::error("cannot make the temporary folder " + candidate.string() + ": " +
                           std::error_code(errno, std::generic_category()).message());
                break;
            }
        }
    }
    if (made.empty()) return parent / (std::to_string(pid) + "-unavailable");  // tried again next time

    static std::once_flag exitHandler;
    std::call_once(exitHandler, [] { std::atexit(removeTemporaryAtExit); });
    s.temporary = made;
    s.temporaryOwner = pid;
    return made;
}

void clearTemporaryDirectory() { emptyFolder(temporaryDirectory()); }

void setOverrideRoot(const Path& root) {
    auto& s = state();
    Path previous;
    {
        std::lock_guard lock(s.mutex);
        if (s.temporaryOwner == ::getpid()) previous = s.temporary;
        s.overrideRoot = root;
        s.temporary.clear();
        s.temporaryOwner = 0;
    }
    if (!previous.empty()) files::remove(previous);
}

bool isPlainPathComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Result<Path> childPath(const Path& dir, std::string_view name) {
    if (!isPlainPathComponent(name)) {
        std::string shown;
        for (char c : name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        return Error("\"" + shown + "\" is not a plain file name (it must be one path component without '/', "
                     "NUL, \".\" or \"..\")");
    }
    return dir / Path(std::string(name));
}

}  // namespace base::paths
