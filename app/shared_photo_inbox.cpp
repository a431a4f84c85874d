#include "app/shared_photo_inbox.h"

#include <system_error>

#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "toolkit/app_group.h"

namespace vl {

namespace fs = std::filesystem;

base::UserDefaults* SharedPhotoInbox::suite() { return base::UserDefaults::suite(kAppGroupIdentifier); }

bool SharedPhotoInbox::acceptsFileName(std::string_view name, const fs::path& container) {
    if (!base::paths::isPlainPathComponent(name)) return false;
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(container, ec);
    if (ec) return false;
    const fs::path resolved = fs::weakly_canonical(container / fs::path(std::string(name)), ec);
    if (ec) return false;
    // Inside means directly or further below the container once links are followed.
    const fs::path relative = resolved.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

std::vector<std::string> SharedPhotoInbox::take() {
    std::vector<std::string> names;
    base::UserDefaults* defaults = suite();
    if (!defaults) return names;
    // Nothing to take: leave the shared file alone.
    if (defaults->object(kSharedPhotoInboxKey).isNull()) return names;
    base::Value taken;
    bool present = false;
    const base::Status s = defaults->update([&](base::Value::Dictionary& values) {
        auto it = values.find(kSharedPhotoInboxKey);
        if (it == values.end()) return;
        present = true;
        taken = std::move(it->second);
        values.erase(it);
    });
    if (!s) base::log::warning("shared-photo inbox could not be removed: " + s.error());
    if (!present) return names;
    const base::Value::Array* list = taken.array();
    if (!list) {
        base::log::warning("shared-photo inbox is not a list of file names; ignored");
        return names;
    }
    const fs::path container = base::paths::groupContainerDirectory();
    for (const base::Value& entry : *list) {
        const std::string* name = entry.string();
        if (!name) {
            base::log::warning("shared-photo inbox entry that is not a file name ignored");
            continue;
        }
        if (!acceptsFileName(*name, container)) {
            base::log::warning("shared-photo inbox entry \"" + *name + "\" refused: not a file inside the app group container");
            continue;
        }
        names.push_back(*name);
    }
    return names;
}

base::Value SharedPhotoInbox::asArray(const std::vector<std::string>& names) {
    base::Value::Array array;
    for (const std::string& n : names) array.emplace_back(n);
    return base::Value(std::move(array));
}

}  // namespace vl
