#pragma once
// Persistent settings: the standard store of the application and named suites (the app group suite
// that the plug-ins share), each one dictionary of Values kept in a JSON file.
//
//   standard()    <config>/settings.json
//   suite(name)   <group container>/<name>.json
//
// Every change is a read-modify-write of the file under an advisory lock (flock on "<file>.lock"),
// written atomically (temporary file, fsync, rename), so processes that change different keys of the
// same file at the same time lose none of them. Reads are cheap: the file's identity (inode, size,
// modification time) is checked on each read and the file is read again only when it changed, so a
// value another process wrote is seen on the next read.
//
// A settings file that is truncated, not JSON, or not a dictionary is set aside (renamed to
// "<file>.broken-YYYYMMDD-HHMMSS"), a warning is logged, and the store starts empty. A file that
// cannot be read at all (permissions) is left alone and the store refuses to write over it.
//
// All operations are thread-safe. Instances live for the whole process.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"
#include "platform/base/value.h"

namespace base {

class UserDefaults {
public:
    // The application's own store, <config>/settings.json (followed to the current location, so a
    // test that moves the locations gets a store of its own).
    static UserDefaults& standard();
    // A named suite in the app group container. The name must be a plain path component (see
    // paths::isPlainPathComponent); any other name is refused with a logged warning and nullptr.
    static UserDefaults* suite(std::string_view name);
    // The store kept in `file` (its folder is created on the first write).
    static UserDefaults& atPath(const std::filesystem::path& file);

    // Stores `value` under `key`; a null value removes the key. The file is written at once.
    // Failures are logged and returned.
    Status set(const std::string& key, Value value);
    Status setBool(const std::string& key, bool value) { return set(key, Value(value)); }
    Status remove(const std::string& key) { return set(key, Value()); }
    // Runs `edit` on the current dictionary under the file lock and writes the result, so that a
    // read-modify-write of one key (prepending to a stored list, taking and removing a value) cannot
    // lose another process's change made in between.
    Status update(const std::function<void(Value::Dictionary&)>& edit);

    // The stored value, or a null Value when the key is absent.
    Value object(const std::string& key) const;
    // Typed readers in the manner of the platform's: numbers convert; strings are read as text
    // ("YES"/"true"/"1" are true; leading blanks then a number); anything else gives false or 0.
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    // A string, or a number's text; nullopt for anything else.
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Value::Array> arrayForKey(const std::string& key) const;
    std::optional<Value::Dictionary> dictionaryForKey(const std::string& key) const;
    std::optional<Value::Data> dataForKey(const std::string& key) const;

    // Every key and value.
    Value::Dictionary dictionaryRepresentation() const;
    // Writes are never deferred, so this only re-reads the file when another process changed it.
    // False when the file cannot be read.
    bool synchronize();
    // Removes every key by removing the file.
    Status removePersistentDomain();

    const std::filesystem::path& filePath() const { return file_; }

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;
    ~UserDefaults();

private:
    explicit UserDefaults(std::filesystem::path file);
    struct Identity {
        bool exists = false;
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t mtimeSec = 0, mtimeNsec = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    class FileLock;

    void refresh(bool lockHeld) const;
    void load(const Identity& seen, bool lockHeld) const;
    void setAside(const Identity& seen, const std::string& reason) const;
    void forget() const;
    Status write(const std::function<void(Value::Dictionary&)>& edit);

    const std::filesystem::path file_;
    const std::filesystem::path lockFile_;
    mutable std::mutex mutex_;
    mutable Value::Dictionary values_;
    mutable Identity seen_;
    // The file as last read stays open, so that its inode number cannot be given to a newer file
    // while we compare identities.
    mutable int heldFd_ = -1;
    // The file exists but could not be read or set aside: reads give nothing, writes are refused.
    mutable bool unreadable_ = false;
};

}  // namespace base
