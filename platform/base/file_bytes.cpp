/*
 * Reads a regular file whole into a single buffer sized from fstat. The type and the size are
 * checked on the open descriptor, so the file that was checked is the file that is read. Failures
 * come back as an error text naming the path and the reason.
 */
#include "platform/base/file_bytes.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base::files {

namespace {

std::string cannotRead(const Path& path, const std::string& why) { return "cannot read " + path.string() + ": " + why; }
std::string errnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

Result<std::shared_ptr<const FileBytes>> readFileBytes(const Path& path, std::size_t maxBytes) {
    // Not blocking on a pipe without a writer: what is opened is looked at before anything is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Error(cannotRead(path, errnoText(errno)));
    // Closes the descriptor on every return below; the error text is built from errno before this
    // runs.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error(cannotRead(path, errnoText(errno)));
    if (S_ISDIR(st.st_mode)) return Error(cannotRead(path, "it is a folder"));
    if (!S_ISREG(st.st_mode)) return Error(cannotRead(path, "it is not a regular file"));
    // Checked before the buffer is allocated; a file of exactly maxBytes passes.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return Error(cannotRead(path, "it is larger than the limit of " + std::to_string(maxBytes) + " bytes"));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    // The constructor is private and open to this function as a friend, which std::make_shared is
    // not.
    if (size == 0) return std::shared_ptr<const FileBytes>(new FileBytes(nullptr, 0));
    auto data = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    std::size_t used = 0;
    while (used < size) {
        const ssize_t n = ::read(fd, data.get() + used, size - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error(cannotRead(path, errnoText(errno)));
        }
        if (n == 0) break;   // shortened since fstat
        used += static_cast<std::size_t>(n);
    }
    // Passes the count read, not the buffer's length: after a short read the tail was never
    // written.
    return std::shared_ptr<const FileBytes>(new FileBytes(std::move(data), used));
}

}  // namespace base::files
