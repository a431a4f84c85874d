// The settings store (and the text colour kept in it), the device kind tests and the device names.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "platform/base/keyed_archive.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/ui/device.h"
#include "toolkit/color_archive.h"
#include "toolkit/date_function.h"
#include "app/shell/sd_iphone_version.h"
#include "toolkit/user_default_store.h"

namespace fs = std::filesystem;

namespace {

class UserDefaultStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
    }
    void TearDown() override {
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(UserDefaultStoreTest, StoresAtOnceAndNothingRemovesTheKey) {
    vl::UserDefaultStore::setObject(base::Value("iPhone 15 Pro"), "StoreKey_DeviceName");
    EXPECT_EQ(vl::UserDefaultStore::objectForKey("StoreKey_DeviceName"), base::Value("iPhone 15 Pro"));
    // Written through to the file: another reader of the same file (a relaunch) sees it.
    auto file = base::paths::configDirectory() / "settings.json";
    auto& other = base::UserDefaults::atPath(file);
    EXPECT_EQ(other.object("StoreKey_DeviceName"), base::Value("iPhone 15 Pro"));

    vl::UserDefaultStore::setObject(base::Value(), "StoreKey_DeviceName");
    EXPECT_TRUE(vl::UserDefaultStore::objectForKey("StoreKey_DeviceName").isNull());
    EXPECT_TRUE(other.object("StoreKey_DeviceName").isNull());

    vl::UserDefaultStore::setObject(base::Value(base::Value::Array{base::Value(11), base::Value(28)}), "StoreKey_LabTypeArray");
    vl::UserDefaultStore::deleteAllValue();
    EXPECT_TRUE(vl::UserDefaultStore::objectForKey("StoreKey_LabTypeArray").isNull());
}

TEST_F(UserDefaultStoreTest, RecentTextColourDefaultsOnceAndKeepsWhatItCannotRead) {
    const gfx::Color orange = gfx::Color::p3(254, 165, 79);
    EXPECT_EQ(vl::PublicFunction::recentTextColor(), orange);
    const base::Value stored = vl::UserDefaultStore::objectForKey("StoreKey_TextColor");
    ASSERT_TRUE(stored.isData());
    EXPECT_EQ(vl::unarchiveColor(*stored.data()), orange);

    // Colours of every space come back as archived; others as their Display P3 value.
    for (const gfx::Color& c : {gfx::Color::displayP3(0.1, 0.2, 0.3, 0.5), gfx::Color::sRGB(-0.1, 1.2, 0.5, 1),
                                gfx::Color::white(0.25, 0.75), gfx::Color::clear()}) {
        vl::UserDefaultStore::setObject(base::Value(vl::archiveColor(c)), "StoreKey_TextColor");
        EXPECT_EQ(vl::PublicFunction::recentTextColor(), c);
    }

    // Not a colour: the default is answered and the stored value is left alone.
    const base::Value::Data foreign = base::archiveObject("ColorModel", base::Value(base::Value::Dictionary{}));
    const base::Value::Data wrongCount = base::archiveObject(
        "Color", base::Value(base::Value::Dictionary{{"space", "DisplayP3"}, {"components", base::Value::Array{1.0}},
                                                     {"alpha", 1.0}}));
    for (const base::Value& bad : {base::Value("orange"), base::Value(foreign), base::Value(wrongCount)}) {
        vl::UserDefaultStore::setObject(bad, "StoreKey_TextColor");
        EXPECT_EQ(vl::PublicFunction::recentTextColor(), orange);
        EXPECT_EQ(vl::UserDefaultStore::objectForKey("StoreKey_TextColor"), bad);
    }
}

TEST(SDiPhoneVersion, KindsFromTheModelIdentifier) {
    struct Case {
        const char* id;
        bool iPhone, iPad, later6S, x, padX, pro, simulator;
    };
    const Case cases[] = {
        {"iPhone10,3", true, false, true, true, false, false, false},
        {"iPhone10,6", true, false, true, true, false, false, false},
        {"iPhone10,1", true, false, true, false, false, false, false},
        {"iPhone12,8", true, false, true, false, false, false, false},   // second-generation SE
        {"iPhone11,8", true, false, true, true, false, false, false},
        {"iPhone17,1", true, false, true, true, false, false, false},
        {"iPhone8,1", true, false, true, false, false, false, false},
        {"iPhone7,2", true, false, false, false, false, false, false},
        {"iPod9,1", true, false, false, false, false, false, false},     // "iPod" but no "iPhone"
        {"iPad11,1", false, true, false, false, false, true, false},
        {"iPad11,2", false, true, false, false, false, true, false},
        {"iPad11,3", false, true, false, false, true, true, false},
        {"iPad8,1", false, true, false, false, true, true, false},
        {"iPad7,5", false, true, false, false, false, true, false},
        {"iPad6,3", false, true, false, false, false, true, false},
        {"iPad6,11", false, true, false, false, false, false, false},
        {"iPad5,3", false, true, false, false, false, false, false},
        {"x86_64", false, false, false, false, false, false, true},
        {"i386", false, false, false, false, false, false, true},
        {"arm64", false, false, false, false, false, false, false},      // a newer simulator is not told
        {"", false, false, false, false, false, false, false},
        {"iPhone", true, false, false, false, false, false, false},      // no numbers read as 0
        {"iPhone99999999999999,1", true, false, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(vl::SDiPhoneVersion::iPhone(c.id), c.iPhone);
        EXPECT_EQ(vl::SDiPhoneVersion::iPad(c.id), c.iPad);
        EXPECT_EQ(vl::SDiPhoneVersion::iPhone6SLater(c.id), c.later6S);
        EXPECT_EQ(vl::SDiPhoneVersion::iPhoneX(c.id), c.x);
        EXPECT_EQ(vl::SDiPhoneVersion::iPadX(c.id), c.padX);
        EXPECT_EQ(vl::SDiPhoneVersion::iPadPro(c.id), c.pro);
        EXPECT_EQ(vl::SDiPhoneVersion::simulator(c.id), c.simulator);
    }
}

TEST(SDiPhoneVersion, ReadsTheSelectedProfileNotTheHost) {
    struct Case {
        const char* profile;
        bool iPad, x, simulator;
    };
    const Case cases[] = {{"phone-390", false, true, false}, {"phone-375", false, false, false},
                          {"tablet-1024", true, false, false}, {"simulator-390", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        ASSERT_TRUE(ui::DeviceProfile::select(c.profile));
        EXPECT_EQ(vl::SDiPhoneVersion::iPad(), c.iPad);
        EXPECT_EQ(vl::SDiPhoneVersion::iPhoneX(), c.x);
        EXPECT_EQ(vl::SDiPhoneVersion::simulator(), c.simulator);
    }
    ui::DeviceProfile::selectDefault();
}

TEST(SDiPhoneVersion, MarketingNamesFromTheTable) {
    struct Case {
        const char* id;
        const char* name;  // nullptr: not in the table
    };
    const Case cases[] = {{"iPhone15,2", "iPhone 14 Pro"}, {"iPhone14,6", "iPhone SE"},  {"iPhone8,4", "iPhone SE"},
                          {"iPad13,18", "iPad 10th Gen"},  {"iPad8,10", "iPad Pro 2020"}, {"iPhone17,4", "iPhone 16 Plus"},
                          {"x86_64", "Simulator"},         {"i386", "Simulator"},        {"arm64", nullptr},
                          {"iPad16,3", nullptr},           {"iPhone15,2 ", nullptr},     {"", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto name = vl::SDiPhoneVersion::deviceName(c.id);
        if (c.name) {
            EXPECT_EQ(name, std::optional<std::string>(c.name));
        } else {
            EXPECT_FALSE(name);
        }
    }
    const auto& table = vl::SDiPhoneVersion::deviceNameDictionary();
    EXPECT_EQ(table.size(), 149u);
    std::set<std::string> names;
    for (const auto& [id, name] : table) names.insert(name);
    EXPECT_EQ(names.size(), 74u);
    EXPECT_EQ(table.at("iPod 7,1"), "iPod touch 6");
    EXPECT_EQ(table.at("iPad16,6-B"), "iPad Pro 12.9 2024");

    // The running device is the selected profile's.
    ASSERT_TRUE(ui::DeviceProfile::select("tablet-1024"));
    EXPECT_EQ(vl::SDiPhoneVersion::deviceName(), std::optional<std::string>("iPad Pro 2020"));
    ui::DeviceProfile::selectDefault();
}

}  // namespace
