// Storing pictures in the widget lists: names, order, layouts, the size limit, exclusive file
// names within one second, concurrent saves, the completion's answer and the timeline reload.
#include "widgets/widget_data_manager.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <set>

#include "platform/base/dispatch.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/gfx/context.h"
#include "platform/host/harness.h"
#include "platform/services/widget_helper.h"
#include "toolkit/app_group.h"

namespace fs = std::filesystem;

namespace {

gfx::ImagePtr picture(int w, int h) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(gfx::RGBA8{30, 140, 90, 255});
    return gfx::Image::make(b);
}

class WidgetStore : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-widgets-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        services::WidgetHelper::resetForTesting();
    }
    void TearDown() override {
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }

    bool save(std::vector<gfx::ImagePtr> images, vl::WidgetType type) {
        std::optional<bool> result;
        vl::WidgetDataManager::defaultManager().saveToWidgetWithImageArray(std::move(images), type,
                                                                           [&](bool all) { result = all; });
        for (int i = 0; i < 400 && !result; ++i) base::MainLoop::runUntilIdle(0.05);
        EXPECT_TRUE(result.has_value());
        return result.value_or(false);
    }

    base::Value::Array list(const std::string& key) {
        auto* suite = base::UserDefaults::suite(vl::kAppGroupIdentifier);
        suite->synchronize();
        return suite->arrayForKey(key).value_or(base::Value::Array{});
    }

    static std::string field(const base::Value& entry, const char* key) {
        const auto* d = entry.dictionary();
        auto it = d->find(key);
        return it == d->end() || !it->second.string() ? "" : *it->second.string();
    }

    fs::path root_;
};

TEST_F(WidgetStore, PicturesEnterNewestFirstWithTheirNamesLayoutsAndOwnFiles) {
    host::testing::Harness h("phone-390");
    ASSERT_TRUE(save({picture(40, 20), picture(41, 20), picture(42, 20)}, 2));
    const auto medium = list("Medium");
    ASSERT_EQ(medium.size(), 3u);
    std::set<std::string> files;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string name = field(medium[i], "name");
        EXPECT_EQ(name.rfind("Medium", 0), 0u);
        EXPECT_EQ(name.substr(name.size() - 4), "-3-" + std::to_string(3 - i));
        EXPECT_EQ(field(medium[i], "layout"), "8");
        const std::string file = field(medium[i], "filename");
        EXPECT_EQ(file.substr(file.size() - 4), ".jpg");
        EXPECT_TRUE(fs::is_regular_file(base::paths::groupContainerDirectory() / file));
        files.insert(file);
    }
    EXPECT_EQ(files.size(), 3u);   // made within one second, yet no name is shared
    // The third picture is first: 42 pixels wide.
    auto decoded = gfx::imageWithContentsOfFile((base::paths::groupContainerDirectory() / field(medium[0], "filename")).string());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelSize().width, 42);
    EXPECT_EQ(services::WidgetHelper::reloadCount(), 1u);
}

TEST_F(WidgetStore, TheSizeLimitAndConcurrentSavesAndFailures) {
    host::testing::Harness h("phone-390");
    // 390 points at scale 3: small pictures keep at most 585 pixels on their long side.
    EXPECT_EQ(vl::WidgetDataManager::pictureLimitForType(1), 585);
    EXPECT_EQ(vl::WidgetDataManager::pictureLimitForType(3), 1170);
    ASSERT_TRUE(save({picture(3000, 1500)}, 1));
    const auto small = list("Small");
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(field(small[0], "layout"), "1");
    auto stored = gfx::imageWithContentsOfFile((base::paths::groupContainerDirectory() / field(small[0], "filename")).string());
    ASSERT_TRUE(stored);
    EXPECT_LE(std::max(stored->pixelSize().width, stored->pixelSize().height), 585 * 3);
    EXPECT_NEAR(stored->size().width / stored->size().height, 2.0, 0.01);
    EXPECT_NEAR(stored->size().width, 585, 0.5);

    // Two saves at once into one list: both lists' entries survive.
    int done = 0;
    auto& manager = vl::WidgetDataManager::defaultManager();
    for (int k = 0; k < 2; ++k)
        manager.saveToWidgetWithImageArray({picture(30, 30), picture(31, 31), picture(32, 32)}, 3, [&](bool ok) {
            EXPECT_TRUE(ok);
            ++done;
        });
    for (int i = 0; i < 400 && done < 2; ++i) base::MainLoop::runUntilIdle(0.05);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(list("Large").size(), 6u);

    // Nothing to store, or no list for the type: false.
    EXPECT_FALSE(save({}, 2));
    EXPECT_FALSE(save({picture(10, 10)}, 9));
    EXPECT_FALSE(save({nullptr}, 2));
}

}  // namespace
