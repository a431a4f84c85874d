/*
 * Finds, decodes and caches bundled demo photos by name; a number is turned into a name first, so
 * 3 asks for "demo-3". One mutex covers lookup, decoding and insertion, so threads asking together
 * for one picture decode it once.
 */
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

gfx::ImagePtr labDemoImage(long number) { return labDemoImageNamed("demo-" + std::to_string(number)); }

gfx::ImagePtr labDemoImageNamed(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, gfx::ImagePtr> cache;
    std::lock_guard lock(mutex);
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    gfx::ImagePtr image;
    if (auto path = demoPath(name))
        image = gfx::imageWithContentsOfFile(path->string());
    else
        base::log::warning("no demo photo " + name + ".jpg in the bundle");
    // A null result is stored too, so a missing photo is neither searched for nor warned about
    // again.
    cache[name] = image;
    return image;
}

}  // namespace vl
