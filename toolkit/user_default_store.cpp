#include "toolkit/user_default_store.h"

#include "platform/base/settings.h"

namespace vl {

void UserDefaultStore::setObject(const base::Value& value, const std::string& key) {
    base::UserDefaults& defaults = base::UserDefaults::standard();
    // A failed write is logged by the store; the setting then keeps its old value.
    (void)defaults.set(key, value);
    defaults.synchronize();
}

base::Value UserDefaultStore::objectForKey(const std::string& key) {
    return base::UserDefaults::standard().object(key);
}

void UserDefaultStore::deleteAllValue() {
    (void)base::UserDefaults::standard().removePersistentDomain();
}

}  // namespace vl
