#include "platform/gfx/named_image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/gfx/codec.h"
#include "platform/gfx/internal/codec_internal.h"

namespace gfx {

namespace {

struct NamedImages {
    std::mutex mutex;
    std::string resources;   // empty: from the environment
    double defaultScale = 2;
    std::map<std::pair<std::string, int>, ImagePtr> cache;
};

NamedImages& state() {
    static NamedImages s;
    return s;
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool hasSuffix(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void setNamedImageDefaultScale(double scale) {
    if (!(scale > 0)) return;
    std::lock_guard lock(state().mutex);
    state().defaultScale = scale;
}

void setNamedImageResourcesPath(const std::string& path) {
    std::lock_guard lock(state().mutex);
    state().resources = path;
    state().cache.clear();
}

void purgeNamedImageCache() {
    std::lock_guard lock(state().mutex);
    state().cache.clear();
}

ImagePtr imageNamed(const std::string& name) {
    double scale;
    {
        std::lock_guard lock(state().mutex);
        scale = state().defaultScale;
    }
    return imageNamed(name, scale);
}

ImagePtr imageNamed(const std::string& name, double scale) {
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') return nullptr;
    int wanted = std::clamp(static_cast<int>(std::lround(std::isfinite(scale) ? scale : 1.0)), 1, 3);
    std::string folder;
    {
        std::lock_guard lock(state().mutex);
        auto it = state().cache.find({name, wanted});
        if (it != state().cache.end()) return it->second;
        folder = state().resources;
    }
    if (folder.empty()) {
        const char* env = std::getenv("VISTALOOM_RESOURCES");
        if (env) folder = env;
    }
    if (folder.empty()) {
        codec::warn("no bundle folder for the picture \"" + name + "\" (VISTALOOM_RESOURCES is not set)");
        return nullptr;
    }

    std::string stem = name;
    std::vector<std::string> extensions = {".png", ".jpg"};
    for (const char* ext : {".png", ".jpg", ".jpeg"}) {
        if (hasSuffix(name, ext)) {
            stem = name.substr(0, name.size() - std::string(ext).size());
            extensions = {ext};
            break;
        }
    }
    // The wanted scale, then smaller ones, then larger ones.
    std::vector<int> scales;
    for (int s = wanted; s >= 1; --s) scales.push_back(s);
    for (int s = wanted + 1; s <= 3; ++s) scales.push_back(s);

    ImagePtr image;
    for (int s : scales) {
        for (const std::string& ext : extensions) {
            std::string path = folder;
            path.append("/images/").append(stem);
            if (s > 1) path.append(1, '@').append(1, static_cast<char>('0' + s)).append(1, 'x');
            path.append(ext);
            if (!isFile(path)) continue;
            DecodeOptions options;
            options.scale = s;
            DecodeResult r = decodeFile(path, options);
            if (r.image) {
                image = r.image;
                break;
            }
            codec::warn(r.error);
        }
        if (image) break;
    }
    if (image) {
        std::lock_guard lock(state().mutex);
        state().cache[{name, wanted}] = image;
    }
    return image;
}

}  // namespace gfx
