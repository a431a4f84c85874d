#include "platform/base/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/files.h"
#include "platform/base/keyed_archive.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"

namespace fs = std::filesystem;
using base::UserDefaults;
using base::Value;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        base::paths::setOverrideRoot(root);
        base::log::setSink([this](base::log::Level level, std::string_view text) {
            if (level != base::log::Level::Info) warnings.emplace_back(text);
        });
    }
    void TearDown() override {
        base::log::setSink({});
        base::testing::setAtomicWriteFailpoint({});
        base::paths::setOverrideRoot({});
        fs::remove_all(root);
    }

    // Runs `body` in a forked child and gives its exit status; the child never returns into the test.
    static int inChild(const std::function<int()>& body) {
        pid_t pid = ::fork();
        if (pid == 0) ::_exit(body());
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static Value fileContents(const fs::path& file) {
        auto text = base::files::readTextFile(file);
        if (!text) return Value();
        return Value::fromJSON(*text).value_or(Value());
    }

    std::vector<std::string> filesIn(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
    std::vector<std::string> warnings;
};

}  // namespace

TEST_F(SettingsTest, StoresReadsAndNilRemoves) {
    auto& store = UserDefaults::standard();
    EXPECT_EQ(store.filePath(), root / "config" / "vistaloom" / "settings.json");
    EXPECT_TRUE(store.object("StoreKey_FontName").isNull());

    ASSERT_TRUE(store.set("StoreKey_FontName", "Inter").ok());
    ASSERT_TRUE(store.setBool("StoreKey_ImpactFeedback", true).ok());
    ASSERT_TRUE(store.set("StoreKey_LabTypeArray", Value(Value::Array{3, 28, 7})).ok());
    ASSERT_TRUE(store.set("StoreKey_TextColor", base::archiveObject("Color", Value("p3 1 0 0 1"))).ok());
    ASSERT_TRUE(store.set("StoreKey_DeviceName", "").ok());

    EXPECT_EQ(store.stringForKey("StoreKey_FontName"), "Inter");
    EXPECT_TRUE(store.boolForKey("StoreKey_ImpactFeedback"));
    EXPECT_EQ(store.integerForKey("StoreKey_ImpactFeedback"), 1);
    EXPECT_EQ(store.arrayForKey("StoreKey_LabTypeArray")->size(), 3u);
    EXPECT_EQ(base::unarchiveObject(*store.dataForKey("StoreKey_TextColor"), "Color"), Value("p3 1 0 0 1"));
    EXPECT_EQ(store.stringForKey("StoreKey_DeviceName"), "");
    EXPECT_FALSE(store.arrayForKey("StoreKey_FontName"));
    EXPECT_FALSE(store.dictionaryForKey("StoreKey_FontName"));

    // What is on disk is what a new process reads.
    Value onDisk = fileContents(store.filePath());
    EXPECT_EQ(*onDisk.find("StoreKey_FontName"), Value("Inter"));
    EXPECT_EQ(*onDisk.find("StoreKey_LabTypeArray"), Value(Value::Array{3, 28, 7}));
    struct stat st {};
    ASSERT_EQ(::stat(store.filePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);  // private to the user

    ASSERT_TRUE(store.set("StoreKey_FontName", Value()).ok());
    ASSERT_TRUE(store.remove("StoreKey_ImpactFeedback").ok());
    EXPECT_TRUE(store.object("StoreKey_FontName").isNull());
    EXPECT_FALSE(store.stringForKey("StoreKey_FontName"));
    EXPECT_FALSE(store.boolForKey("StoreKey_ImpactFeedback"));
    EXPECT_FALSE(fileContents(store.filePath()).contains("StoreKey_FontName"));
    EXPECT_EQ(store.dictionaryRepresentation().size(), 3u);

    ASSERT_TRUE(store.removePersistentDomain().ok());
    EXPECT_TRUE(store.dictionaryRepresentation().empty());
    EXPECT_FALSE(fs::exists(store.filePath()));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(SettingsTest, TypedReadersOfText) {
    auto& store = UserDefaults::standard();
    struct Case { const char* text; bool b; std::int64_t i; double d; };
    const Case cases[] = {{"YES", true, 0, 0}, {"true", true, 0, 0}, {"  42abc", true, 42, 42},
                          {"-7", true, -7, -7}, {"0", false, 0, 0},  {"2.5", true, 2, 2.5},
                          {"no", false, 0, 0},  {"", false, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(store.set("k", c.text).ok());
        EXPECT_EQ(store.boolForKey("k"), c.b);
        EXPECT_EQ(store.integerForKey("k"), c.i);
        EXPECT_DOUBLE_EQ(store.doubleForKey("k"), c.d);
    }
    ASSERT_TRUE(store.set("k", 0.5).ok());
    EXPECT_EQ(store.stringForKey("k"), "0.5");
    EXPECT_TRUE(store.boolForKey("k"));
}

TEST_F(SettingsTest, SuiteNamesFromOutsideMustBePlain) {
    UserDefaults* group = UserDefaults::suite("group.com.vistaloom.shared");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->filePath(), root / "data" / "vistaloom" / "group" / "group.com.vistaloom.shared.json");
    EXPECT_EQ(UserDefaults::suite("group.com.vistaloom.shared"), group);
    for (const std::string& bad : std::vector<std::string>{"", ".", "..", "../settings", "a/b", std::string("a\0b", 3)}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(UserDefaults::suite(bad), nullptr);
    }
    EXPECT_EQ(warnings.size(), 6u);
}

TEST_F(SettingsTest, TwoProcessesWritingOneSuiteLoseNoKey) {
    constexpr int kWrites = 60;
    UserDefaults* suite = UserDefaults::suite("group.test");
    ASSERT_TRUE(suite->set("before", 1).ok());  // both children start from a cached, open store

    auto writer = [&](const char* prefix) {
        return [prefix, suite] {
            for (int i = 0; i < kWrites; ++i)
                if (!suite->set(std::string(prefix) + std::to_string(i), i)) return 1;
            return 0;
        };
    };
    pid_t a = ::fork();
    if (a == 0) ::_exit(writer("a")());
    pid_t b = ::fork();
    if (b == 0) ::_exit(writer("b")());
    int statusA = -1, statusB = -1;
    ::waitpid(a, &statusA, 0);
    ::waitpid(b, &statusB, 0);
    ASSERT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0);
    ASSERT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0);

    auto all = suite->dictionaryRepresentation();
    EXPECT_EQ(all.size(), 1u + 2 * kWrites);
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(suite->integerForKey("a" + std::to_string(i)), i);
        EXPECT_EQ(suite->integerForKey("b" + std::to_string(i)), i);
    }
}

TEST_F(SettingsTest, ThreadsWritingOneStoreLoseNoKey) {
    auto& store = UserDefaults::standard();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 15; ++i) {
                (void)store.set("t" + std::to_string(t) + "-" + std::to_string(i), i);
                (void)store.object("t0-0");
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(store.dictionaryRepresentation().size(), 60u);
    EXPECT_EQ(fileContents(store.filePath()).size(), 60u);
}

TEST_F(SettingsTest, ValueWrittenByAnotherProcessIsSeenOnNextRead) {
    UserDefaults* suite = UserDefaults::suite("group.test");
    ASSERT_TRUE(suite->set("zirazerededu-share", Value(Value::Array{"1.jpg"})).ok());
    ASSERT_EQ(suite->arrayForKey("zirazerededu-share")->size(), 1u);

    // Same size and, as with a coarse file-system clock, the same modification time: only the file's
    // identity tells the versions apart.
    for (const char* name : {"2.jpg", "3.jpg", "4.jpg"}) {
        SCOPED_TRACE(name);
        struct stat before {};
        ASSERT_EQ(::stat(suite->filePath().c_str(), &before), 0);
        ASSERT_EQ(inChild([&] {
                      if (!suite->set("zirazerededu-share", Value(Value::Array{name}))) return 1;
                      const struct timespec times[2] = {before.st_atim, before.st_mtim};
                      return ::utimensat(AT_FDCWD, suite->filePath().c_str(), times, 0) == 0 ? 0 : 2;
                  }),
                  0);
        EXPECT_EQ(suite->arrayForKey("zirazerededu-share"), (Value::Array{name}));
    }
    ASSERT_EQ(inChild([&] { return suite->remove("zirazerededu-share").ok() ? 0 : 1; }), 0);
    EXPECT_FALSE(suite->arrayForKey("zirazerededu-share"));
    ASSERT_EQ(inChild([&] { return suite->removePersistentDomain().ok() ? 0 : 1; }), 0);
    ASSERT_EQ(inChild([&] { return suite->set("Small", Value(Value::Array{})).ok() ? 0 : 1; }), 0);
    EXPECT_TRUE(suite->synchronize());
    EXPECT_EQ(suite->dictionaryRepresentation().size(), 1u);
}

TEST_F(SettingsTest, CrashBetweenWriteAndRenameLeavesTheOldFile) {
    auto& store = UserDefaults::standard();
    ASSERT_TRUE(store.set("StoreKey_FontName", "Inter").ok());
    const std::string before = base::files::readTextFile(store.filePath()).valueOr("");

    int status = inChild([&] {
        base::testing::setAtomicWriteFailpoint([](const fs::path&) -> bool { ::_exit(42); });
        (void)store.set("StoreKey_FontName", "TeX Gyre Heros");
        return 0;
    });
    ASSERT_EQ(status, 42);
    EXPECT_EQ(base::files::readTextFile(store.filePath()).valueOr(""), before);
    EXPECT_EQ(store.stringForKey("StoreKey_FontName"), "Inter");
    EXPECT_EQ(filesIn(store.filePath().parent_path()).size(), 3u);  // the file, its lock, the crash's leftover

    // A failure inside this process: reported, nothing changes, nothing is left behind.
    base::testing::setAtomicWriteFailpoint([](const fs::path&) { return false; });
    EXPECT_FALSE(store.set("StoreKey_FontName", "Noto").ok());
    base::testing::setAtomicWriteFailpoint({});
    EXPECT_EQ(store.stringForKey("StoreKey_FontName"), "Inter");
    EXPECT_EQ(base::files::readTextFile(store.filePath()).valueOr(""), before);

    ASSERT_TRUE(store.set("StoreKey_SimplifyToolbar", true).ok());  // clears the leftover under the lock
    EXPECT_EQ(filesIn(store.filePath().parent_path()), (std::vector<std::string>{"settings.json", "settings.json.lock"}));
    EXPECT_EQ(store.stringForKey("StoreKey_FontName"), "Inter");
}

TEST_F(SettingsTest, BrokenFileIsSetAsideAndTheStoreStartsEmpty) {
    const fs::path folder = root / "config" / "vistaloom";
    fs::create_directories(folder);
    const std::string broken[] = {"{\"StoreKey_FontName\": \"Inter\", \"StoreKey_Lab", "not json at all",
                                  "[\"an\", \"array\"]", "", std::string(100000, '[')};
    for (const auto& text : broken) {
        SCOPED_TRACE(text.substr(0, 30));
        fs::remove_all(folder);
        fs::create_directories(folder);
        warnings.clear();
        {
            std::ofstream(folder / "settings.json", std::ios::binary) << text;
        }
        auto& store = UserDefaults::standard();
        EXPECT_TRUE(store.dictionaryRepresentation().empty());
        EXPECT_TRUE(store.object("StoreKey_FontName").isNull());
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("set aside"), std::string::npos) << warnings[0];

        auto names = filesIn(folder);
        ASSERT_EQ(names.size(), 2u);  // the set-aside file and the lock
        EXPECT_EQ(names[0].rfind("settings.json.broken-", 0), 0u);
        EXPECT_EQ(names[0].size(), std::string("settings.json.broken-20261219-103000").size());
        EXPECT_EQ(base::files::readTextFile(folder / names[0]).valueOr("?"), text);  // kept as it was

        ASSERT_TRUE(store.set("StoreKey_ImpactFeedback", true).ok());
        EXPECT_EQ(fileContents(store.filePath()).size(), 1u);
        EXPECT_EQ(warnings.size(), 1u);
    }
}
