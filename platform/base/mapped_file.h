#pragma once
// A regular file's bytes mapped read-only into memory instead of read into a copy: the pages are
// the file cache's own, brought in as they are first touched, so that a large file costs neither
// the fresh memory of a copy nor the time to fill it before its first bytes can be used.
//
// The bytes are those of the file when it was mapped. A file that another program shortens while
// it is mapped faults past its new end, so map only files that nothing rewrites in place (the photo
// library's originals, which the application never modifies).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/base/files.h"
#include "platform/base/result.h"

namespace base::files {

class MappedFile {
public:
    ~MappedFile();
    const std::uint8_t* data() const { return data_; }   // null for an empty file
    std::size_t size() const { return size_; }

    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

private:
    friend Result<std::shared_ptr<const MappedFile>> mapFile(const Path& path, std::size_t maxBytes);
    MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// The file at `path` mapped, unmapped when its last holder lets it go. Errors as readFile's: it
// cannot be opened, it is not a regular file (a folder, a pipe or a device is never mapped), or it
// is larger than `maxBytes`. An empty file maps to no bytes.
Result<std::shared_ptr<const MappedFile>> mapFile(const Path& path, std::size_t maxBytes = kDefaultReadLimit);

}  // namespace base::files
