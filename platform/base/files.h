#pragma once
// File manager helpers: existence, removal, folders, whole-file reads and atomic writes.
//
// Atomic writes go to a temporary name in the destination's own folder, are flushed to disk, then
// renamed over the destination, and the folder is flushed too: a reader sees the old file or the new
// one, never a part, and a crash at any point leaves the old file whole. The temporary name is short
// (".vl-<pid>-<n>.tmp", hidden and of no picture type) whatever the destination's, and what a killed
// write leaves there is removed by the next write into that folder.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/base/value.h"

namespace base::files {

using Path = std::filesystem::path;

// True when something exists at `path` (symbolic links followed; a dangling link is nothing).
bool exists(const Path& path);
bool isDirectory(const Path& path);

// Removes the file or folder (with its contents) at `path`, ignoring errors. True when nothing is
// left at the path afterwards (it was removed or was never there).
bool remove(const Path& path);

// Creates `dir` and every missing folder above it. New folders get `mode` (less the umask); 0700
// keeps them private to the user. Succeeds when the folder already exists.
Status createDirectories(const Path& dir, unsigned mode = 0777);

// Ok when `dir` is a folder itself (not a symbolic link to one), owned by this user and closed to
// everyone else (no group or other permission bits). The error says which of these fails.
Status checkPrivateFolder(const Path& dir);

// Whether a process with this id exists now (whoever owns it).
bool processExists(long pid);

// Replaces (or creates) the file at `path` with `bytes`, atomically. The folder must exist. The new
// file gets `mode` (less the umask). On failure the old file is unchanged, no temporary file is left,
// and the error says what failed.
[[nodiscard]] Status writeFileAtomically(const Path& path, std::string_view bytes, unsigned mode = 0666);
[[nodiscard]] Status writeFileAtomically(const Path& path, const Value::Data& bytes, unsigned mode = 0666);
// Who flushes the folder after the rename: the write itself, or the caller, who writes a batch of
// files into one folder and then flushes it once (flushFolder). Each file is flushed either way,
// except with Never: a scratch file that this process reads back and removes at once, which has
// nothing to keep through a crash, is flushed neither itself nor with its folder.
enum class FolderFlush { AfterEachWrite, ByCaller, Never };
[[nodiscard]] Status writeFileAtomically(const Path& path, std::string_view bytes, unsigned mode, FolderFlush flush);
// Flushes a folder's entries (new names, renames) to disk; folders that cannot be flushed (a file
// system without it) count as flushed. The error says why it failed.
Status flushFolder(const Path& dir);

// Removes temporary files that interrupted atomic writes of `path` left behind. Only safe while no
// atomic write of `path` can be running (the caller holds the lock that guards the file).
void removeLeftoverAtomicWrites(const Path& path);

// Removes the temporary files of atomic writes into `dir` that can no longer finish (their
// process ended: killed, crashed, or the machine stopped), under this and earlier naming. Writes in
// progress, of this or any other process, are left alone. Every atomic write does this first.
void removeStaleTemporaryFiles(const Path& dir);

// Reads a whole regular file. Errors: it cannot be opened, it is not a regular file (a folder, a
// pipe or a device is never read), it is larger than `maxBytes`, or reading fails.
constexpr std::size_t kDefaultReadLimit = std::size_t(512) << 20;  // 512 MiB
Result<Value::Data> readFile(const Path& path, std::size_t maxBytes = kDefaultReadLimit);
Result<std::string> readTextFile(const Path& path, std::size_t maxBytes = kDefaultReadLimit);

// `stem` followed by a four-digit sequence number from a process-wide counter (thread-safe). Two
// calls with the same stem give different names for 10,000 calls in a row, and different stems of
// the same length can never give the same name, so a time stamp taken twice within one clock tick
// still names two files. A stem of digits stays digits.
std::string makeUnique(std::string stem);

}  // namespace base::files

namespace base::testing {

// Called by every atomic write after the temporary file is complete and flushed, just before the
// rename, with the destination path. Returning false makes the write fail at that point (the
// temporary file is removed and the old file stays); a test may also end the process there, e.g. a
// forked child calling _exit(), to show what a crash at that moment leaves. An empty function removes
// the hook.
void setAtomicWriteFailpoint(std::function<bool(const std::filesystem::path& destination)> hook);

}  // namespace base::testing
