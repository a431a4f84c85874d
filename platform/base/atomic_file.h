#pragma once
// Atomic replacement of a file written a piece at a time (base::files::writeFileAtomically's way,
// for data too large to hold whole).

#include <cstddef>
#include <string>

#include "platform/base/files.h"

namespace base::files {

// The same atomic replacement for a file written a piece at a time: open() makes the temporary
// file, write() appends to it, commit() flushes it and renames it over `path`. Until commit()
// succeeds nothing is at `path` but the old file; a writer destroyed (or failed) before then removes
// its temporary file. Errors read as writeFileAtomically's. One thread at a time.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    [[nodiscard]] Status open(const Path& path, unsigned mode = 0666);
    // After a failed write or commit every further call fails with the same error.
    [[nodiscard]] Status write(const void* data, std::size_t size);
    // `flush` as writeFileAtomically's: the folder is flushed after the rename unless the caller
    // flushes it once for a batch of files.
    [[nodiscard]] Status commit(FolderFlush flush = FolderFlush::AfterEachWrite);
    // Drops the temporary file (nothing at `path` changes). Safe to call at any time.
    void abandon();
    bool isOpen() const { return fd_ >= 0; }

private:
    Status fail(const std::string& what);
    Path path_, temp_;
    int fd_ = -1, lockFd_ = -1;
    std::string error_;
};

}  // namespace base::files
