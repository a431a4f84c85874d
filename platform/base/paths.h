#pragma once
// Where the application keeps its files, following the XDG base directories:
//
//   configDirectory()          $XDG_CONFIG_HOME/vistaloom      (default ~/.config/vistaloom)
//   dataDirectory()            $XDG_DATA_HOME/vistaloom        (default ~/.local/share/vistaloom)
//   groupContainerDirectory()  <data>/group                    the app group shared with the plug-ins
//   cachesDirectory()          $XDG_CACHE_HOME/vistaloom       (default ~/.cache/vistaloom)
//   temporaryDirectory()       $XDG_RUNTIME_DIR/vistaloom/<process>, or <caches>/tmp/<process>
//
// An XDG variable that is unset, empty or not an absolute path falls back to its default, as the
// XDG rules say. The location functions only compute paths (except temporaryDirectory(), which makes
// its folder); whoever writes creates the folder first, with files::createDirectories.
//
// Also here: the check that a name from outside is one plain path component, and joining such a
// name to its folder.

#include <filesystem>
#include <string_view>

#include "platform/base/result.h"

namespace base::paths {

using Path = std::filesystem::path;

Path homeDirectory();
Path configDirectory();
Path dataDirectory();
Path groupContainerDirectory();
Path cachesDirectory();

// Empties our caches folder (never anything outside it); failures are ignored.
void clearCachesDirectory();

// This process's private temporary folder, made on first use with mode 0700 under a name no other
// process uses (process id plus a random part). Never the system temporary directory itself.
// A child made by fork() gets a folder of its own on its first call. The folder is removed when the
// process exits normally, and the folders that ended processes left behind (killed, crashed) are
// removed when the next process makes its own.
//
// The folder that holds them (<runtime>/vistaloom, also the instance socket's folder) must be a
// folder of this user, not a symbolic link, and closed to others (0700); a runtime folder that fails
// this (or is another user's) is refused and the cache fallback is used. Failures are logged; the
// path is given all the same, in a place where nothing can be made, so writes into it fail with
// their own errors.
Path temporaryDirectory();
// Removes everything inside our temporary folder, keeping the folder; failures are ignored.
void clearTemporaryDirectory();
// Removes our temporary folder and everything in it now, as a normal exit does; for a process that
// leaves without its exit handlers (_exit). A later temporaryDirectory() makes a new folder.
void removeTemporaryDirectory();

// Puts every location under `root` (root/config/vistaloom, root/data/vistaloom, root/cache/vistaloom,
// root/runtime/vistaloom/<process>) in place of the XDG ones, for tests. An empty path restores the
// XDG locations. The temporary folder is chosen again on its next use.
void setOverrideRoot(const Path& root);

// True when `name` is exactly one plain path component: not empty, not "." or "..", no '/', no NUL.
// Anything else (a backslash, spaces, any UTF-8 text) is an ordinary file name character on Linux.
bool isPlainPathComponent(std::string_view name);

// `dir / name` when `name` is a plain path component; otherwise an error naming it.
Result<Path> childPath(const Path& dir, std::string_view name);

}  // namespace base::paths
