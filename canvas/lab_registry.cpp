/*
 * Keeps three maps of factories behind one mutex and makes views from them on request. An empty
 * factory erases its entry, so each stored one can be called and the has-queries only need to look
 * for the key. The make methods copy the factory under the lock and call it after releasing it, so
 * it may use the registry itself, and replacing its entry meanwhile does not destroy the copy that
 * is running.
 */
#include "canvas/lab_registry.h"

#include "platform/base/dispatch.h"

namespace vl {

LabRegistry& LabRegistry::shared() {
    static LabRegistry* registry = new LabRegistry();   // lives for the process
    return *registry;
}

void LabRegistry::registerLab(LabType labType, LabFactory factory) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (factory) {
        factories_[labType] = std::move(factory);
    } else {
        factories_.erase(labType);
    }
}

void LabRegistry::registerLabs(LabType first, LabType last, const LabFactory& factory) {
    // registerLab takes the lock for each type; holding it around the loop would deadlock, since
    // std::mutex is not recursive. Another thread can therefore see part of the range registered.
    for (LabType t = first; t <= last; ++t) registerLab(t, factory);
}

bool LabRegistry::hasLab(LabType labType) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return factories_.count(labType) != 0;
}

std::vector<LabType> LabRegistry::labTypes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LabType> types;
    types.reserve(factories_.size());
    for (const auto& entry : factories_) types.push_back(entry.first);
    return types;
}

std::shared_ptr<LabBaseView> LabRegistry::makeLab(LabType labType, bool thumb) const {
    LabFactory factory;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = factories_.find(labType);
        if (it == factories_.end()) return nullptr;
        factory = it->second;
    }
    // Called outside the lock: a template's set-up may consult the registry.
    return factory(labType, thumb);
}

void LabRegistry::registerNamedLab(const std::string& name, NamedLabFactory factory) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (factory)
        named_[name] = std::move(factory);
    else
        named_.erase(name);
}

std::shared_ptr<LabBaseView> LabRegistry::makeNamedLab(const std::string& name, bool thumb) const {
    NamedLabFactory factory;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = named_.find(name);
        if (it == named_.end()) return nullptr;
        factory = it->second;
    }
    return factory(thumb);
}

void LabRegistry::registerTile(LabType labType, LabTileFactory factory) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (factory) {
        tiles_[labType] = std::move(factory);
    } else {
        tiles_.erase(labType);
    }
}

bool LabRegistry::hasTile(LabType labType) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tiles_.count(labType) != 0;
}

std::shared_ptr<ui::View> LabRegistry::makeThumbView(LabType labType) const {
    // hasLab and makeThumb lock for themselves, so the mutex must not be held here. A registered
    // template decides the result: if its factory returns nullptr, the tile is not tried.
    if (hasLab(labType)) return makeThumb(labType);
    LabTileFactory factory;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = tiles_.find(labType);
        if (it == tiles_.end()) return nullptr;
        factory = it->second;
    }
    return factory(labType);
}

}  // namespace vl
