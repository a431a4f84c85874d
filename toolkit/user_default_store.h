#pragma once
// The settings store: the "StoreKey_" settings in the application's standard user defaults. Every
// write goes to the file at once, and storing nothing removes the key.

#include <string>

#include "platform/base/value.h"

namespace vl {

class UserDefaultStore {
public:
    // Stores `value` under `key`, or removes the key when `value` is null; then synchronises.
    static void setObject(const base::Value& value, const std::string& key);
    // The stored value, or a null value when the key is absent.
    static base::Value objectForKey(const std::string& key);
    // Removes every setting of the application's standard store (its whole persistent domain).
    static void deleteAllValue();
};

}  // namespace vl
