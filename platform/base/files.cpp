#include "platform/base/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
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

// The beginning of every temporary name an atomic write of a file called `name` uses: hidden, and
// recognisable so that leftovers from a crash can be found. Long names are replaced by a hash so
// that the temporary name stays within the file system's limit.
std::string temporaryPrefix(const std::string& name) {
    if (name.size() <= 200) return "." + name + ".tmp-";
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return std::string(".vl-") + hex + ".tmp-";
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

Status writeFileAtomically(const Path& path, std::string_view bytes, unsigned mode) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..")
        return Error("cannot write " + quoted(path) + ": it does not name a file");
    const Path dir = path.has_parent_path() ? path.parent_path() : Path(".");
    const std::string prefix = temporaryPrefix(name);

    static std::atomic<unsigned> counter{0};
    Path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir / (prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0 && errno != EEXIST)
            return Error("cannot write " + quoted(path) + ": " + errnoText(errno));
    }
    if (fd < 0) return Error("cannot write " + quoted(path) + ": no free temporary name in its folder");

    auto fail = [&](const std::string& what) -> Status {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return Error("cannot write " + quoted(path) + ": " + what);
    };
    if (auto s = writeAll(fd, bytes.data(), bytes.size()); !s) return fail(s.error());
    if (::fsync(fd) != 0) return fail(errnoText(errno));
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(errnoText(errno));
    if (!passFailpoint(path)) return fail("stopped by the test failpoint before the rename");
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errnoText(errno));
    syncFolder(dir);
    return {};
}

Status writeFileAtomically(const Path& path, const Value::Data& bytes, unsigned mode) {
    return writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mode);
}

void removeLeftoverAtomicWrites(const Path& path) {
    const std::string prefix = temporaryPrefix(path.filename().string());
    const Path dir = path.has_parent_path() ? path.parent_path() : Path(".");
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(prefix, 0) == 0) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

namespace {

template <class Bytes>
Result<Bytes> readInto(const Path& path, std::size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Error("cannot read " + quoted(path) + ": " + errnoText(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error("cannot read " + quoted(path) + ": " + errnoText(errno));
    if (S_ISDIR(st.st_mode)) return Error("cannot read " + quoted(path) + ": it is a folder");
    if (!S_ISREG(st.st_mode)) return Error("cannot read " + quoted(path) + ": it is not a regular file");
    auto tooLarge = [&] {
        return Error("cannot read " + quoted(path) + ": it is larger than the limit of " +
                     std::to_string(maxBytes) + " bytes");
    };
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return tooLarge();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    Bytes out;
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t used = 0;
    for (;;) {
        if (used == out.size()) {
            // The file may have grown since fstat; read on, within the limit (one byte more tells).
            if (out.size() > maxBytes) return tooLarge();
            out.resize(std::min(maxBytes + 1, std::max<std::size_t>(out.size() * 2, 4096)));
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
