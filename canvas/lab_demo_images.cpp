#include "canvas/lab_demo_images.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/base/bundle.h"
#include "platform/base/log.h"
#include "platform/gfx/codec.h"

namespace vl {

namespace {

std::optional<std::filesystem::path> demoPath(const std::string& name) {
    if (auto path = base::Bundle::main().pathForResource(name, "jpg")) return path;
#ifdef VL_GENERATED_RESOURCES_DIR
    static const auto generated = base::Bundle::atPath(VL_GENERATED_RESOURCES_DIR);
    if (generated) return generated->pathForResource(name, "jpg");
#endif
    return std::nullopt;
}

}  // namespace

gfx::ImagePtr labDemoImage(long number) {
    static std::mutex mutex;
    static std::map<long, gfx::ImagePtr> cache;
    std::lock_guard lock(mutex);
    if (auto it = cache.find(number); it != cache.end()) return it->second;
    const std::string name = "demo-" + std::to_string(number);
    gfx::ImagePtr image;
    if (auto path = demoPath(name))
        image = gfx::imageWithContentsOfFile(path->string());
    else
        base::log::warning("no demo photo " + name + ".jpg in the bundle");
    cache[number] = image;
    return image;
}

}  // namespace vl
