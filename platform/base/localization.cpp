#include "platform/base/localization.h"
#include "platform/base/locale.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>

#include "platform/base/bundle.h"
#include "platform/base/log.h"
#include "platform/base/value.h"

namespace base {

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

void warn(const std::string& message) { log::warning(message); }

bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Reads localization/<name>.json of `bundle`: an empty table when it is missing, and an empty table
// with a warning when it is malformed. Entries whose text is not a string are left out.
std::shared_ptr<const Table> loadTable(const Bundle& bundle, const std::string& name) {
    auto table = std::make_shared<Table>();
    const auto path = bundle.bundlePath() / "localization" / (name + ".json");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return table;
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        warn("cannot read localisation table " + path.string());
        return table;
    }
    std::string error;
    auto value = Value::fromJSON(text, &error);
    if (!value || !value->isDictionary()) {
        warn("localisation table " + path.string() + " is not a JSON dictionary" +
             (error.empty() ? std::string() : ": " + error));
        return table;
    }
    std::size_t skipped = 0;
    for (const auto& [key, entry] : *value->dictionary()) {
        if (const std::string* s = entry.string()) table->emplace(key, *s);
        else ++skipped;
    }
    if (skipped) warn("localisation table " + path.string() + ": " + std::to_string(skipped) + " entries are not texts");
    return table;
}

}  // namespace

struct Localization::State {
    std::mutex mutex;
    std::vector<std::string> explicitLanguages;
    std::function<std::vector<std::string>()> provider = [] { return Locale::preferredLanguages(); };
    std::shared_ptr<const Bundle> bundle;
    std::map<std::string, std::shared_ptr<const Table>, std::less<>> tables;
};

Localization::Localization() : state_(std::make_unique<State>()) {}
Localization::~Localization() = default;

Localization& Localization::shared() {
    static Localization instance;
    return instance;
}

std::vector<std::string> Localization::preferredLanguages() {
    std::function<std::vector<std::string>()> provider;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->explicitLanguages.empty()) return state_->explicitLanguages;
        provider = state_->provider;
    }
    // The provider runs unlocked: it may well ask other parts of the layer, which may look up texts.
    return provider ? provider() : std::vector<std::string>{};
}

void Localization::setPreferredLanguages(std::vector<std::string> languages) {
    std::lock_guard lock(state_->mutex);
    state_->explicitLanguages = std::move(languages);
}

void Localization::setPreferredLanguagesProvider(std::function<std::vector<std::string>()> provider) {
    std::lock_guard lock(state_->mutex);
    state_->provider = std::move(provider);
}

std::string Localization::tableLanguage() {
    auto languages = preferredLanguages();
    if (!languages.empty() && languages.front().starts_with("zh-")) return "zh-Hans";
    return "en";
}

void Localization::setBundle(std::shared_ptr<const Bundle> bundle) {
    std::lock_guard lock(state_->mutex);
    state_->bundle = std::move(bundle);
    state_->tables.clear();
}

void Localization::reload() {
    std::lock_guard lock(state_->mutex);
    state_->tables.clear();
}

std::string Localization::text(std::string_view key) { return text(key, tableLanguage()); }

std::string Localization::text(std::string_view key, std::string_view tableName) {
    if (!isPlainName(tableName)) {
        warn("refused localisation table name \"" + std::string(tableName.substr(0, tableName.find('\0'))) + "\"");
        return std::string(key);
    }
    std::shared_ptr<const Table> table;
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->tables.find(tableName);
        if (it == state_->tables.end()) {
            const Bundle& bundle = state_->bundle ? *state_->bundle : Bundle::main();
            it = state_->tables.emplace(std::string(tableName), loadTable(bundle, std::string(tableName))).first;
        }
        table = it->second;
    }
    auto entry = table->find(key);
    return entry == table->end() ? std::string(key) : entry->second;
}

std::string localized(std::string_view key) { return Localization::shared().text(key); }

std::string localized(std::string_view key, std::string_view table) {
    return Localization::shared().text(key, table);
}

}  // namespace base
