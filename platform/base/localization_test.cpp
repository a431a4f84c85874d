#include "platform/base/localization.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/base/bundle.h"

namespace fs = std::filesystem;

TEST(Localization, ChineseTableOnlyWhenTheFirstLanguageStartsWithZhDash) {
    struct Case { std::vector<std::string> languages; const char* expected; };
    const Case cases[] = {
        {{"zh-Hans"}, "取消"},
        {{"zh-CN"}, "取消"},
        {{"zh-Hant-TW", "en"}, "取消"},
        {{"zh"}, "Cancel"},  // a bare "zh" is not Chinese
        {{"en-US"}, "Cancel"},
        {{"en-US", "zh-Hans"}, "Cancel"},
        {{"zh_CN"}, "Cancel"},
    };
    base::Localization l10n;  // the main bundle's tables
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.front());
        l10n.setPreferredLanguages(c.languages);
        EXPECT_EQ(l10n.text("Cancel"), c.expected);
    }

    l10n.setPreferredLanguages({"zh-CN"});
    EXPECT_EQ(l10n.text("A text nobody translated"), "A text nobody translated");
    EXPECT_EQ(l10n.text(""), "");
    // The named weekday table, whatever the language.
    l10n.setPreferredLanguages({"en-US"});
    EXPECT_EQ(l10n.text("Sun", "zh"), "周日");
    EXPECT_EQ(l10n.text("Sat", "zh"), "周六");
    EXPECT_EQ(l10n.text("Someday", "zh"), "Someday");
    EXPECT_EQ(l10n.text("Sun", "no-such-table"), "Sun");
    EXPECT_EQ(l10n.text("Sun", "../localization/zh"), "Sun");
}

TEST(Localization, LanguagesComeFromTheProviderUnlessSet) {
    base::Localization l10n;
    l10n.setPreferredLanguagesProvider([] { return std::vector<std::string>{"zh-CN", "en"}; });
    EXPECT_EQ(l10n.tableLanguage(), "zh-Hans");
    l10n.setPreferredLanguages({"en-GB"});
    EXPECT_EQ(l10n.tableLanguage(), "en");
    l10n.setPreferredLanguages({});  // back to the provider
    EXPECT_EQ(l10n.text("Save"), "保存");
    l10n.setPreferredLanguagesProvider(nullptr);
    EXPECT_EQ(l10n.text("Save"), "Save");
}

TEST(Localization, BadTablesGiveKeysAndReloadReadsAgain) {
    const fs::path dir = fs::temp_directory_path() / ("vl-l10n-test-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "localization");
    auto writeTable = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / "localization" / (name + ".json")) << text;
    };
    writeTable("zh-Hans", R"({"Cancel": "取消", "Count": 5})");
    writeTable("broken", R"({"Cancel": )");
    writeTable("list", R"(["Cancel"])");

    base::Localization l10n;
    l10n.setBundle(base::Bundle::atPath(dir));
    l10n.setPreferredLanguages({"zh-Hans"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(l10n.text("Cancel"), "取消");
    EXPECT_EQ(l10n.text("Count"), "Count");  // not a text: left out
    EXPECT_EQ(l10n.text("Cancel", "broken"), "Cancel");
    EXPECT_EQ(l10n.text("Cancel", "list"), "Cancel");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("broken.json"), std::string::npos) << log;
    EXPECT_NE(log.find("list.json"), std::string::npos) << log;

    // Tables are read once; reload() reads them again.
    writeTable("zh-Hans", R"({"Cancel": "算了"})");
    EXPECT_EQ(l10n.text("Cancel"), "取消");
    l10n.reload();
    EXPECT_EQ(l10n.text("Cancel"), "算了");

    // Look-ups from several threads while the tables are dropped and read again.
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i)
                if (l10n.text("Cancel") != "算了" || l10n.text("x", "list") != "x") wrong = true;
        });
    }
    for (int i = 0; i < 50; ++i) l10n.reload();
    for (auto& t : threads) t.join();
    EXPECT_FALSE(wrong);
    fs::remove_all(dir);
}
