#pragma once
// The user's own folders as the desktop names them in user-dirs.dirs ($XDG_CONFIG_HOME, default
// ~/.config): lines of the form
//
//   XDG_PICTURES_DIR="$HOME/Pictures"
//
// with the value quoted, relative to $HOME or absolute, and backslash escapes. The keys are
// DESKTOP, DOWNLOAD, TEMPLATES, PUBLICSHARE, DOCUMENTS, MUSIC, PICTURES and VIDEOS.

#include <filesystem>
#include <string_view>

namespace base::paths {

// The folder named for `key` ("PICTURES", ...), lexically normalised and without a trailing slash;
// empty when user-dirs.dirs does not name it or names something that is not an absolute path. The
// home folder itself is how a user turns a folder off: callers treat homeDirectory() so. The folder
// need not exist. Read afresh at each call.
std::filesystem::path userDirectory(std::string_view key);

}  // namespace base::paths
