#pragma once
// What the application's tests share: a private folder for every file the application writes, the
// application launched with its own delegates on a device, and pixel measurements of snapshots.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/app_delegate.h"
#include "app/application_setup.h"
#include "app/shell/window_manager.h"
#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/image.h"
#include "platform/host/harness.h"
#include "platform/ui/device.h"

namespace vl::testing {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vl-app-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        WindowManager::sharedInstance().resetForTesting();
        registerScenes();
    }
    void TearDown() override {
        harness_.reset();
        WindowManager::sharedInstance().resetForTesting();
        base::testing::discardPendingWork();
        base::paths::setOverrideRoot({});
        std::filesystem::remove_all(root_);
        ui::DeviceProfile::selectDefault();
    }

    // Launches the application on `device` as the program does (the scene connects, the window
    // manager installs the root and the launch overlay).
    host::testing::Harness& launch(const std::string& device) {
        harness_.reset();
        harness_ = std::make_unique<host::testing::Harness>(device, std::make_shared<AppDelegate>());
        return *harness_;
    }
    // The tracking question answered beforehand, so that no prompt covers the screen.
    static void decideTracking() {
        (void)base::UserDefaults::atPath(base::paths::configDirectory() / "permissions.json").set("tracking", base::Value(2));
    }

    std::filesystem::path root_;
    std::unique_ptr<host::testing::Harness> harness_;
};

// The smallest rectangle (pixels) holding every pixel that differs from `background` by more than
// `tolerance` in some channel; nullopt when there is none.
inline std::optional<gfx::Rect> boundsOfPixelsNot(const gfx::Image& image, gfx::RGBA8 background, int tolerance = 8) {
    const gfx::Size size = image.pixelSize();
    int minX = int(size.width), minY = int(size.height), maxX = -1, maxY = -1;
    for (int y = 0; y < int(size.height); ++y) {
        for (int x = 0; x < int(size.width); ++x) {
            const gfx::RGBA8 p = image.pixelAt(x, y);
            if (std::abs(p.r - background.r) > tolerance || std::abs(p.g - background.g) > tolerance ||
                std::abs(p.b - background.b) > tolerance) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < 0) return std::nullopt;
    return gfx::Rect{double(minX), double(minY), double(maxX - minX + 1), double(maxY - minY + 1)};
}

}  // namespace vl::testing
