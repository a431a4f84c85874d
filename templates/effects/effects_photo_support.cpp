#include "templates/effects/effects_photo_support.h"

#include <string>

#include "platform/gfx/metadata.h"
#include "toolkit/image_manager.h"

namespace vl::effects {

std::optional<base::Value> ownMetadata(const LabNode& node) {
    if (!node.asset()) return std::nullopt;
    std::optional<base::Value> info;
    ImageManager::sharedInstance().getOriginalFromAsset(
        *node.asset(), /*synchronous=*/true, [&info](const base::Value::Data& data, const std::string&, const base::Value&) {
            if (data.empty()) return;
            base::Value properties = gfx::readProperties(data);
            if (const auto* d = properties.dictionary(); d && !d->empty()) info = std::move(properties);
        });
    return info;
}

}  // namespace vl::effects
