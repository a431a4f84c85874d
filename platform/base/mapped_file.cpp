#include "platform/base/mapped_file.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base::files {

namespace {

std::string cannotRead(const Path& path, const std::string& why) { return "cannot read " + path.string() + ": " + why; }
std::string errnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

MappedFile::~MappedFile() {
    if (data_ && size_ > 0) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

Result<std::shared_ptr<const MappedFile>> mapFile(const Path& path, std::size_t maxBytes) {
    // Not blocking on a pipe without a writer: what is opened is looked at before anything is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Error(cannotRead(path, errnoText(errno)));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error(cannotRead(path, errnoText(errno)));
    if (S_ISDIR(st.st_mode)) return Error(cannotRead(path, "it is a folder"));
    if (!S_ISREG(st.st_mode)) return Error(cannotRead(path, "it is not a regular file"));
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return Error(cannotRead(path, "it is larger than the limit of " + std::to_string(maxBytes) + " bytes"));
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    if (size == 0) return std::shared_ptr<const MappedFile>(new MappedFile(nullptr, 0));
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) return Error(cannotRead(path, errnoText(errno)));
    return std::shared_ptr<const MappedFile>(new MappedFile(static_cast<const std::uint8_t*>(at), size));
}

}  // namespace base::files
