// The photo wallpaper editor's calendar: its tool, the picture's place and vertical-only drag
// (stored as fractions), a redraw on a new tint, and the two handles that remove and drag it while
// the tool is open.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "controls/custom_blur_button.h"
#include "panels/color_thumb_view.h"
#include "platform/base/paths.h"
#include "platform/gfx/named_image.h"
#include "platform/host/harness.h"
#include "platform/ui/image_view.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"
#include "wallpapers/calendar_views.h"
#include "wallpapers/paper_test_support.h"
#include "wallpapers/photo_wallpaper_view_controller.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::PhotoWallpaperViewController;

// Plays the calendar tool through a real editor in a harness window, under a temporary root
// folder. push brings up an editor with one photo chosen and the picker closed; pick stands in for
// a tap on a tile of the list. The long test is one continuous session, in which later checks
// build on the type, tint and position left by earlier steps. It moves from opening the tool
// through dragging, tinting and removing to closing and opening it again. The second test sets the
// picture directly and checks the tablet width alone.
class PhotoWallpaperCalendar : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X characters in place, so the string must be writable and holds the
        // real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "vl-wallpaper-calendar-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
    }
    // The controllers are released before the window manager is reset and the folder they may use
    // is deleted.
    void TearDown() override {
        nav_.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    // The photo is chosen and the picker closed as a user would do it, and 0.6 seconds pass so
    // that animations are over before frames are measured.
    std::shared_ptr<PhotoWallpaperViewController> push(Harness& h, std::int64_t type) {
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        vl::WindowManager::sharedInstance().window = h.window();
        h.runUntilIdle();
        auto editor = ui::makeController<PhotoWallpaperViewController>();
        editor->type = type;
        nav_->pushViewController(editor, false);
        h.runUntilIdle();
        editor->pickerSelected({vl::MediaItem::ofImage(vl::testing::solidPicture({40, 60, 90, 255}))});
        editor->pickerClosed();
        h.advance(0.6);
        h.runUntilIdle();
        return editor;
    }
    // Calls the list's selection handler directly, without touch or scrolling. The index counts
    // from 0, the calendar type from 1, and picking the selected tile again removes the calendar.
    static void pick(PhotoWallpaperViewController& e, long index) {
        e.calendarListView->didSelectItemAtIndexPath(*e.calendarListView->collectionView(), ui::IndexPath::forItem(index, 0));
    }
    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST_F(PhotoWallpaperCalendar, ToolPlacesTintsAndRemovesTheCalendar) {
    Harness h("phone-390");
    auto e = push(h, 0);
    EXPECT_EQ(e->calendarType, 0);
    EXPECT_TRUE(e->calendarImageView->frame().isEmpty());
    e->mainMenuView(*e->menuView, e->calendarItem);
    h.advance(0.6);
    h.runUntilIdle();
    ASSERT_TRUE(e->calendarListView && e->calendarColorView);
    EXPECT_EQ(e->calendarListView->frame(), (gfx::Rect{0, 0, 128, 35}));
    // Type 0 maps to index -1, so no tile is selected at first.
    EXPECT_EQ(e->calendarListView->selectedIndex(), -1);
    const double body = e->bottomBodyView->bounds().width();
    EXPECT_EQ(e->calendarColorView->frame().width(), std::round(body - 178) + 35);
    EXPECT_EQ(e->calendarColorView->frame().maxX(), body - 15);
    // The panel's 55 points come on top of the safe inset at the bottom.
    EXPECT_EQ(e->bottomBodyView->bounds().height(), 55 + e->safeBottom());

    // The month grid: the shorter side minus 60 wide, centred at (0.5, 0.8) of the canvas.
    pick(*e, 1);
    // Index 1 is type 2, which also names the icon and gives the corner radius of 12 checked
    // below.
    EXPECT_EQ(e->calendarType, 2);
    ASSERT_TRUE(e->calendarImage);
    ASSERT_TRUE(e->calendarItem->image);
    EXPECT_EQ(e->calendarItem->image, gfx::imageNamed("calendar-2"));
    const gfx::Rect f = e->calendarImageView->frame();
    // The phone is 390 wide, and 390 - 60 = 330.
    EXPECT_DOUBLE_EQ(f.width(), 330);
    EXPECT_NEAR(f.height(), 330 * e->calendarImage->size().height / e->calendarImage->size().width, 1e-9);
    EXPECT_NEAR(f.midX(), 195, 1e-9);
    EXPECT_NEAR(f.midY(), 0.8 * 844, 1e-9);
    EXPECT_EQ(e->calendarImageView->layer()->borderWidth(), 1.5);
    EXPECT_EQ(e->calendarImageView->layer()->cornerRadius(), 12);
    EXPECT_FALSE(e->deleteButton->isHidden());
    EXPECT_FALSE(e->panButton->isHidden());
    EXPECT_EQ(e->deleteButton->center(), f.origin);
    EXPECT_EQ(e->panButton->center(), (gfx::Point{f.maxX(), f.y()}));

    // A sideways drag does not move it; the vertical part does, stored as fractions.
    h.drag({f.midX(), f.midY()}, {f.midX() + 80, f.midY() - 100}, 12);
    h.runUntilIdle();
    EXPECT_NEAR(e->calendarImageView->center().x, 195, 1e-6);
    // 675.2 - 100 = 575.2. The slack of 1.5 allows for a drag delivered in 12 steps, while the
    // stored fraction has to match the view's real centre closely.
    EXPECT_NEAR(e->calendarImageView->center().y, 0.8 * 844 - 100, 1.5);
    EXPECT_NEAR(e->calendarCenter.x, 0.5, 1e-9);
    EXPECT_NEAR(e->calendarCenter.y, e->calendarImageView->center().y / 844, 1e-9);
    // The handle has to follow the calendar, or the next drag, which starts on it, would miss.
    EXPECT_EQ(e->panButton->center(), (gfx::Point{e->calendarImageView->frame().maxX(), e->calendarImageView->frame().y()}));

    // The move handle drags it too, vertically only.
    const double before = e->calendarImageView->center().y;
    const gfx::Point handle = e->panButton->center();
    h.drag(handle, {handle.x - 40, handle.y + 60}, 12);
    h.runUntilIdle();
    // The handle is pulled 40 points to the left as well, and x must still be 195.
    EXPECT_NEAR(e->calendarImageView->center().y, before + 60, 1.5);
    EXPECT_NEAR(e->calendarImageView->center().x, 195, 1e-6);
    EXPECT_NEAR(e->calendarCenter.y, e->calendarImageView->center().y / 844, 1e-9);

    // A new tint renders the calendar again in that colour.
    const gfx::ImagePtr white = e->calendarImage;
    // The block is called in place of a tap on the strip; an empty one would throw, so the test
    // stops here if it is not set.
    ASSERT_TRUE(e->calendarColorView->selectedBlock);
    e->calendarColorView->selectedBlock(vl::ColorValue{gfx::Color::p3(230, 30, 30)}, false);
    EXPECT_EQ(e->calendarColor, gfx::Color::p3(230, 30, 30));
    ASSERT_TRUE(e->calendarImage);
    EXPECT_NE(e->calendarImage, white);
    // Samples every third pixel in both directions. Nearly opaque pixels count as red or as white;
    // the tint (230, 30, 30) passes the red test, and a single white one would mean that part of
    // the calendar kept the old tint.
    int red = 0, whitePixels = 0;
    const gfx::Size px = e->calendarImage->pixelSize();
    for (int y = 0; y < int(px.height); y += 3)
        for (int x = 0; x < int(px.width); x += 3) {
            const gfx::RGBA8 p = e->calendarImage->pixelAt(x, y);
            if (p.a > 200 && p.r > 180 && p.g < 90) ++red;
            if (p.a > 200 && p.r > 220 && p.g > 220 && p.b > 220) ++whitePixels;
        }
    EXPECT_GT(red, 20);
    EXPECT_EQ(whitePixels, 0);
    // The "more" entry changes nothing.
    e->calendarColorView->selectedBlock(std::nullopt, true);
    EXPECT_EQ(e->calendarColor, gfx::Color::p3(230, 30, 30));
    h.advance(0.5);
    h.runUntilIdle();
    vl::testing::writePicture(h.snapshot(), "editor-calendar-tool.png");

    // The delete handle removes it, as a second tap on the selected tile does.
    h.tap(*e->deleteButton);
    h.runUntilIdle();
    EXPECT_EQ(e->calendarType, 0);
    EXPECT_FALSE(e->calendarImage);
    // The list has to forget its selection too; otherwise picking that tile later would count as a
    // second tap and remove the calendar.
    EXPECT_EQ(e->calendarListView->selectedIndex(), -1);
    EXPECT_TRUE(e->deleteButton->isHidden());
    EXPECT_EQ(e->calendarItem->image, gfx::imageNamed("calendar-0"));
    pick(*e, 0);
    EXPECT_EQ(e->calendarType, 1);
    // Type 1 has the smaller radius, 8 instead of 12.
    EXPECT_EQ(e->calendarImageView->layer()->cornerRadius(), 8);
    pick(*e, 0);
    // The second pick of the same tile took the calendar away, so the next pick places it again.
    EXPECT_EQ(e->calendarType, 0);
    EXPECT_TRUE(e->panButton->isHidden());

    // Closing the panel takes the border and the handles away; the next opening starts in the tint.
    pick(*e, 0);
    e->closeBottomView();
    h.advance(0.5);
    h.runUntilIdle();
    // The list is gone, which is how the editor knows that the tool is closed. The calendar itself
    // stays.
    EXPECT_FALSE(e->calendarListView);
    EXPECT_EQ(e->calendarImageView->layer()->borderWidth(), 0);
    EXPECT_TRUE(e->deleteButton->isHidden());
    e->mainMenuView(*e->menuView, e->calendarItem);
    ASSERT_TRUE(e->calendarListView);
    EXPECT_EQ(e->calendarListView->calendarTintColor(), gfx::Color::p3(230, 30, 30));
    // Type 1 was kept while the panel was closed and comes back as index 0.
    EXPECT_EQ(e->calendarListView->selectedIndex(), 0);
}

TEST_F(PhotoWallpaperCalendar, WideTabletCalendarIsNarrower) {
    Harness h("tablet-1024");
    auto e = push(h, 7);
    ASSERT_TRUE(e->iPad);
    // The picture is set by hand and the tool stays closed, so no handles are placed here.
    e->calendarImage = vl::testing::solidPicture({255, 255, 255, 255}, 350, 100);
    e->setupCalendarView();
    const gfx::Size c = e->containerView->bounds().size;
    // For a shorter side of 1024 it is 1024 x 0.68 - 60 = 636.3, where the phone's rule would give
    // 964.
    EXPECT_NEAR(e->calendarImageView->frame().width(), std::min(c.width, c.height) * 0.68 - 60, 1e-9);
}

}  // namespace
