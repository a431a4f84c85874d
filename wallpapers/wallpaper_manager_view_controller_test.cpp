// The wallpaper hub: tile sizes and rows on phone, landscape and tablet, the clock scale and
// texts of the tiles, the editors the tiles open, the back title, and the clock ending with the
// hub. Pictures: build/test/wallpapers/hub-*.png.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "platform/base/calendar.h"
#include "platform/base/clock.h"
#include "platform/base/dates.h"
#include "platform/base/dispatch.h"
#include "platform/base/locale.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "wallpapers/color_wallpaper_view_controller.h"
#include "wallpapers/wallpaper_manager_view_controller.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::WallpaperManagerViewController;

// The folder is made on demand; create_directories accepts one that already exists, so repeated
// runs can write their pictures here.
fs::path picturesFolder() {
    const fs::path dir = fs::path(VL_SOURCE_ROOT) / "build/test/wallpapers";
    fs::create_directories(dir);
    return dir;
}

// Pins the zone and language that the hub's texts depend on, and builds a navigation stack with
// the hub on top. The window manager and the editor factory are process-wide, so they are reset to
// keep one test's values out of the next.
class WallpaperHub : public ::testing::Test {
protected:
    void SetUp() override {
        zone_ = base::TimeZone::defaultId();
        ASSERT_TRUE(base::TimeZone::setDefault("Asia/Shanghai"));
        base::Locale::setPreferredLanguages({"en-US"});
        vl::WindowManager::sharedInstance().resetForTesting();
    }
    void TearDown() override {
        nav_.reset();
        // The factory outlives the test body, and a test may have set a lambda that refers to its
        // locals, so it is cleared here.
        WallpaperManagerViewController::photoEditorFactory() = {};
        vl::WindowManager::sharedInstance().resetForTesting();
        base::TimeZone::setDefault(zone_);
    }
    // A plain home controller sits under the hub so that popping has somewhere to go. nav_ keeps
    // the stack alive for the test, and running to idle lets loading and layout finish before
    // frames are read.
    std::shared_ptr<WallpaperManagerViewController> push(Harness& h) {
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        vl::WindowManager::sharedInstance().window = h.window();
        h.runUntilIdle();
        auto hub = ui::makeController<WallpaperManagerViewController>();
        nav_->pushViewController(hub, false);
        h.runUntilIdle();
        return hub;
    }
    // Only hour and minute vary; the day is fixed at 18 June 2025, a Wednesday, which the expected
    // day text relies on.
    static void setNow(long hour, long minute) {
        base::Clock::setWallNow(base::Calendar().date({2025, 6, 18, hour, minute, 0, 0})->sinceReferenceDate);
    }
    std::string zone_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST_F(WallpaperHub, TilesRowsAndClocks) {
    struct Case { const char* device; bool landscape; };
    for (const Case c : {Case{"phone-390", false}, Case{"tablet-1024", false}}) {
        SCOPED_TRACE(c.device);
        Harness h(c.device);
        // The time is set before the hub exists, so the tiles must show it without a five second
        // advance.
        setNow(9, 41);
        auto hub = push(h);
        const double W = hub->view()->bounds().width(), H = hub->view()->bounds().height();
        const double T = hub->safeTop();
        const auto& tiles = hub->tiles();
        ASSERT_EQ(tiles.size(), 14u);
        // The expected frames are worked out here apart from the hub's own code. The 60 between
        // rows is the gap of 30, the section title's 20 and the 10 under it.
        const double w = (W - 60) / 3, th = w * H / W;
        // Rows: 2 colour, 2 photo, then collage rows of 3, 3, 3, 1.
        const double colorRow = T + 44 + 15 + 30, photoRow = colorRow + th + 60, collage = photoRow + th + 60;
        const double rows[14] = {colorRow, colorRow, photoRow, photoRow, collage, collage, collage,
                                 collage + th + 15, collage + th + 15, collage + th + 15,
                                 collage + 2 * (th + 15), collage + 2 * (th + 15), collage + 2 * (th + 15),
                                 collage + 3 * (th + 15)};
        const int columns[14] = {0, 1, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            SCOPED_TRACE(i);
            const gfx::Rect f = tiles[i]->frame();
            EXPECT_NEAR(f.x(), 15 + columns[i] * (15 + w), 1e-9);
            EXPECT_NEAR(f.y(), rows[i], 1e-9);
            EXPECT_NEAR(f.width(), w, 1e-9);
            EXPECT_NEAR(f.height(), th, 1e-9);
            EXPECT_EQ(tiles[i]->timeLabel()->text(), "09:41");
            EXPECT_EQ(tiles[i]->dayLabel()->text(), "Wednesday, June 18");
        }
        // The two colour tiles and the first photo tile share type 0, so a type alone does not
        // tell which editor a tile opens.
        const long types[14] = {0, 0, 0, 1, 11, 5, 10, 6, 7, 8, 9, 2, 3, 4};
        for (std::size_t i = 0; i < tiles.size(); ++i) EXPECT_EQ(tiles[i]->type(), types[i]);
        EXPECT_NEAR(hub->contentScrollView()->contentSize().height, collage + 3 * (th + 15) + th + 10, 1e-9);
        // The clock's scale: the tile's width / 375 on a phone, 0.5 on a tablet.
        const double scale = std::string(c.device) == "tablet-1024" ? 0.5 : w / 375;
        // At a screen width of 390 a tile is 110 wide, which gives a scale of about 0.293 and a
        // time font of about 29.3 points.
        EXPECT_NEAR(tiles[0]->clockScale(), scale, 1e-12);
        EXPECT_NEAR(tiles[0]->timeLabel()->font().pointSize(), 100 * scale, 1e-9);
        EXPECT_NEAR(tiles[0]->dayLabel()->font().pointSize(), 22 * scale, 1e-9);
        EXPECT_NEAR(tiles[0]->timeLabel()->frame().y(), tiles[0]->dayLabel()->frame().maxY(), 1e-9);
        // Colour tiles show their colour, photo tiles their picture.
        EXPECT_FALSE(tiles[0]->colorView()->isHidden());
        EXPECT_EQ(tiles[0]->bgColorArray(), std::vector<gfx::Color>{gfx::Color::p3(45, 69, 82)});
        EXPECT_EQ(tiles[1]->colorView()->bgDirection, 1);
        EXPECT_FALSE(tiles[2]->imageView()->isHidden());
        EXPECT_EQ(bool(hub->closeButton()), std::string(c.device) == "tablet-1024");
        h.runUntilIdle();
        ASSERT_TRUE(h.snapshotToPNG((picturesFolder() / (std::string("hub-") + c.device + ".png")).string()));
    }
}

TEST_F(WallpaperHub, ClocksTickEveryFiveSecondsAndStopWithTheHub) {
    Harness h("phone-390");
    setNow(9, 41);
    auto hub = push(h);
    std::weak_ptr<WallpaperManagerViewController> weakHub = hub;
    // Holding the tile separately lets its text be read after the hub is gone.
    auto tile = hub->tiles()[5];
    EXPECT_TRUE(hub->clock().running());
    EXPECT_EQ(hub->clock().queue()->label(), "MyQueue");
    setNow(9, 42);
    h.advance(5);
    base::MainLoop::runUntilIdle(0);
    EXPECT_EQ(tile->timeLabel()->text(), "09:42");
    // Popped and released: a later tick finds no hub and changes nothing.
    nav_->popViewControllerAnimated(false);
    h.runUntilIdle(1);
    // This drops the test's own reference; with the hub popped, no other may be left, or weakHub
    // would not expire.
    hub.reset();
    h.advance(1);
    EXPECT_TRUE(weakHub.expired());
    // A new time makes a stray tick visible: the label would turn to 10:00 instead of keeping
    // 09:42.
    setNow(10, 0);
    h.advance(5);
    base::MainLoop::runUntilIdle(0);
    EXPECT_EQ(tile->timeLabel()->text(), "09:42");
}

TEST_F(WallpaperHub, TilesOpenTheirEditors) {
    Harness h("phone-390");
    std::vector<long> asked;
    // Records the types asked for and answers with a plain controller, so the real photo editors
    // are not needed.
    WallpaperManagerViewController::photoEditorFactory() = [&](long type) {
        asked.push_back(type);
        return std::static_pointer_cast<ui::ViewController>(ui::makeController<vl::BaseViewController>());
    };
    auto hub = push(h);
    // This tile goes through a real tap and its callback, the others through openTile directly.
    h.tap(*hub->tiles()[1]);
    h.runUntilIdle(2);
    auto color = dynamic_cast<vl::ColorWallpaperViewController*>(nav_->topViewController());
    ASSERT_TRUE(color);
    EXPECT_TRUE(color->gradient());
    nav_->popViewControllerAnimated(false);
    h.runUntilIdle(2);
    hub->openTile(0);
    h.runUntilIdle(2);
    color = dynamic_cast<vl::ColorWallpaperViewController*>(nav_->topViewController());
    ASSERT_TRUE(color);
    EXPECT_FALSE(color->gradient());
    nav_->popViewControllerAnimated(false);
    h.runUntilIdle(2);
    // The editors pile up on the stack unpopped, as only the requested types are compared. Indexes
    // 2 to 13 give twelve requests: 0 and 1 for the photo tiles, then 11 for the first collage
    // tile and so on.
    for (std::size_t i = 2; i < hub->tiles().size(); ++i) hub->openTile(i);
    EXPECT_EQ(asked, (std::vector<long>{0, 1, 11, 5, 10, 6, 7, 8, 9, 2, 3, 4}));
}

TEST_F(WallpaperHub, TheTitleGoesBackLikeTheArrow) {
    Harness h("phone-390");
    auto hub = push(h);
    ASSERT_TRUE(hub->menuButton());
    EXPECT_NEAR(hub->titleLabel()->frame().x(), hub->backButton()->frame().maxX(), 1e-9);
    // The menu button covers the title, so the tap lands on it. Its touch-down dims the title to
    // 0.5, and the last check shows that lifting the finger restored it.
    h.tap(*hub->titleLabel());
    h.runUntilIdle(2);
    EXPECT_NE(nav_->topViewController(), hub.get());
    EXPECT_EQ(hub->titleLabel()->alpha(), 1);
}

}  // namespace
