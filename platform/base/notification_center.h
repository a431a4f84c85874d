#pragma once
// Notifications: named broadcasts delivered synchronously on the posting thread, to observers in
// the order they registered, optionally filtered by the posting object.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/value.h"

namespace base {

struct Notification {
    std::string name;
    // The poster's identity; observers registered for one object receive only its notifications.
    const void* object = nullptr;
    // An object carried as a property-list value (the array of file names of a share hand-over).
    Value objectValue;
    // Any other object the poster hands over (std::any_cast it back).
    std::any payload;
    Value userInfo;
};

class NotificationCenter;

// Keeps an observer registered; destroying or resetting it unregisters the observer.
class ObserverToken {
public:
    ObserverToken() = default;
    ~ObserverToken();
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    void reset();
    explicit operator bool() const { return id_ != 0; }

private:
    friend class NotificationCenter;
    struct Registry;
    ObserverToken(std::weak_ptr<Registry> registry, std::uint64_t id) : registry_(std::move(registry)), id_(id) {}
    std::weak_ptr<Registry> registry_;
    std::uint64_t id_ = 0;
};

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Registers `observer` for notifications named `name` (empty: every name) posted by `object`
    // (nullptr: by any object). Thread-safe. An observer unregistered while a notification is being
    // delivered is not called for it afterwards; one registered during a delivery first hears the
    // next one.
    [[nodiscard]] ObserverToken addObserver(std::string name, const void* object,
                                            std::function<void(const Notification&)> observer);

    // Delivers to every matching observer on the calling thread before returning.
    void post(const std::string& name, const void* object = nullptr, Value userInfo = {});
    void post(const Notification& notification);

private:
    std::shared_ptr<ObserverToken::Registry> registry_;
};

}  // namespace base
