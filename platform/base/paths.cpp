#include "platform/base/paths.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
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
    int temporaryLock = -1;  // held open (and locked) for the process's life: the folder is in use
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

namespace {

// The name of a process's temporary folder: its id, a dash and eight hex digits. The id, or -1
// for any other name.
long temporaryFolderOwner(const std::string& name) {
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 10 || name.size() != dash + 9) return -1;
    long pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        pid = pid * 10 + (name[i] - '0');
    }
    for (std::size_t i = dash + 1; i < name.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
            return -1;
    }
    return pid;
}

// Removes the temporary folders that processes which ended without cleaning up (killed, crashed)
// left in `parent`. Only folders of our own naming, ours, not links, whose process no longer
// exists and whose lock nobody holds (a process of another pid namespace sharing the folder still
// holds its lock) are removed.
void removeStaleTemporaryFolders(const Path& parent, const Path& keep) {
    std::error_code ec;
    std::vector<Path> stale;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const Path child = it->path();
        const long pid = temporaryFolderOwner(child.filename().string());
        if (pid < 0 || child == keep || files::processExists(pid)) continue;
        struct stat st {};
        if (::lstat(child.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const int fd = ::open(child.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (free) stale.push_back(child);
    }
    for (const Path& dir : stale) {
        if (files::remove(dir)) log::info("removed the temporary folder of an ended process: " + dir.string());
    }
}

// Makes `dir` if needed and checks that it can hold private files: a folder of ours, no link,
// closed to others.
Status preparePrivateFolder(const Path& dir) {
    if (auto created = files::createDirectories(dir, 0700); !created) return created;
    return files::checkPrivateFolder(dir);
}

// Where the temporary folders go: the application's folder in the runtime folder, or the cache
// fallback when there is no runtime folder or it is refused.
Path temporaryParent(const Path& overrideRoot) {
    std::vector<Path> candidates;
    if (!overrideRoot.empty()) {
        candidates.push_back(overrideRoot / "runtime" / kAppFolder);
    } else if (Path runtime = xdgVariable("XDG_RUNTIME_DIR"); !runtime.empty()) {
        struct stat st {};
        if (::stat(runtime.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            // No runtime folder after all: the fallback, as when the variable is unset.
        } else if (st.st_uid != ::geteuid()) {
            log::warning("runtime folder refused: " + runtime.string() + " belongs to another user; using " +
                         (cachesFor(overrideRoot) / "tmp").string());
        } else {
            candidates.push_back(runtime / kAppFolder);
        }
    }
    candidates.push_back(cachesFor(overrideRoot) / "tmp");
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Status ready = preparePrivateFolder(candidates[i]);
        if (ready) return candidates[i];
        if (i + 1 < candidates.size()) {
            log::warning("runtime folder refused: " + ready.error() + "; using " + candidates[i + 1].string());
        } else {
            log::error("cannot make the temporary folder: " + ready.error());
        }
    }
    return {};
}

}  // namespace

Path temporaryDirectory() {
    auto& s = state();
    // Held throughout: the folder is made once per process, and nothing below takes this lock.
    std::lock_guard lock(s.mutex);
    const pid_t pid = ::getpid();
    if (!s.temporary.empty() && s.temporaryOwner == pid) return s.temporary;

    const Path parent = temporaryParent(s.overrideRoot);
    Path made;
    int held = -1;
    if (!parent.empty()) {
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
        if (!made.empty()) {
            // Whoever cleans up finds the lock held while this process lives.
            held = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (held >= 0) ::flock(held, LOCK_SH | LOCK_NB);
            removeStaleTemporaryFolders(parent, made);
        }
    }
    // Nothing can be made under this path: writes into it fail with their own errors instead of
    // landing in a folder that was refused. Tried again on the next call.
    if (made.empty()) return Path("/dev/null") / (std::to_string(pid) + "-no-private-folder");

    static std::once_flag exitHandler;
    std::call_once(exitHandler, [] { std::atexit(removeTemporaryAtExit); });
    if (s.temporaryLock >= 0) ::close(s.temporaryLock);  // a parent's, inherited through fork()
    s.temporaryLock = held;
    s.temporary = made;
    s.temporaryOwner = pid;
    return made;
}

void clearTemporaryDirectory() { emptyFolder(temporaryDirectory()); }

void removeTemporaryDirectory() {
    auto& s = state();
    Path dir;
    {
        std::lock_guard lock(s.mutex);
        if (s.temporary.empty() || s.temporaryOwner != ::getpid()) return;
        dir = s.temporary;
        if (s.temporaryLock >= 0) ::close(s.temporaryLock);
        s.temporaryLock = -1;
        s.temporary.clear();
        s.temporaryOwner = 0;
    }
    files::remove(dir);
}

void setOverrideRoot(const Path& root) {
    auto& s = state();
    Path previous;
    {
        std::lock_guard lock(s.mutex);
        if (s.temporaryOwner == ::getpid()) previous = s.temporary;
        if (s.temporaryLock >= 0 && s.temporaryOwner == ::getpid()) {
            ::close(s.temporaryLock);
            s.temporaryLock = -1;
        }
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
