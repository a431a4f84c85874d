#include "platform/base/settings.h"

#include <cerrno>
#include <charconv>
#include <ctime>
#include <map>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/files.h"
#include "platform/base/keyed_archive.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"

namespace base {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSettingsReadLimit = std::size_t(64) << 20;

std::string errnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

// Never destroyed: stores stay usable from exit handlers and other late callers.
std::map<fs::path, std::unique_ptr<UserDefaults>>& registry() {
    static auto* r = new std::map<fs::path, std::unique_ptr<UserDefaults>>;
    return *r;
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    return s;
}

// Leading blanks, an optional sign, digits; 0 when there are none (saturating on overflow).
std::int64_t leadingInteger(std::string_view s) {
    s = trimLeft(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        int digit = c - '0';
        if (n > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
        n = n * 10 + digit;
    }
    return negative ? -n : n;
}

double leadingReal(std::string_view s) {
    s = trimLeft(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    return r.ec == std::errc() ? d : 0;
}

// "YES", "true", "t", "y" or a number other than zero, after leading blanks.
bool textTruth(std::string_view s) {
    s = trimLeft(s);
    if (s.empty()) return false;
    char c = s.front();
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
    return leadingInteger(s) != 0;
}

std::string timeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}  // namespace

// The exclusive advisory lock on a store's lock file, held for one read-modify-write. The lock file
// is opened anew each time: flock belongs to the open file, so a descriptor shared with a forked
// child would not keep the two processes apart.
class UserDefaults::FileLock {
public:
    explicit FileLock(const fs::path& lockFile) {
        fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = "cannot open lock file " + lockFile.string() + ": " + errnoText(errno);
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            error_ = "cannot lock " + lockFile.string() + ": " + errnoText(errno);
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    bool ok() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

UserDefaults::UserDefaults(fs::path file) : file_(std::move(file)), lockFile_(file_.string() + ".lock") {}

UserDefaults::~UserDefaults() {
    if (heldFd_ >= 0) ::close(heldFd_);
}

UserDefaults& UserDefaults::atPath(const fs::path& file) {
    std::lock_guard lock(registryMutex());
    auto& slot = registry()[file];
    if (!slot) slot.reset(new UserDefaults(file));
    return *slot;
}

UserDefaults& UserDefaults::standard() { return atPath(paths::configDirectory() / "settings.json"); }

UserDefaults* UserDefaults::suite(std::string_view name) {
    if (!paths::isPlainPathComponent(name)) {
        log::warning("settings suite name refused: " + paths::childPath({}, name).error());
        return nullptr;
    }
    return &atPath(paths::groupContainerDirectory() / (std::string(name) + ".json"));
}

void UserDefaults::forget() const {
    if (heldFd_ >= 0) ::close(heldFd_);
    heldFd_ = -1;
    values_.clear();
    seen_ = Identity{};
    unreadable_ = false;
}

// Brings values_ up to date with the file; mutex_ held. `lockHeld`: the caller holds the file lock.
void UserDefaults::refresh(bool lockHeld) const {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            if (seen_.exists || unreadable_) forget();
            return;
        }
        if (!unreadable_) log::warning("cannot read settings file " + file_.string() + ": " + errnoText(errno));
        forget();
        unreadable_ = true;
        return;
    }
    Identity now{true, std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
                 std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec)};
    if (now == seen_ && (heldFd_ >= 0 || unreadable_)) return;
    load(now, lockHeld);
}

// Reads the file whose identity was just `seen`; mutex_ held. An unusable file is remembered with
// that identity, so that it is reported once and not read again until it changes.
void UserDefaults::load(const Identity& seen, bool lockHeld) const {
    forget();
    auto unusable = [&](const std::string& message) {
        log::warning(message);
        seen_ = seen;
        unreadable_ = true;
    };
    int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return;
        return unusable("cannot read settings file " + file_.string() + ": " + errnoText(errno));
    }
    struct stat st {};
    std::string problem;
    std::string text;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return unusable("cannot read settings file " + file_.string() + ": " + errnoText(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        problem = "it is not a regular file";
    } else if (std::uint64_t(st.st_size) > kSettingsReadLimit) {
        problem = "it is larger than " + std::to_string(kSettingsReadLimit) + " bytes";
    } else {
        text.resize(std::size_t(st.st_size));
        std::size_t used = 0;
        while (used < text.size()) {
            ssize_t n = ::read(fd, text.data() + used, text.size() - used);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ::close(fd);
                return unusable("cannot read settings file " + file_.string() + ": " + errnoText(errno));
            }
            if (n == 0) break;
            used += std::size_t(n);
        }
        text.resize(used);
        std::string error;
        if (text.empty()) {
            problem = "it is empty";
        } else if (auto parsed = parseUntrustedJSON(text, &error); !parsed) {
            problem = "it is not valid JSON (" + error + ")";
        } else if (!parsed->isDictionary()) {
            problem = "it does not hold a dictionary";
        } else {
            values_ = std::move(*parsed->dictionary());
        }
    }
    if (problem.empty()) {
        heldFd_ = fd;
        seen_ = Identity{true, std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
                         std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec)};
        return;
    }
    ::close(fd);
    if (lockHeld) {
        setAside(seen, problem);
        return;
    }
    // Setting the file aside must not race another process that is replacing it: take the lock and
    // look again, since the file may have been fixed in the meantime.
    FileLock lock(lockFile_);
    if (!lock.ok())
        return unusable("settings file " + file_.string() + " is unusable (" + problem + ") and " + lock.error());
    refresh(true);
}

// Renames the broken file out of the way; mutex_ and the file lock held.
void UserDefaults::setAside(const Identity& seen, const std::string& reason) const {
    forget();
    std::string base = file_.string() + ".broken-" + timeStamp();
    std::string target = base;
    struct stat st {};
    for (int n = 2; ::lstat(target.c_str(), &st) == 0; ++n) target = base + "-" + std::to_string(n);
    if (::rename(file_.c_str(), target.c_str()) != 0) {
        log::error("settings file " + file_.string() + " is unusable (" + reason + ") and cannot be set aside: " +
                   errnoText(errno) + "; it is left as it is and not written over");
        seen_ = seen;
        unreadable_ = true;
        return;
    }
    log::warning("settings file " + file_.string() + " is unusable (" + reason + "); set aside as " + target +
                 "; starting with empty settings");
}

Status UserDefaults::write(const std::function<void(Value::Dictionary&)>& edit) {
    std::lock_guard guard(mutex_);
    auto fail = [&](const std::string& message) -> Status {
        log::warning(message);
        return Error(message);
    };
    if (auto made = files::createDirectories(file_.parent_path(), 0700); !made)
        return fail("cannot save settings: " + made.error());
    FileLock lock(lockFile_);
    if (!lock.ok()) return fail("cannot save settings: " + lock.error());
    if (unreadable_) forget();  // look again under the lock: a problem met while reading may be gone
    refresh(true);
    if (unreadable_) return fail("cannot save settings: " + file_.string() + " exists but cannot be read");
    files::removeLeftoverAtomicWrites(file_);

    Value::Dictionary next = values_;
    edit(next);
    if (next == values_) return {};
    if (next.empty() && !seen_.exists) return {};
    std::string text = Value(next).toJSON(true);
    text += '\n';
    if (auto written = files::writeFileAtomically(file_, text, 0600); !written)
        return fail("cannot save settings: " + written.error());
    // Nobody else can write while we hold the lock: what is at the path now is what we wrote.
    forget();
    int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        heldFd_ = fd;
        seen_ = Identity{true, std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
                         std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec)};
        values_ = std::move(next);
    } else if (fd >= 0) {
        ::close(fd);
    }
    return {};
}

Status UserDefaults::set(const std::string& key, Value value) {
    return write([&](Value::Dictionary& d) {
        if (value.isNull()) d.erase(key);
        else d[key] = std::move(value);
    });
}

Status UserDefaults::update(const std::function<void(Value::Dictionary&)>& edit) { return write(edit); }

Status UserDefaults::removePersistentDomain() {
    std::lock_guard guard(mutex_);
    FileLock lock(lockFile_);
    if (!lock.ok()) {
        log::warning("cannot remove settings: " + lock.error());
        return Error("cannot remove settings: " + lock.error());
    }
    forget();
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT) {
        std::string message = "cannot remove settings file " + file_.string() + ": " + errnoText(errno);
        log::warning(message);
        return Error(message);
    }
    return {};
}

Value UserDefaults::object(const std::string& key) const {
    std::lock_guard guard(mutex_);
    refresh(false);
    auto it = values_.find(key);
    return it == values_.end() ? Value() : it->second;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    Value v = object(key);
    if (const std::string* s = v.string()) return textTruth(*s);
    return v.boolValue(false);
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    Value v = object(key);
    if (const std::string* s = v.string()) return leadingInteger(*s);
    return v.integerValue(0);
}

double UserDefaults::doubleForKey(const std::string& key) const {
    Value v = object(key);
    if (const std::string* s = v.string()) return leadingReal(*s);
    return v.doubleValue(0);
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    Value v = object(key);
    if (v.isString() || v.isNumber()) return v.stringValue();
    return std::nullopt;
}

std::optional<Value::Array> UserDefaults::arrayForKey(const std::string& key) const {
    Value v = object(key);
    if (auto* a = v.array()) return std::move(*a);
    return std::nullopt;
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    Value v = object(key);
    if (auto* d = v.dictionary()) return std::move(*d);
    return std::nullopt;
}

std::optional<Value::Data> UserDefaults::dataForKey(const std::string& key) const {
    Value v = object(key);
    if (auto* d = v.data()) return *d;
    return std::nullopt;
}

Value::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard guard(mutex_);
    refresh(false);
    return values_;
}

bool UserDefaults::synchronize() {
    std::lock_guard guard(mutex_);
    refresh(false);
    return !unreadable_;
}

}  // namespace base
