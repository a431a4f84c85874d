#include "platform/base/notification_center.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace base {

namespace {

struct Observer {
    std::uint64_t id;
    std::string name;
    const void* object;
    std::function<void(const Notification&)> fn;
    std::atomic<bool> active{true};

    Observer(std::uint64_t i, std::string n, const void* o, std::function<void(const Notification&)> f)
        : id(i), name(std::move(n)), object(o), fn(std::move(f)) {}
};

}  // namespace

struct ObserverToken::Registry {
    std::mutex m;
    std::vector<std::shared_ptr<Observer>> observers;  // registration order
    std::uint64_t nextId = 1;

    void remove(std::uint64_t id) {
        std::shared_ptr<Observer> removed;  // released outside the lock
        std::lock_guard lock(m);
        for (auto it = observers.begin(); it != observers.end(); ++it) {
            if ((*it)->id == id) {
                (*it)->active.store(false);
                removed = std::move(*it);
                observers.erase(it);
                break;
            }
        }
    }
};

ObserverToken::~ObserverToken() { reset(); }

ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        reset();
        registry_ = std::move(other.registry_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void ObserverToken::reset() {
    if (id_ == 0) return;
    if (auto registry = registry_.lock()) registry->remove(id_);
    registry_.reset();
    id_ = 0;
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter();  // never destroyed: posts may come while the process exits
    return *center;
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<ObserverToken::Registry>()) {}
NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserver(std::string name, const void* object,
                                              std::function<void(const Notification&)> observer) {
    if (!observer) return {};
    std::lock_guard lock(registry_->m);
    const auto id = registry_->nextId++;
    registry_->observers.push_back(std::make_shared<Observer>(id, std::move(name), object, std::move(observer)));
    return ObserverToken(registry_, id);
}

void NotificationCenter::post(const std::string& name, const void* object, Value userInfo) {
    Notification n;
    n.name = name;
    n.object = object;
    n.userInfo = std::move(userInfo);
    post(n);
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(registry_->m);
        for (const auto& o : registry_->observers) {
            if (!o->name.empty() && o->name != notification.name) continue;
            if (o->object && o->object != notification.object) continue;
            matching.push_back(o);
        }
    }
    for (const auto& o : matching)
        if (o->active.load()) o->fn(notification);
}

}  // namespace base
