#pragma once
// The user's preferred languages as BCP-47 tags ("zh-CN", "en-US"), which decide the interface
// language: the device profile and tests set them; otherwise they come from the environment.

#include <string>
#include <string_view>
#include <vector>

namespace base {

class Locale {
public:
    // The preferred languages, most preferred first; never empty. Without a setting they come from
    // LANGUAGE (a colon-separated list) and LC_ALL / LC_MESSAGES / LANG, mapped to BCP-47 with "-"
    // ("zh_CN.UTF-8" -> "zh-CN"); the "C" and "POSIX" locales and an empty environment give
    // {"en-US"}.
    static std::vector<std::string> preferredLanguages();
    // Replaces the list (tags may be written with "_" or "-"; they are stored with "-"). An empty
    // list goes back to the environment's.
    static void setPreferredLanguages(std::vector<std::string> languages);

    // Whether the first preferred language begins with `prefix`.
    static bool firstPreferredLanguageStartsWith(std::string_view prefix);
    // The interface is Chinese when the first preferred language begins with "zh-" ("zh-Hans-CN",
    // "zh-TW"); a bare "zh" is not Chinese, nor is "en-CN".
    static bool prefersChinese() { return firstPreferredLanguageStartsWith("zh-"); }

    // A POSIX locale name ("zh_CN.UTF-8", "sr_RS@latin", "C") as a BCP-47 tag; empty for "C",
    // "POSIX" and empty input.
    static std::string languageTagFromPosix(std::string_view posixName);
};

}  // namespace base
