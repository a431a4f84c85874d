#include "platform/base/files.h"
#include "platform/base/atomic_file.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/log.h"

namespace base::files {

namespace fs = std::filesystem;

namespace {

std::string errnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string quoted(const Path& p) { return p.string(); }

std::mutex& failpointMutex() {
    static std::mutex m;
    return m;
}

std::function<bool(const fs::path&)>& failpointSlot() {
    static std::function<bool(const fs::path&)> hook;
    return hook;
}

bool passFailpoint(const Path& destination) {
    std::function<bool(const fs::path&)> hook;
    {
        std::lock_guard lock(failpointMutex());
        hook = failpointSlot();
    }
    return !hook || hook(destination);
}

// The temporary names of atomic writes: ".vl-<pid>-<sequence>.tmp". Short whatever the
// destination's name (a destination name of up to 255 bytes can be written), hidden, and with an
// extension that picture viewers and desktop indexers pass over. The writer holds a lock on the
// file until it is renamed, so that a leftover can be told from a write in progress.
constexpr std::string_view kTemporaryLead = ".vl-";
constexpr std::string_view kTemporaryTail = ".tmp";

// The digits at the start of `text`, as a number; `used` is how many there were (0: none, or too
// many to be an id or a sequence number).
unsigned long long leadingNumber(std::string_view text, std::size_t& used) {
    unsigned long long value = 0;
    used = 0;
    while (used < text.size() && text[used] >= '0' && text[used] <= '9') {
        if (++used > 19) {
            used = 0;
            return 0;
        }
        value = value * 10 + unsigned(text[used - 1] - '0');
    }
    return value;
}

// Parses "<pid>-<sequence>" filling all of `text`; the pid, or -1.
long pidAndSequence(std::string_view text) {
    std::size_t used = 0;
    const unsigned long long pid = leadingNumber(text, used);
    if (used == 0 || used >= text.size() || text[used] != '-') return -1;
    text.remove_prefix(used + 1);
    leadingNumber(text, used);
    if (used == 0 || used != text.size() || pid > 0x7fffffffull) return -1;
    return long(pid);
}

// What a name in a folder says about it as one of our temporary files.
struct TemporaryName {
    enum Kind { None, Current, OldWithPid, OldWithoutPid } kind = None;
    long pid = -1;
};

TemporaryName classifyTemporary(std::string_view name) {
    TemporaryName t;
    if (name.size() > kTemporaryLead.size() + kTemporaryTail.size() && name.starts_with(kTemporaryLead) &&
        name.ends_with(kTemporaryTail)) {
        std::string_view middle = name.substr(kTemporaryLead.size());
        middle.remove_suffix(kTemporaryTail.size());
        t.pid = pidAndSequence(middle);
        if (t.pid > 0) t.kind = TemporaryName::Current;
        return t;
    }
    // Earlier forms: ".<name>.tmp-<pid>-<sequence>" (a long name hashed to ".vl-<16 hex>"), and the
    // picture writer's ".<name>.tmp-XXXXXX" with six random letters and digits.
    if (name.size() < 2 || name[0] != '.') return t;
    const auto mark = name.rfind(".tmp-");
    if (mark == std::string_view::npos || mark == 0) return t;
    const std::string_view rest = name.substr(mark + 5);
    if (long pid = pidAndSequence(rest); pid > 0) {
        t.kind = TemporaryName::OldWithPid;
        t.pid = pid;
    } else if (rest.size() == 6 && std::all_of(rest.begin(), rest.end(), [](char c) {
                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
               })) {
        // Only the picture writer made these, and only for pictures it writes.
        std::string target(name.substr(1, mark - 1));
        for (char& c : target) c = char(std::tolower(static_cast<unsigned char>(c)));
        for (std::string_view type : {".jpg", ".jpeg", ".png"}) {
            if (target.size() > type.size() && target.compare(target.size() - type.size(), type.size(), type) == 0)
                t.kind = TemporaryName::OldWithoutPid;
        }
    }
    return t;
}

// Seconds since the epoch when the system started, or 0 when unknown.
long long bootTime() {
    static const long long boot = [] {
        long long value = 0;
        if (std::FILE* f = std::fopen("/proc/stat", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, f)) {
                if (std::sscanf(line, "btime %lld", &value) == 1) break;
            }
            std::fclose(f);
        }
        return value;
    }();
    return boot;
}

// Whether the temporary file `name` in the folder open as `dirFd` was left by a write that can no
// longer finish: its writer's process has ended and nobody holds its lock (a writer in another pid
// namespace does), or, for the picture writer's old names that carry no process id, it is older than
// the system's start or a day old.
bool isStaleTemporary(int dirFd, const std::string& name, const TemporaryName& t) {
    if (t.kind == TemporaryName::None) return false;
    if (t.kind != TemporaryName::OldWithoutPid && processExists(t.pid)) return false;
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    if (stale && t.kind == TemporaryName::OldWithoutPid) {
        const long long now = static_cast<long long>(::time(nullptr));
        const long long modified = static_cast<long long>(st.st_mtim.tv_sec);
        stale = (bootTime() > 0 && modified < bootTime()) || now - modified > 24 * 3600;
    }
    if (stale && ::flock(fd, LOCK_EX | LOCK_NB) != 0) stale = errno != EWOULDBLOCK;
    ::close(fd);
    return stale;
}

Status writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error(errnoText(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

void syncFolder(const Path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        log::warning("cannot flush folder " + quoted(dir) + " to disk: " + errnoText(errno));
    ::close(fd);
}

}  // namespace

bool exists(const Path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool isDirectory(const Path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool remove(const Path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    auto st = fs::symlink_status(path, ec);
    return st.type() == fs::file_type::not_found;
}

Status createDirectories(const Path& dir, unsigned mode) {
    if (dir.empty()) return Error("cannot create a folder with an empty path");
    Path current;
    for (const auto& part : dir) {
        current /= part;
        if (part == current.root_path() || part == current.root_directory()) continue;
        if (::mkdir(current.c_str(), static_cast<mode_t>(mode)) == 0) continue;
        int err = errno;
        struct stat st {};
        if (err == EEXIST && ::stat(current.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            return Error("cannot create folder " + quoted(dir) + ": " + quoted(current) + " is not a folder");
        }
        return Error("cannot create folder " + quoted(current) + ": " + errnoText(err));
    }
    return {};
}

Status checkPrivateFolder(const Path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return Error("cannot inspect " + quoted(dir) + ": " + errnoText(errno));
    if (S_ISLNK(st.st_mode)) return Error(quoted(dir) + " is a symbolic link");
    if (!S_ISDIR(st.st_mode)) return Error(quoted(dir) + " is not a folder");
    if (st.st_uid != ::geteuid()) return Error(quoted(dir) + " belongs to another user");
    if (st.st_mode & 077) return Error(quoted(dir) + " is open to other users");
    return {};
}

bool processExists(long pid) {
    if (pid <= 0 || pid != static_cast<long>(static_cast<pid_t>(pid))) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

AtomicFileWriter::~AtomicFileWriter() { abandon(); }

void AtomicFileWriter::abandon() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
    if (lockFd_ >= 0) ::close(lockFd_);
    fd_ = lockFd_ = -1;
    temp_.clear();
}

Status AtomicFileWriter::fail(const std::string& what) {
    abandon();
    error_ = "cannot write " + quoted(path_) + ": " + what;
    return Error(error_);
}

Status AtomicFileWriter::open(const Path& path, unsigned mode) {
    abandon();
    error_.clear();
    path_ = path;
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") {
        error_ = "cannot write " + quoted(path) + ": it does not name a file";
        return Error(error_);
    }
    const Path dir = path.has_parent_path() ? path.parent_path() : Path(".");
    // Leftovers of writes that were killed go first, so that they neither pile up nor fill the disk.
    removeStaleTemporaryFiles(dir);

    static std::atomic<unsigned> counter{0};
    const std::string lead = std::string(kTemporaryLead) + std::to_string(::getpid()) + "-";
    Path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir / (lead + std::to_string(counter++) + std::string(kTemporaryTail));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0 && errno != EEXIST) return fail(errnoText(errno));
    }
    if (fd < 0) return fail("no free temporary name in its folder");
    fd_ = fd;
    temp_ = temp;
    // Held until the rename (through a second descriptor, so that closing the first is still
    // checked before it): whoever cleans the folder leaves a write in progress alone.
    lockFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX | LOCK_NB);
    return {};
}

Status AtomicFileWriter::write(const void* data, std::size_t size) {
    if (!error_.empty()) return Error(error_);
    if (fd_ < 0) return fail("the file is not open");
    if (auto s = writeAll(fd_, static_cast<const char*>(data), size); !s) return fail(s.error());
    return {};
}

Status AtomicFileWriter::commit(FolderFlush flush) {
    if (!error_.empty()) return Error(error_);
    if (fd_ < 0) return fail("the file is not open");
    if (flush != FolderFlush::Never && ::fsync(fd_) != 0) return fail(errnoText(errno));
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) return fail(errnoText(errno));
    if (!passFailpoint(path_)) return fail("stopped by the test failpoint before the rename");
    if (::rename(temp_.c_str(), path_.c_str()) != 0) return fail(errnoText(errno));
    temp_.clear();
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    if (flush == FolderFlush::AfterEachWrite) syncFolder(path_.has_parent_path() ? path_.parent_path() : Path("."));
    return {};
}

Status writeFileAtomically(const Path& path, std::string_view bytes, unsigned mode) {
    return writeFileAtomically(path, bytes, mode, FolderFlush::AfterEachWrite);
}

Status flushFolder(const Path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error("cannot flush folder " + quoted(dir) + " to disk: " + errnoText(errno));
    const bool failed = ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS;
    const std::string why = failed ? errnoText(errno) : std::string();
    ::close(fd);
    if (failed) return Error("cannot flush folder " + quoted(dir) + " to disk: " + why);
    return {};
}

Status writeFileAtomically(const Path& path, std::string_view bytes, unsigned mode, FolderFlush flush) {
    AtomicFileWriter writer;
    if (auto s = writer.open(path, mode); !s) return s;
    if (auto s = writer.write(bytes.data(), bytes.size()); !s) return s;
    return writer.commit(flush);
}

Status writeFileAtomically(const Path& path, const Value::Data& bytes, unsigned mode) {
    return writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mode);
}

void removeStaleTemporaryFiles(const Path& dir) {
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    std::vector<std::string> stale;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] != '.') continue;
        if (isStaleTemporary(dirFd, name, classifyTemporary(name))) stale.push_back(name);
    }
    for (const std::string& name : stale) {
        if (::unlinkat(dirFd, name.c_str(), 0) == 0)
            log::info("removed the temporary file of an interrupted write: " + quoted(dir / name));
    }
    ::close(dirFd);
}

void removeLeftoverAtomicWrites(const Path& path) {
    const Path dir = path.has_parent_path() ? path.parent_path() : Path(".");
    removeStaleTemporaryFiles(dir);
    // The earlier names told whose file they were: with the caller's lock held, any of this file is
    // a leftover, whoever made it.
    const std::string name = path.filename().string();
    const std::string oldPrefix = "." + name + ".tmp-";
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string child = it->path().filename().string();
        if (child.rfind(oldPrefix, 0) == 0 && classifyTemporary(child).kind == TemporaryName::OldWithPid) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

namespace {

// A regular file opened to be read whole: its descriptor (closed with it) and its size then.
struct OpenedFile {
    int fd = -1;
    std::size_t size = 0;
    OpenedFile() = default;
    OpenedFile(OpenedFile&& o) noexcept : fd(std::exchange(o.fd, -1)), size(o.size) {}
    OpenedFile& operator=(OpenedFile&&) = delete;
    ~OpenedFile() {
        if (fd >= 0) ::close(fd);
    }
};

Error tooLargeToRead(const Path& path, std::size_t maxBytes) {
    return Error("cannot read " + quoted(path) + ": it is larger than the limit of " + std::to_string(maxBytes) +
                 " bytes");
}

// Refuses what is no regular file, or one larger than maxBytes.
Result<OpenedFile> openToRead(const Path& path, std::size_t maxBytes) {
    // Not blocking on a pipe without a writer: what is opened is looked at before anything is read.
    OpenedFile f;
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (f.fd < 0) return Error("cannot read " + quoted(path) + ": " + errnoText(errno));
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return Error("cannot read " + quoted(path) + ": " + errnoText(errno));
    if (S_ISDIR(st.st_mode)) return Error("cannot read " + quoted(path) + ": it is a folder");
    if (!S_ISREG(st.st_mode)) return Error("cannot read " + quoted(path) + ": it is not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return tooLargeToRead(path, maxBytes);
    ::fcntl(f.fd, F_SETFL, ::fcntl(f.fd, F_GETFL) & ~O_NONBLOCK);
    f.size = static_cast<std::size_t>(st.st_size);
    return f;
}

template <class Bytes>
Result<Bytes> readInto(const Path& path, std::size_t maxBytes) {
    auto opened = openToRead(path, maxBytes);
    if (!opened) return Error(opened.error());
    const int fd = opened->fd;
    auto tooLarge = [&] { return tooLargeToRead(path, maxBytes); };

    Bytes out;
    out.resize(opened->size);
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            // The file may have grown since fstat: a small read tells before the buffer grows (a
            // file that ends where fstat said costs no second buffer). Read on within the limit.
            char more[4096];
            const ssize_t m = ::read(fd, more, sizeof more);
            if (m < 0) {
                if (errno == EINTR) continue;
                return Error("cannot read " + quoted(path) + ": " + errnoText(errno));
            }
            if (m == 0) break;
            if (used + static_cast<std::size_t>(m) > maxBytes) return tooLarge();
            out.resize(std::min(maxBytes + 1, std::max<std::size_t>({out.size() * 2, 4096, used + static_cast<std::size_t>(m)})));
            std::memcpy(reinterpret_cast<char*>(out.data()) + used, more, static_cast<std::size_t>(m));
            used += static_cast<std::size_t>(m);
            continue;
        }
        ssize_t n = ::read(fd, reinterpret_cast<char*>(out.data()) + used, out.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error("cannot read " + quoted(path) + ": " + errnoText(errno));
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > maxBytes) return tooLarge();
    out.resize(used);
    return out;
}

}  // namespace

Result<Value::Data> readFile(const Path& path, std::size_t maxBytes) {
    return readInto<Value::Data>(path, maxBytes);
}

Result<std::string> readTextFile(const Path& path, std::size_t maxBytes) {
    return readInto<std::string>(path, maxBytes);
}

std::string makeUnique(std::string stem) {
    static std::atomic<unsigned> counter{0};
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04u", counter.fetch_add(1, std::memory_order_relaxed) % 10000u);
    stem += digits;
    return stem;
}

}  // namespace base::files

namespace base::testing {

void setAtomicWriteFailpoint(std::function<bool(const std::filesystem::path& destination)> hook) {
    std::lock_guard lock(base::files::failpointMutex());
    base::files::failpointSlot() = std::move(hook);
}

}  // namespace base::testing
