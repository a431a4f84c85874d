#include "platform/gfx/named_image.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/bundle.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"

namespace gfx {

namespace {

struct NamedImages {
    std::mutex mutex;
    std::shared_ptr<const base::Bundle> bundle;   // null: the main bundle
    double defaultScale = 2;
    std::map<std::pair<std::string, int>, ImagePtr> cache;
    std::shared_ptr<const NamedImageFallback> fallback;
};

NamedImages& state() {
    static NamedImages s;
    return s;
}

}  // namespace

void setNamedImageDefaultScale(double scale) {
    if (!(scale > 0)) return;
    std::lock_guard lock(state().mutex);
    state().defaultScale = scale;
}

void setNamedImageResourcesPath(const std::string& path) {
    std::shared_ptr<const base::Bundle> bundle;
    if (!path.empty()) {
        bundle = base::Bundle::atPath(path);
        if (!bundle) {
            base::log::warning("picture bundle " + path + " is not a folder; pictures stay with the current bundle");
            return;
        }
    }
    std::lock_guard lock(state().mutex);
    state().bundle = std::move(bundle);
    state().cache.clear();
}

void setNamedImageFallback(NamedImageFallback fallback) {
    std::lock_guard lock(state().mutex);
    state().fallback = fallback ? std::make_shared<const NamedImageFallback>(std::move(fallback)) : nullptr;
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
    // The variants are whole scales; the bundle rounds a fractional one up, so the cache does too.
    const int wanted = std::clamp(static_cast<int>(std::ceil(std::isfinite(scale) && scale > 0 ? scale : 1.0)), 1, 3);
    std::shared_ptr<const base::Bundle> bundle;
    std::shared_ptr<const NamedImageFallback> fallback;
    {
        std::lock_guard lock(state().mutex);
        auto it = state().cache.find({name, wanted});
        if (it != state().cache.end()) return it->second;
        bundle = state().bundle;
        fallback = state().fallback;
    }
    const base::Bundle& from = bundle ? *bundle : base::Bundle::main();
    const auto best = from.bestImagePath(name, wanted);   // refuses (and logs) names that are no plain file name
    if (!best) {
        ImagePtr drawn = fallback ? (*fallback)(name, wanted) : nullptr;
        if (drawn) {
            std::lock_guard lock(state().mutex);
            state().cache[{name, wanted}] = drawn;
        }
        return drawn;
    }
    DecodeOptions options;
    options.scale = best->scale;
    DecodeResult r = decodeFile(best->path.string(), options);
    if (!r) {
        base::log::warning(r.error());
        return nullptr;
    }
    std::lock_guard lock(state().mutex);
    state().cache[{name, wanted}] = r->image;
    return r->image;
}

}  // namespace gfx
