#pragma once
// The shared-photo inbox: file names of pictures in the app group container, left by the share
// plug-in under "zirazerededu-share" in the app group's settings suite. The application takes
// them (reads and removes the key in one step, so that a share arriving meanwhile is not lost) and
// opens them in the Grid editor.
//
// The names come from another program, so each one is accepted only as a single plain file name
// that stays inside the container (a symbolic link pointing out of it is refused too); anything
// else is dropped with a logged warning.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/value.h"

namespace base {
class UserDefaults;
}

namespace vl {

// Posted on the default centre when shared photos arrived; its objectValue is the array of file
// names (at least one).
inline constexpr char kNotificationShareExtension[] = "NOTIFICATION_SHAREEXTENSION";

class SharedPhotoInbox {
public:
    // The app group's settings suite (nullptr only when it cannot be opened).
    static base::UserDefaults* suite();
    // Reads and removes the inbox; gives the acceptable file names, in order (empty when the inbox
    // is missing, empty or holds nothing acceptable). The key is removed in every case.
    static std::vector<std::string> take();
    // The names as the notification carries them.
    static base::Value asArray(const std::vector<std::string>& names);
    // Whether `name` is a plain file name that resolves inside `container`.
    static bool acceptsFileName(std::string_view name, const std::filesystem::path& container);
};

}  // namespace vl
