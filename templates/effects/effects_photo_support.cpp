/*
 * Two helpers without shared state: one reads a library photo's image properties from its original
 * data, the other judges from a canvas's background picture and colours whether it starts out
 * opaque.
 */
#include "templates/effects/effects_photo_support.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/dispatch.h"
#include "platform/gfx/context.h"
#include "platform/gfx/jpeg_stream.h"
#include "platform/gfx/metadata.h"
#include "canvas/lab_slot_screenshot.h"
#include "platform/ui/layer.h"
#include "toolkit/image_manager.h"

namespace vl::effects {

std::optional<base::Value> ownMetadata(const LabNode& node) {
    if (!node.asset()) return std::nullopt;
    std::optional<base::Value> info;
    // The callback fills a local variable by reference, so the request has to be synchronous: info
    // is returned right after it.
    ImageManager::sharedInstance().getOriginalFromAsset(
        *node.asset(), /*synchronous=*/true, [&info](const base::Value::Data& data, const std::string&, const base::Value&) {
            if (data.empty()) return;
            base::Value properties = gfx::readProperties(data);
            if (const auto* d = properties.dictionary(); d && !d->empty()) info = std::move(properties);
        });
    return info;
}

bool opaqueCanvas(const gfx::ImagePtr& background, const std::vector<gfx::Color>& colours) {
    if (background) return !background->hasAlpha();
    // Only the first colour counts, and an empty list is not opaque.
    return !colours.empty() && !colours.front().isPattern() && colours.front().alpha() >= 1;
}

}  // namespace vl::effects
