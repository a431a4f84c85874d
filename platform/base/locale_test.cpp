#include "platform/base/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

using base::Locale;

namespace {

// Sets the locale variables for one test and puts the old values back afterwards.
class LocaleEnvironment {
public:
    explicit LocaleEnvironment(const std::map<std::string, std::string>& values) {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            auto it = values.find(name);
            if (it != values.end()) setenv(name, it->second.c_str(), 1);
            else unsetenv(name);
        }
    }
    ~LocaleEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

TEST(Locale, ChineseMeansAFirstLanguageBeginningWithZhDash) {
    struct Case { std::vector<std::string> languages; bool chinese; };
    const Case cases[] = {
        {{"zh-Hans-CN", "en-US"}, true},
        {{"zh-Hant-TW"}, true},
        {{"zh_CN"}, true},  // written POSIX-style, stored with "-"
        {{"zh"}, false},
        {{"en-CN"}, false},
        {{"en-US", "zh-Hans-CN"}, false},  // only the first counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.front());
        Locale::setPreferredLanguages(c.languages);
        EXPECT_EQ(Locale::prefersChinese(), c.chinese);
    }
    Locale::setPreferredLanguages({"zh_Hans_CN"});
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"zh-Hans-CN"}));
    EXPECT_TRUE(Locale::firstPreferredLanguageStartsWith("zh-Hans"));
    Locale::setPreferredLanguages({});
}

TEST(Locale, DefaultsComeFromTheEnvironment) {
    struct Case { std::map<std::string, std::string> env; std::vector<std::string> languages; };
    const Case cases[] = {
        {{{"LANG", "zh_CN.UTF-8"}}, {"zh-CN"}},
        {{{"LANG", "C"}}, {"en-US"}},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "zh_CN"}}, {"en-US"}},  // LANGUAGE does not apply under "C"
        {{{"LANG", "POSIX"}}, {"en-US"}},
        {{}, {"en-US"}},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr_FR:de"}}, {"fr-FR", "de"}},
        {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "zh_TW.UTF-8"}}, {"zh-TW"}},
        {{{"LANG", "sr_RS.UTF-8@latin"}}, {"sr-RS"}},
    };
    Locale::setPreferredLanguages({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.front());
        LocaleEnvironment env(c.env);
        EXPECT_EQ(Locale::preferredLanguages(), c.languages);
    }
}
