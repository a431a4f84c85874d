// The Grid editor's resolution button (its list, titles, the typed input in both readings), the
// toolbar setting's notification, and the canvas pinch of the Device panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "controls/main_menu_view.h"
#include "controls/number_inputs.h"
#include "controls/popup_menu_view.h"
#include "grid/main_view_controller.h"
#include "platform/base/notification_center.h"
#include "platform/base/settings.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/button.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/pinch.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"

namespace {

namespace fs = std::filesystem;
using vl::MainViewController;

// Runs the editor inside a navigation controller in a 390-point test window and drives it by taps,
// pinches and direct calls, then checks its members and view frames. The tests begin with open(),
// which creates the editor that addPhotos and the other helpers use. Animations and delayed blocks
// advance only when the harness runs, so a runUntilIdle stands between an action and the checks on
// its delayed effects. Picture table, window manager and user defaults are shared by the process,
// so the fixture sets up or restores what it touches.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(c);
    return gfx::Image::make(b);
}

// Repeats the values of kSelectedBorder, which is local to grid_output_tools.cpp; a change of that
// colour has to be made here as well.
const gfx::Color kAccent = gfx::Color::displayP3(0.01569, 0.69804, 0.41569, 1);

class GridOutputTools : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        vl::installPictureTable();
        openLibrary();
        harness = std::make_unique<host::testing::Harness>("phone-390");
        // The shared window manager must point at the test window before open() builds the editor.
        vl::WindowManager::sharedInstance().window = harness->window();
    }
    // The toolbar setting is put back here and not just at the end of its test, so a fatal
    // assertion there cannot leak it into the next test. Controllers are released before the
    // harness that owns their window.
    void TearDown() override {
        (void)base::UserDefaults::standard().setBool(vl::kStoreKeySimplifyToolbar, false);
        editor.reset();
        nav.reset();
        harness.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
        LibraryFixture::TearDown();
    }
    // The returned reference is valid until TearDown resets the editor. The run at the end lets
    // the first layout finish before a test reads frames.
    MainViewController& open() {
        editor = ui::makeController<MainViewController>();
        nav = ui::makeController<vl::BaseNavigationController>(editor);
        harness->window()->setRootViewController(nav);
        harness->runUntilIdle();
        return *editor;
    }
    void addPhotos(int count, int w = 300, int h = 200) {
        std::vector<vl::GridPhotoSource> photos;
        // The red value grows by 60 per photo to tell them apart. It wraps after the fifth: 60 * 5
        // = 300 becomes 44.
        for (int i = 0; i < count; ++i) photos.push_back(solid(w, h, {std::uint8_t(60 * i), 90, 200, 255}));
        editor->appendPhotos(photos);
        harness->runUntilIdle();
    }
    // Returns no titles when the list is closed, so a test has to open it before indexing into the
    // result.
    std::vector<std::string> rowTitles() {
        std::vector<std::string> titles;
        if (editor->resolutionPopupView)
            for (const auto& row : editor->resolutionPopupView->dataSource) titles.push_back(row->title);
        return titles;
    }
    // A tap beside the input bar closes the input.
    void dismissInput() {
        // The point is at the middle of the 390-point width, 20 points above the bottom edge.
        // Closing the input is also what commits the typed text, through dismissBlock.
        harness->tap(gfx::Point{195, editor->view()->bounds().height() - 20});
        harness->runUntilIdle(0.6);
    }
    std::unique_ptr<host::testing::Harness> harness;
    std::shared_ptr<MainViewController> editor;
    std::shared_ptr<vl::BaseNavigationController> nav;
};

TEST_F(GridOutputTools, TheResolutionListFollowsTheLayoutAndPicksARow) {
    auto& e = open();
    // No photo: the button neither selects nor opens the list.
    harness->tap(*e.resolutionButton);
    harness->runUntilIdle();
    EXPECT_FALSE(e.resolutionButton->isSelected());
    EXPECT_FALSE(e.resolutionPopupView);

    // Two 3:2 photos in the 390-point strip: a canvas of 390 x 520.
    addPhotos(2);
    ASSERT_EQ(e.collectionContentWidth, 390);
    // Each 300 x 200 photo scaled to a width of 390 is 260 high, and two of them stacked make 520.
    ASSERT_EQ(e.collectionContentHeight, 520);
    EXPECT_EQ(e.resolutionButton->title(ui::ControlState::Normal), std::optional<std::string>("3024"));
    harness->tap(*e.resolutionButton);
    // Half a second outlasts the 0.3 s opening animation, so the frame read below is the final
    // one.
    harness->runUntilIdle(0.5);
    EXPECT_TRUE(e.resolutionButton->isSelected());
    EXPECT_TRUE(e.resolutionButton->isEnabled());
    EXPECT_EQ(e.resolutionButton->layer()->borderColor(), kAccent);
    ASSERT_TRUE(e.resolutionPopupView);
    // The canvas ratio is 390 / 520 = 0.75 and the resolution is the width here: 640 / 0.75 =
    // 853.3 is cut to 853, and 3024 gives 4032.
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"640x853", "720x960", "1080x1440", "1920x2560", "3024x4032",
                                                     "4032x5376", "More"}));
    EXPECT_EQ(e.resolutionPopupView->selectedIndex(), 4);
    const gfx::Rect button = e.resolutionButton->convertRectTo(e.resolutionButton->bounds(), e.view().get());
    const double cx = button.center().x;
    // The button sits near the right edge, so the expected width follows the same room-or-200 rule
    // as showResolutionPopup.
    const double width = std::min(2 * (390 - cx - 15), 200.0);
    const gfx::Rect popup = e.resolutionPopupView->frame();
    EXPECT_NEAR(popup.width(), width, 1e-6);
    EXPECT_NEAR(popup.height(), 7 * 50 + 12, 1e-6);
    EXPECT_NEAR(popup.center().x, cx, 1e-6);
    EXPECT_NEAR(popup.y(), e.navigationView->frame().maxY(), 1e-6);

    // A row: the resolution and the title at once, the list closes 0.3 s later.
    e.resolutionPopupView->selectedBlock(2);
    EXPECT_EQ(e.resolution, 1080);
    EXPECT_EQ(e.resolutionButton->title(ui::ControlState::Normal), std::optional<std::string>("1080"));
    // Checked before the harness runs again, while the delayed dismissal is still pending.
    EXPECT_TRUE(e.resolutionPopupView);
    harness->runUntilIdle(0.5);
    EXPECT_FALSE(e.resolutionPopupView);
    EXPECT_FALSE(e.resolutionButton->isSelected());
    EXPECT_EQ(e.resolutionButton->layer()->borderColor(), e.itemBorderColor);

    // 5760 in a grid, then the strip: no row is marked, the export keeps 5760.
    e.gridTypePicked(2);
    harness->tap(*e.resolutionButton);
    harness->runUntilIdle(0.5);
    // Seven resolutions and "More". This layout's list has one entry more than the strip's, which
    // is how 5760 can be picked here and be missing there.
    ASSERT_EQ(rowTitles().size(), 8u);
    e.resolutionPopupView->selectedBlock(5);
    harness->runUntilIdle(0.5);
    EXPECT_EQ(e.resolution, 5760);
    e.gridTypePicked(1);
    harness->tap(*e.resolutionButton);
    harness->runUntilIdle(0.5);
    ASSERT_TRUE(e.resolutionPopupView);
    EXPECT_EQ(e.resolutionPopupView->selectedIndex(), -1);
    // The vertical strip measures the resolution as width, so the export's width is compared, with
    // one pixel left for rounding.
    EXPECT_NEAR(e.prepareExport().scale.outWidth, 5760, 1);

    // Opening a tool closes the list.
    e.mainMenuView(*e.menuView, e.ratioItem);
    // The run covers both the closing of the list and the tool's panel sliding in.
    harness->runUntilIdle(0.6);
    EXPECT_FALSE(e.resolutionPopupView);
    EXPECT_FALSE(e.resolutionButton->isSelected());
}

TEST_F(GridOutputTools, TheTypedResolutionIsTheWidthOrTheStripHeightAndIsChecked) {
    auto& e = open();
    addPhotos(2);
    // A layout other than 0, so the left field holds the resolution and is the one read back.
    e.gridTypePicked(2);
    struct Case {
        const char* typed;
        long expected;
    };
    // Empty and zero keep the resolution; long digit strings are clamped.
    const Case cases[] = {{"2000", 2000}, {"", 2000}, {"0", 2000}, {"99999999999999999999", 32768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        harness->tap(*e.resolutionButton);
        harness->runUntilIdle(0.5);
        ASSERT_TRUE(e.resolutionPopupView);
        // The index just past the resolutions is the "More" row; calling the block directly stands
        // in for a tap on it.
        e.resolutionPopupView->selectedBlock(long(e.resolutionArray.size()));   // "More"
        harness->runUntilIdle(0.5);
        EXPECT_FALSE(e.resolutionPopupView);
        // The input view is kept after it closes, so its existence alone proves nothing; the
        // superview tells whether it is showing.
        ASSERT_TRUE(e.inputPopupView && e.inputPopupView->superview());
        // The width field shows the resolution and has the keyboard.
        EXPECT_EQ(e.inputPopupView->leftTextField()->text(), std::to_string(e.resolution));
        EXPECT_TRUE(e.inputPopupView->leftTextField()->isFirstResponder());
        // Computed in float like the editor's own ratio. A double quotient could differ by more
        // than the 1e-9 allowed below.
        const float ratio = float(e.collectionContentWidth) / float(e.collectionContentHeight);
        EXPECT_NEAR(e.inputPopupView->targetRatio(), double(ratio), 1e-9);
        e.inputPopupView->leftTextField()->setText(c.typed);
        dismissInput();
        EXPECT_FALSE(e.inputPopupView->superview());
        EXPECT_EQ(e.resolution, c.expected);
        EXPECT_EQ(e.resolutionButton->title(ui::ControlState::Normal), std::optional<std::string>(std::to_string(c.expected)));
        EXPECT_FALSE(e.resolutionButton->isSelected());
    }

    // The horizontal strip: the rows and the input read the resolution as the output's height.
    e.gridTypePicked(0);
    e.resolution = 1080;
    // The resolution was assigned directly, without a pick, so the button's title has to be
    // refreshed by hand.
    e.setupResolutionButton();
    harness->tap(*e.resolutionButton);
    harness->runUntilIdle(0.5);
    const float a = float(e.collectionContentWidth) / float(e.collectionContentHeight);
    ASSERT_FALSE(rowTitles().empty());
    // The third row is 1080. The width repeats the editor's steps, a float ratio widened to double
    // and then cut to a whole number, so both sides lose the same fraction.
    EXPECT_EQ(rowTitles()[2], std::to_string(long(1080.0 * double(a))) + "x1080");
    e.resolutionPopupView->selectedBlock(long(e.resolutionArray.size()));
    harness->runUntilIdle(0.5);
    ASSERT_TRUE(e.inputPopupView);
    EXPECT_EQ(e.inputPopupView->rightTextField()->text(), "1080");
    EXPECT_EQ(e.inputPopupView->leftTextField()->text(), std::to_string(long(double(a) * 1080)));
    EXPECT_TRUE(e.inputPopupView->rightTextField()->isFirstResponder());
    // In this layout the right field is the one read back, so the new value must be typed there.
    e.inputPopupView->rightTextField()->setText("1500");
    dismissInput();
    EXPECT_EQ(e.resolution, 1500);
    // The same number now governs the export's height, where the earlier test compared the width.
    EXPECT_NEAR(e.prepareExport().scale.outHeight, 1500, 1);
}

TEST_F(GridOutputTools, TheToolbarSettingRebuildsTheMenu) {
    auto& e = open();
    addPhotos(2);
    const double bottom = e.safeBottom();
    EXPECT_DOUBLE_EQ(e.tabView->frame().height(), vl::hostedMenuHeight() + bottom);
    (void)base::UserDefaults::standard().setBool(vl::kStoreKeySimplifyToolbar, true);
    // The setting is written before the post. The heights are read without running the harness in
    // between, so the menu must be rebuilt during the post itself.
    base::NotificationCenter::defaultCenter().post("NOTIFICATION_SIMPLIFY_TOOLBAR");
    EXPECT_DOUBLE_EQ(e.tabView->frame().height(), 44 + bottom);
    // The lower menu must stay attached to the bottom: the top edge moves down and the bottom edge
    // does not.
    EXPECT_DOUBLE_EQ(e.tabView->frame().maxY(), e.view()->bounds().height());
    (void)base::UserDefaults::standard().setBool(vl::kStoreKeySimplifyToolbar, false);
    base::NotificationCenter::defaultCenter().post("NOTIFICATION_SIMPLIFY_TOOLBAR");
    EXPECT_DOUBLE_EQ(e.tabView->frame().height(), vl::hostedMenuHeight() + bottom);
}

TEST_F(GridOutputTools, ThePinchScalesTheCanvasOnlyWhileTheDevicePanelIsOpen) {
    auto& e = open();
    addPhotos(2);
    ASSERT_TRUE(e.containerPinchGesture);
    const gfx::Rect start = e.containerView->frame();
    // Closed panel: the pinch is off.
    harness->pinch(*e.containerView, 0.5);
    harness->runUntilIdle();
    EXPECT_EQ(e.containerView->frame(), start);
    // The fingers lifted on the photo they landed on, which opens it in the single-photo editor.
    ASSERT_TRUE(e.navigationController());
    if (e.navigationController()->topViewController() != &e) e.navigationController()->popViewControllerAnimated(false);
    harness->runUntilIdle();

    e.mainMenuView(*e.menuView, e.phoneItem);
    harness->runUntilIdle(0.6);
    EXPECT_TRUE(e.containerPinchGesture->isEnabled());
    // The frame is taken again, since the Device panel has opened since the first reading and may
    // have changed the layout.
    const gfx::Rect before = e.containerView->frame();
    harness->pinch(*e.containerView, 0.5);
    harness->runUntilIdle();
    const gfx::Rect after = e.containerView->frame();
    // A wide band around 0.5 is used because the action handles only the Changed and Cancelled
    // states, so the applied total need not match the gesture exactly.
    EXPECT_LT(after.width(), before.width() * 0.8);
    EXPECT_GT(after.width(), before.width() * 0.3);
    EXPECT_NEAR(after.width() / before.width(), after.height() / before.height(), 1e-6);
    // The centre must hold because the action resizes through the bounds; setting a frame from the
    // top left corner would shift it.
    EXPECT_NEAR(after.center().x, before.center().x, 1e-6);
    EXPECT_NEAR(after.center().y, before.center().y, 1e-6);

    e.bottomDoneAction();
    harness->runUntilIdle(0.8);
    // Done closes the Device panel and must switch the pinch off again, so that later pinches
    // leave the canvas alone.
    EXPECT_FALSE(e.containerPinchGesture->isEnabled());
}

}  // namespace
