#pragma once
// Localised texts. A user-visible text is written in English and that English text is its key; the
// translation tables are JSON dictionaries from key to text in a bundle's localization/ folder:
// "<language>.json" for the main table of a language, "<table>.json" for a named table. English
// needs no table, and a key missing from a table gives the key itself.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class Bundle;

// The text for `key` in the main table of the interface language (the key itself when there is none).
std::string localized(std::string_view key);
// The text for `key` in the named table localization/<table>.json, whatever the language (the key
// itself when the table or the key is missing).
std::string localized(std::string_view key, std::string_view table);

class Localization {
public:
    // The process-wide instance. Safe to use from any thread.
    static Localization& shared();

    std::string text(std::string_view key);
    std::string text(std::string_view key, std::string_view table);

    // The preferred languages as BCP-47 tags, most preferred first. They come from the provider
    // (by default base::Locale::preferredLanguages()) unless set explicitly;
    // setting an empty list goes back to the provider.
    std::vector<std::string> preferredLanguages();
    void setPreferredLanguages(std::vector<std::string> languages);
    void setPreferredLanguagesProvider(std::function<std::vector<std::string>()> provider);

    // The main table in use: "zh-Hans" when the first preferred language starts with "zh-" (a bare
    // "zh" does not count), otherwise "en", which has no table of its own unless one is installed.
    std::string tableLanguage();

    // The bundle whose localization/ folder is read; nullptr (the default) means the main bundle.
    void setBundle(std::shared_ptr<const Bundle> bundle);

    // Forgets the loaded tables; the next look-up reads the files again.
    void reload();

    Localization();
    ~Localization();
    Localization(const Localization&) = delete;
    Localization& operator=(const Localization&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace base
