#include "platform/filters/look_pictures.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/base/bundle.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"

namespace filters {

namespace {

struct Cache {
    std::mutex m;
    std::filesystem::path folder;
    std::map<std::string, gfx::ImagePtr> pictures;
};

Cache& cache() {
    static Cache* c = new Cache;
    return *c;
}

std::atomic<int> gDecodes{0};

bool plainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           name != "." && name != "..";
}

gfx::ImagePtr decodeFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    ++gDecodes;
    auto image = gfx::imageWithContentsOfFile(path.string());
    if (!image) base::log::warning("look picture " + path.string() + " does not decode");
    return image;
}

}  // namespace

gfx::ImagePtr lookPicture(const std::string& name) {
    if (!plainName(name)) return nullptr;
    Cache& c = cache();
    std::filesystem::path folder;
    {
        std::lock_guard lock(c.m);
        auto it = c.pictures.find(name);
        if (it != c.pictures.end()) return it->second;
        folder = c.folder;
    }
    gfx::ImagePtr image;
    const std::string file = name + ".png";
    if (!folder.empty()) image = decodeFile(folder / file);
#ifdef VL_GENERATED_RESOURCES_DIR
    if (!image) image = decodeFile(std::filesystem::path(VL_GENERATED_RESOURCES_DIR) / "filters" / file);
#endif
    if (!image) {
        if (auto path = base::Bundle::main().pathForResource(name, "png")) image = decodeFile(*path);
    }
    if (!image) {
        base::log::warning("no look picture named " + name);
        return nullptr;
    }
    std::lock_guard lock(c.m);
    // Another thread may have decoded it meanwhile: keep the first, so every caller shares one.
    auto [it, inserted] = c.pictures.emplace(name, image);
    return it->second;
}

void setLookPicturesFolder(const std::filesystem::path& folder) {
    Cache& c = cache();
    std::lock_guard lock(c.m);
    c.folder = folder;
    c.pictures.clear();
}

void purgeLookPictures() {
    Cache& c = cache();
    std::lock_guard lock(c.m);
    c.pictures.clear();
}

int lookPictureDecodeCount() { return gDecodes.load(); }

}  // namespace filters
