#include "toolkit/watermark_registry.h"

namespace vl {

WatermarkStyleRegistry& WatermarkStyleRegistry::shared() {
    static WatermarkStyleRegistry* registry = new WatermarkStyleRegistry();
    return *registry;
}

void WatermarkStyleRegistry::registerStyle(long type, WatermarkStyleFactory factory) {
    std::lock_guard lock(mutex_);
    if (factory) factories_[type] = std::move(factory);
    else factories_.erase(type);
}

bool WatermarkStyleRegistry::hasStyle(long type) const {
    std::lock_guard lock(mutex_);
    return factories_.count(type) != 0;
}

std::shared_ptr<WatermarkStyleView> WatermarkStyleRegistry::makeStyleView(long type, const gfx::Rect& frame) const {
    WatermarkStyleFactory factory;
    {
        std::lock_guard lock(mutex_);
        auto it = factories_.find(type);
        if (it == factories_.end()) return nullptr;
        factory = it->second;   // called outside the lock: a factory may consult the registry
    }
    return factory(frame);
}

}  // namespace vl
