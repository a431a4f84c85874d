#include "platform/base/locale.h"

#include "platform/base/text.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace base {

namespace {

std::mutex gMutex;
std::optional<std::vector<std::string>> gLanguages;  // set by setPreferredLanguages

std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The languages the environment asks for, in the order gettext honours them: LANGUAGE is a list
// that applies unless the message locale is "C"; otherwise LC_ALL, LC_MESSAGES, LANG.
std::vector<std::string> environmentLanguages() {
    std::string messages = envValue("LC_ALL");
    if (messages.empty()) messages = envValue("LC_MESSAGES");
    if (messages.empty()) messages = envValue("LANG");
    std::string primary = Locale::languageTagFromPosix(messages);
    std::vector<std::string> result;
    if (!primary.empty()) {
        for (const auto& name : text::split(envValue("LANGUAGE"), ":")) {
            std::string tag = Locale::languageTagFromPosix(name);
            if (!tag.empty()) result.push_back(tag);
        }
        if (result.empty()) result.push_back(primary);
    }
    if (result.empty()) result.push_back("en-US");
    return result;
}

}  // namespace

std::string Locale::languageTagFromPosix(std::string_view posixName) {
    std::string_view name = posixName;
    if (auto at = name.find('@'); at != std::string_view::npos) name = name.substr(0, at);
    if (auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    if (name.empty() || name == "C" || name == "POSIX") return {};
    std::string tag(name);
    for (char& c : tag) {
        if (c == '_') c = '-';
    }
    return tag;
}

std::vector<std::string> Locale::preferredLanguages() {
    {
        std::lock_guard lock(gMutex);
        if (gLanguages) return *gLanguages;
    }
    return environmentLanguages();
}

void Locale::setPreferredLanguages(std::vector<std::string> languages) {
    std::vector<std::string> tags;
    for (const auto& l : languages) {
        std::string tag = text::replace(l, "_", "-");
        if (!tag.empty()) tags.push_back(std::move(tag));
    }
    std::lock_guard lock(gMutex);
    if (tags.empty()) gLanguages.reset();
    else gLanguages = std::move(tags);
}

bool Locale::firstPreferredLanguageStartsWith(std::string_view prefix) {
    return preferredLanguages().front().starts_with(prefix);
}

}  // namespace base
