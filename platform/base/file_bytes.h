#pragma once
// A regular file's bytes read into memory that is not cleared first: for a large file read once
// and decoded at once (a photo's original), the clearing would touch every page a second time
// before the first byte is read. The bytes are those the file had when it was read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/base/files.h"
#include "platform/base/result.h"

namespace base::files {

class FileBytes {
public:
    const std::uint8_t* data() const { return data_.get(); }   // null for an empty file
    std::size_t size() const { return size_; }

    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

private:
    friend Result<std::shared_ptr<const FileBytes>> readFileBytes(const Path& path, std::size_t maxBytes);
    FileBytes(std::unique_ptr<std::uint8_t[]> data, std::size_t size) : data_(std::move(data)), size_(size) {}
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
};

// The file at `path` read whole, freed when its last holder lets it go. Errors as readFile's: it
// cannot be opened or read, it is not a regular file (a folder, a pipe or a device is never read),
// or it is larger than `maxBytes`. A file that grows while it is read is read as far as its size
// when it was opened; one that shrinks ends where it ends. An empty file gives no bytes.
Result<std::shared_ptr<const FileBytes>> readFileBytes(const Path& path, std::size_t maxBytes = kDefaultReadLimit);

}  // namespace base::files
