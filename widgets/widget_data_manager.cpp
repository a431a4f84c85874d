#include "widgets/widget_data_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/services/widget_helper.h"
#include "platform/ui/screen.h"
#include "toolkit/app_group.h"
#include "toolkit/date_function.h"
#include "toolkit/public_function.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

std::string nextStamp(std::string stamp) {
    for (auto i = stamp.size(); i-- > 0;) {
        if (stamp[i] < '9') {
            ++stamp[i];
            return stamp;
        }
        stamp[i] = '0';
    }
    return "1" + stamp;
}

// Creates "<stamp>.<extension>" exclusively in `folder`, taking the next free stamp when one is
// taken; empty when the folder cannot be written.
fs::path reservePictureFile(const fs::path& folder, const std::string& extension) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string stamp = PublicFunction::nowDateString();
    for (int attempt = 0; attempt < 10000; ++attempt, stamp = nextStamp(stamp)) {
        const fs::path path = folder / (stamp + "." + extension);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            base::log::warning("widgets: cannot create a picture in " + folder.string() + ": " + std::strerror(errno));
            return {};
        }
    }
    return {};
}

}  // namespace

WidgetDataManager& WidgetDataManager::defaultManager() {
    static WidgetDataManager manager;
    return manager;
}

std::string WidgetDataManager::keyForType(WidgetType type) {
    switch (type) {
    case 1:
    case 4: return "Small";
    case 2:
    case 5: return "Medium";
    case 3: return "Large";
    default: return "";
    }
}

long WidgetDataManager::defaultLayoutForType(WidgetType type) {
    switch (type) {
    case 2:
    case 5: return 8;
    case 3: return 13;
    default: return 1;
    }
}

long WidgetDataManager::pictureLimitForType(WidgetType type) {
    const ui::Screen& screen = ui::Screen::main();
    long limit = long(screen.bounds().size.width * screen.scale());
    if (type == 1 || type == 4) limit /= 2;
    return limit;
}

bool storeWidgetPicture(const gfx::ImagePtr& image, WidgetType type, std::size_t count, std::size_t index) {
    const std::string key = WidgetDataManager::keyForType(type);
    if (!image || key.empty()) return false;
    gfx::ImagePtr picture = image;
    const double L = double(WidgetDataManager::pictureLimitForType(type));
    const gfx::Size size = image->size();
    if (L > 0 && size.height > 0 && (size.width > L || size.height > L)) {
        const double r = size.width / size.height;
        picture = PublicFunction::scaleImage(image, r < 1 ? gfx::Size{r * L, L} : gfx::Size{L, L / r});
        if (!picture) return false;
    }
    std::vector<std::uint8_t> bytes = gfx::encodeJPEG(*picture, 0.85);
    std::string extension = "jpg";
    if (bytes.empty()) {
        bytes = gfx::encodePNG(*picture);
        extension = "png";
    }
    if (bytes.empty()) return false;
    const fs::path folder = base::paths::groupContainerDirectory();
    const fs::path file = reservePictureFile(folder, extension);
    if (file.empty()) return false;
    if (!base::files::writeFileAtomically(file, bytes)) {
        std::error_code ec;
        fs::remove(file, ec);
        return false;
    }
    base::UserDefaults* suite = base::UserDefaults::suite(kAppGroupIdentifier);
    if (!suite) return false;
    base::Value::Dictionary entry{
        {"name", key + PublicFunction::todayString() + "-" + std::to_string(count) + "-" + std::to_string(index + 1)},
        {"filename", file.filename().string()},
        {"layout", std::to_string(WidgetDataManager::defaultLayoutForType(type))}};
    const base::Status stored = suite->update([&](base::Value::Dictionary& all) {
        base::Value::Array list;
        if (auto it = all.find(key); it != all.end() && it->second.array()) list = *it->second.array();
        list.insert(list.begin(), base::Value(entry));
        all[key] = base::Value(std::move(list));
    });
    if (!stored) {
        base::log::warning("widgets: cannot store the " + key + " list: " + stored.error());
        return false;
    }
    return true;
}

void WidgetDataManager::saveToWidgetWithImageArray(std::vector<gfx::ImagePtr> images, WidgetType type,
                                                   std::function<void(bool allStored)> completion) {
    base::DispatchQueue::global(base::QueuePriority::Default).async([images = std::move(images), type, completion] {
        bool all = !images.empty();
        for (std::size_t i = 0; i < images.size(); ++i) all = storeWidgetPicture(images[i], type, images.size(), i) && all;
        base::DispatchQueue::main().async([completion, all] {
            services::WidgetHelper::notify();
            if (completion) completion(all);
        });
    });
}

}  // namespace vl
