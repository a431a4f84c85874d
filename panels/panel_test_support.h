#pragma once
// What the text panel tests share: a private settings folder, a harness on a chosen device with
// the preferred languages put back afterwards, and pixel helpers for snapshots.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/dispatch.h"
#include "platform/base/locale.h"
#include "platform/base/paths.h"
#include "platform/gfx/image.h"
#include "platform/host/harness.h"
#include "platform/ui/device.h"

namespace vl::testing {

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vl-panels-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        languages_ = base::Locale::preferredLanguages();
    }
    void TearDown() override {
        harness_.reset();
        base::testing::discardPendingWork();
        base::Locale::setPreferredLanguages(languages_);
        base::paths::setOverrideRoot({});
        std::filesystem::remove_all(root_);
        ui::DeviceProfile::selectDefault();
    }

    host::testing::Harness& harness(const std::string& device = "phone-390") {
        harness_.reset();
        harness_ = std::make_unique<host::testing::Harness>(device);
        return *harness_;
    }

    std::filesystem::path root_;
    std::vector<std::string> languages_;
    std::unique_ptr<host::testing::Harness> harness_;
};

// Where the pictures for review go: the folder the test runs in (the build folder under ctest).
inline std::string reviewPicturePath(const std::string& name) {
    return (std::filesystem::current_path() / name).string();
}

}  // namespace vl::testing
