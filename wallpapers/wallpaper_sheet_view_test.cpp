// The wallpaper save sheet: its states and layout on phone and tablet, a tap on the body against
// one outside, closing during the save, Share with and without a picture, and Set Wallpaper through
// the settings address (a recording opener; nothing without a desktop).
// Pictures: build/test/wallpapers/sheet-*.png.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/shell/window_manager.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/gfx/image.h"
#include "platform/host/harness.h"
#include "platform/services/desktop_wallpaper.h"
#include "platform/services/share_sheet.h"
#include "platform/ui/application.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "wallpapers/wallpaper_sheet_view.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::WallpaperSheetView;

// Makes a one-colour picture. NoneSkipLast leaves the fourth byte out of use, so the result is
// opaque whatever alpha the colour carries.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(c);
    return gfx::Image::make(b);
}

// Answers the snapshot folder under the source tree and creates it when needed; an existing folder
// is no error, and the pictures stay there after the test.
fs::path picturesFolder() {
    const fs::path dir = fs::path(VL_SOURCE_ROOT) / "build/test/wallpapers";
    fs::create_directories(dir);
    return dir;
}

// Gives each test a root folder of its own, an environment without a desktop, and program paths
// inside that folder, so no real desktop setting is touched. These settings are process-wide, so
// TearDown has to put them back.
class WallpaperSheet : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-wallpaper-sheet-XXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs the string's own writable buffer;
        // pattern then holds the real folder name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        // Keeps the old value before unsetting it. nullopt marks a variable that was not set,
        // which differs from one set to an empty string.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "WAYLAND_DISPLAY", "DISPLAY"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(name);
        }
        // Nothing here creates no-gsettings, and opener exists only after makeOpener, so a test
        // without that call has no program to start.
        services::DesktopWallpaper::setPrograms((root_ / "no-gsettings").string(), (root_ / "opener").string());
        services::DesktopWallpaper::clearCommands();
    }
    void TearDown() override {
        // An empty handler replaces the one a test may have installed; the application object is
        // shared and would carry it into the next test.
        ui::Application::shared().setSettingsURLHandler(services::DesktopWallpaper::kSettingsURL, {});
        services::DesktopWallpaper::setPrograms("gsettings", "xdg-open");
        // Variables a test has set itself, such as DISPLAY, go back too: to the old value, or to
        // unset.
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    // Plays the sheet's host: the frame is in place before setupViews and show run. closeBlock
    // captures the fixture and not the sheet, so the sheet holds no reference to itself.
    std::shared_ptr<WallpaperSheetView> open(Harness& h) {
        auto sheet = ui::make<WallpaperSheetView>(gfx::Rect{});
        h.window()->addSubview(sheet);
        sheet->setFrame(h.window()->bounds());
        sheet->setupViews();
        sheet->show();
        sheet->closeBlock = [this] { ++closed_; };
        return sheet;
    }
    // Writes a shell script that appends its first argument as one line to opener.log. Appending
    // keeps the calls in order, and mode 0755 lets the script run as a program.
    void makeOpener() {
        const fs::path program = root_ / "opener";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (root_ / "opener.log").string() << "'\n";
        ::chmod(program.c_str(), 0755);
    }

    fs::path root_;
    // Counts closeBlock calls, so a test can tell one close from none or two.
    int closed_ = 0;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(WallpaperSheet, StatesAndLayout) {
    struct Case { const char* device; double bodyWidth; };
    // The phone body is the screen width less 40: 390 - 40 = 350. The tablet body takes 70 percent
    // first: 1024 * 0.7 - 40 = 676.8.
    for (const Case c : {Case{"phone-390", 350}, Case{"tablet-1024", 1024 * 0.7 - 40}}) {
        SCOPED_TRACE(c.device);
        Harness h(c.device);
        auto sheet = open(h);
        const gfx::Rect b = h.window()->bounds();
        // Built below the bottom edge; layout stays frozen while it springs up.
        EXPECT_TRUE(sheet->forbidLayout());
        // The outside tap stays off until the body has arrived, so a touch during the spring can't
        // close the sheet.
        EXPECT_FALSE(sheet->tapGesture()->isEnabled());
        sheet->show();  // ignored while appearing, and after
        h.advance(0.6);
        h.runUntilIdle();
        EXPECT_TRUE(sheet->animated());
        EXPECT_TRUE(sheet->tapGesture()->isEnabled());
        // The gap under the body is the bottom safe area, but at least 10: an inset of 0 still
        // gives 10.
        const double m = std::max(vl::WindowManager::sharedInstance().safeBottom(), 10.0);
        EXPECT_NEAR(sheet->bodyView()->bounds().width(), c.bodyWidth, 1e-9);
        // The body is 235 high, so its centre lies 117.5 above its bottom edge, which itself is m
        // above the screen's.
        EXPECT_NEAR(sheet->bodyView()->center().y, b.height() - 235.0 / 2 - m, 1e-6);
        EXPECT_FALSE(sheet->loadingView()->isHidden());
        EXPECT_TRUE(sheet->shareButton()->isHidden());
        EXPECT_TRUE(sheet->successLabel()->isHidden());

        sheet->updateWithImage(solid(60, 120, {10, 200, 30, 255}));
        h.runUntilIdle();
        EXPECT_TRUE(sheet->loadingView()->isHidden());
        for (auto v : std::vector<std::shared_ptr<ui::View>>{sheet->shareButton(), sheet->wallpaperButton(),
                                                             sheet->successLabel(), sheet->successView(), sheet->closeButton()})
            EXPECT_FALSE(v->isHidden());
        EXPECT_TRUE(h.findText("Saved to the album"));
        const double bw = sheet->bodyView()->bounds().width();
        // On the phone the body is 350 wide, so both buttons start at (350 - 280) / 2 = 35. Share
        // ends at y 150, and Set Wallpaper follows 15 lower, at 165.
        EXPECT_EQ(sheet->shareButton()->frame(), (gfx::Rect{(bw - 280) / 2, 100, 280, 50}));
        EXPECT_EQ(sheet->wallpaperButton()->frame(), (gfx::Rect{(bw - 280) / 2, 165, 280, 50}));
        EXPECT_EQ(sheet->closeButton()->center(), (gfx::Point{bw - 25, 25}));
        EXPECT_NEAR(sheet->successView()->frame().maxX(), sheet->successLabel()->frame().x() - 10, 1e-9);
        ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / (std::string("sheet-saved-") + c.device + ".png")).string()));
    }
}

TEST_F(WallpaperSheet, TapOnTheBodyKeepsItOutsideCloses) {
    Harness h("phone-390");
    auto sheet = open(h);
    // Before it has appeared a tap outside does nothing.
    h.tap(gfx::Point{100, 100});
    h.advance(0.6);
    h.runUntilIdle();
    EXPECT_EQ(closed_, 0);
    // A tap on the body (away from its buttons) never closes, even while saving.
    const gfx::Rect body = sheet->bodyView()->frame();
    // This point misses the buttons: on the phone they start 35 from the body's left edge and 100
    // from its top, while the tap lands at 20 and 80.
    h.tap(gfx::Point{body.x() + 20, body.y() + 80});
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_EQ(closed_, 0);
    EXPECT_TRUE(sheet->superview());
    // The dimmed area does, during the save.
    h.tap(gfx::Point{100, 100});
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_EQ(closed_, 1);
    // The sheet has left the window, but the local pointer still keeps it alive, which lets the
    // next step call it.
    EXPECT_FALSE(sheet->superview());
    // A late result finds a removed sheet and shows nothing.
    sheet->updateWithImage(solid(10, 10, {0, 0, 0, 255}));
    h.runUntilIdle();
    EXPECT_FALSE(h.findText("Saved to the album"));
}

TEST_F(WallpaperSheet, FailedSaveClosesTheSheet) {
    Harness h("phone-390");
    auto sheet = open(h);
    h.advance(0.6);
    // Nothing taps the sheet here: it has to close by itself, and closeBlock must still run
    // exactly once.
    sheet->saveFailed();
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_EQ(closed_, 1);
    EXPECT_FALSE(sheet->superview());
}

TEST_F(WallpaperSheet, ShareNeedsAPicture) {
    Harness h("phone-390");
    // The share sheet is looked up as the controller this root presents, so the window gets a root
    // first.
    auto root = ui::makeController<ui::ViewController>();
    h.window()->setRootViewController(root);
    h.runUntilIdle();
    auto sheet = open(h);
    h.advance(0.6);
    // Called directly because the Share button is still hidden while there is no picture.
    sheet->shareAction();
    h.runUntilIdle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    sheet->updateWithImage(solid(10, 10, {0, 0, 0, 255}));
    h.tap(*sheet->shareButton());
    h.advance(0.5);
    h.runUntilIdle();
    // The cast gives null both when nothing is presented and when another kind of controller is.
    auto* share = dynamic_cast<services::ShareSheetController*>(root->presentedViewController());
    ASSERT_TRUE(share);
    ASSERT_EQ(share->items().size(), 1u);
    EXPECT_TRUE(share->items()[0].image);
    EXPECT_TRUE(sheet->shareButton()->isEnabled());
}

TEST_F(WallpaperSheet, SetWallpaperWritesThePictureAndOpensTheSettingsAddress) {
    Harness h("phone-390");
    services::installDesktopWallpaperHandler();
    makeOpener();
    auto sheet = open(h);
    h.advance(0.6);
    sheet->updateWithImage(solid(30, 60, {200, 40, 40, 255}));

    // No desktop: nothing is written or started, and the sheet stays as it was.
    h.tap(*sheet->wallpaperButton());
    h.runUntilIdle();
    EXPECT_TRUE(sheet->wallpaperFile().empty());
    EXPECT_FALSE(fs::exists(services::wallpaperDirectory()));
    EXPECT_TRUE(services::DesktopWallpaper::commands().empty());
    EXPECT_TRUE(sheet->wallpaperButton()->isEnabled());
    EXPECT_TRUE(sheet->superview());

    // A desktop with an opener: the picture goes to it, and an older one is removed after the set.
    ::setenv("DISPLAY", ":0", 1);
    // The variable set above is enough: the handler installed earlier now finds a desktop, so the
    // check happens at the tap and not at installation.
    h.tap(*sheet->wallpaperButton());
    h.runUntilIdle();
    const std::string first = sheet->wallpaperFile();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(fs::path(first).parent_path(), services::wallpaperDirectory());
    EXPECT_EQ(fs::path(first).extension(), ".jpg");
    auto bytes = base::files::readFile(first);
    ASSERT_TRUE(bytes);
    ASSERT_GT(bytes.value().size(), 2u);
    // A JPEG file starts with the bytes FF D8, so this checks the content and not just the
    // extension. The size check above keeps both reads in range.
    EXPECT_EQ(bytes.value()[0], 0xFF);
    EXPECT_EQ(bytes.value()[1], 0xD8);
    h.tap(*sheet->wallpaperButton());
    h.runUntilIdle();
    const std::string second = sheet->wallpaperFile();
    // A second set must use a new name; with the same one, the removal of older pictures could not
    // be told from an overwrite.
    EXPECT_NE(second, first);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    auto log = base::files::readTextFile(root_ / "opener.log");
    ASSERT_TRUE(log);
    // Two lines in this order: the opener ran once for each tap with a desktop, with the file's
    // path, and not at all for the tap without one.
    EXPECT_EQ(log.value(), first + "\n" + second + "\n");
}

}  // namespace
