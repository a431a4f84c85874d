// The Grid editor's Watermark panel with the application's watermark editor: the panel's changes
// reach the canvas at once, the user's own picture becomes the watermark, the export saved to the
// library carries it at the measured place, the keyboard of the panel's text field leaves the header
// and the first row visible, and closing stores the settings for the next editor.
// The single-photo editor's panel is the same editor with the full-canvas style.
// Pictures: "grid-watermark-panel.png", "grid-watermark-canvas.png", "grid-watermark-export.jpg" and
// "photo-editor-watermark.png" in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "controls/gradient_bg_button.h"
#include "editor/lab_blur_watermark_panels.h"
#include "grid/edit_view_controller.h"
#include "grid/main_view_controller.h"
#include "marks/lab_watermark_editor.h"
#include "marks/watermark_setting_view.h"
#include "marks/watermark_styles.h"
#include "panels/save_sheet_view.h"
#include "picker/photo_picker_view_controller.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/ui/button.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/layer.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace {

namespace fs = std::filesystem;
using vl::MainViewController;

// An opaque picture of a single colour, so a sampled pixel shows which picture it came from.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(c);
    return gfx::Image::make(b);
}

// Compares each channel on its own and ignores alpha. The tolerance absorbs small shifts from JPEG
// coding, yet kRed and kBlue lie 220 apart in red, so no pixel can match both.
bool near(gfx::RGBA8 p, gfx::RGBA8 c, int tolerance = 24) {
    return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance;
}

fs::path outDir() {
    const fs::path dir = fs::path(VL_BUILD_ROOT) / "test-output" / "grid";
    fs::create_directories(dir);
    return dir;
}

constexpr gfx::RGBA8 kBlue{20, 40, 220, 255};
constexpr gfx::RGBA8 kRed{240, 20, 20, 255};

// Hosts an editor in a phone harness on top of the test photo library. The Grid tests call open
// first and openPanel second, since openPanel works on the editor that open stored.
class GridWatermarkPanel : public photos::testing::LibraryFixture {
protected:
    // The panel is registered before any editor exists, because openPanel expects the editor to
    // create a WatermarkSettingView. The window is handed to the WindowManager singleton so that
    // code going through it reaches the harness.
    void SetUp() override {
        LibraryFixture::SetUp();
        vl::installPictureTable();
        vl::registerWatermarkStyles();
        vl::registerLabWatermarkPanel();
        openLibrary();
        harness = std::make_unique<host::testing::Harness>("phone-390");
        vl::WindowManager::sharedInstance().window = harness->window();
    }
    // The registration and the WindowManager outlive a test, so both are reset for the next one.
    // The controllers are released before the harness whose window shows them.
    void TearDown() override {
        vl::registerLabWatermarkEditor(nullptr);
        editor.reset();
        nav.reset();
        harness.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
        LibraryFixture::TearDown();
    }
    // Shows the editor inside a navigation controller, which presentedPicker needs later. The
    // window settles before the photos are appended, and both photos are the same blue, so any red
    // on the canvas must come from the watermark.
    MainViewController& open() {
        editor = ui::makeController<MainViewController>();
        nav = ui::makeController<vl::BaseNavigationController>(editor);
        harness->window()->setRootViewController(nav);
        harness->runUntilIdle();
        std::vector<vl::GridPhotoSource> photos{solid(300, 200, kBlue), solid(300, 200, kBlue)};
        editor->appendPhotos(photos);
        harness->runUntilIdle();
        return *editor;
    }
    // Calls the menu's callback directly and lets 0.6 s pass for the panel to open. The reference
    // belongs to the editor and must not be used after bottomDoneAction, which drops the panel.
    vl::WatermarkSettingView& openPanel() {
        editor->mainMenuView(*editor->menuView, editor->watermarkItem);
        harness->runUntilIdle(0.6);
        auto* panel = dynamic_cast<vl::WatermarkSettingView*>(editor->watermarkSettingView.get());
        EXPECT_TRUE(panel);
        return *panel;
    }
    // The export saved to the library, decoded again.
    gfx::ImagePtr exportThroughTheLibrary() {
        editor->saveAction(editor->nextButton.get());
        harness->runUntilIdle();
        EXPECT_TRUE(editor->saveSheetView);
        if (!editor->saveSheetView) return nullptr;
        // Taken before the save starts, so the loop waits for this save and not for an earlier
        // one.
        const long saves = editor->finishedSaves;
        editor->saveSheetView->saveBlock(vl::SaveSheetSaveTypeAlbum);
        // Gives up after 400 rounds of 0.05 s, 20 s of harness time, so a save that never ends
        // fails the status check and does not hang the run. The empty block makes each round wait
        // for work already queued in the library.
        for (int i = 0; i < 400 && editor->finishedSaves <= saves; ++i) {
            harness->runUntilIdle(0.05);
            library().queue().sync([] {});
        }
        EXPECT_EQ(editor->lastSaveStatus, vl::SaveSheetStatusSaved);
        // The export was added last, so the newest asset is the one just saved.
        auto newest = library().fetchAssets(photos::FetchOptions::newestFirst(1));
        if (newest.count() != 1) return nullptr;
        const fs::path file = library().assetFilePath(newest.firstObject().value());
        fs::copy_file(file, outDir() / "grid-watermark-export.jpg", fs::copy_options::overwrite_existing);
        // Decoding the stored file puts the encoder and the library under test too, not just the
        // rendering. The result is null when no asset is found, and the caller has to check for
        // it.
        return gfx::imageWithContentsOfFile(file.string());
    }
    std::unique_ptr<host::testing::Harness> harness;
    std::shared_ptr<MainViewController> editor;
    std::shared_ptr<vl::BaseNavigationController> nav;
};

// The picker is presented inside a navigation controller of its own, so two casts are needed. Null
// means that nothing, or something else, is presented.
vl::PhotoPickerViewController* presentedPicker(MainViewController& e) {
    auto* nav = dynamic_cast<ui::NavigationController*>(e.navigationController()->presentedViewController());
    return nav ? dynamic_cast<vl::PhotoPickerViewController*>(nav->topViewController()) : nullptr;
}

TEST_F(GridWatermarkPanel, StylesAndSlidersReachTheCanvasAtOnce) {
    auto& e = open();
    vl::WatermarkSettingView& panel = openPanel();
    EXPECT_EQ(e.bottomPanel.titleLabel->text(), "Watermark");
    // Compares pointers: the panel has to edit the editor's own watermark, since a copy would
    // never reach the canvas.
    EXPECT_EQ(panel.watermarkNode(), e.watermark);
    ASSERT_TRUE(e.markMoreButton);
    EXPECT_DOUBLE_EQ(e.markMoreButton->center().x, e.bottomPanel.closeButton->frame().x() - 25);
    EXPECT_TRUE(e.watermarkLayer->isHidden());   // type 1: nothing on the canvas
    // The canvas moves into the space above the panel, never above the screen's top.
    const gfx::Rect canvas = e.containerView->frame();
    EXPECT_GE(canvas.y(), 0);
    EXPECT_LE(canvas.maxY(), e.bottomPanel.containerView->frame().y() + 1e-6);
    // The title bar is faded out while the panel is open; the end of the test checks that it comes
    // back.
    EXPECT_DOUBLE_EQ(e.navigationView->alpha(), 0);

    // A style: rendered at once and shown over the canvas.
    const auto& types = panel.dataSource();
    // Looks the style up by its type, so the test does not depend on the order of the rows.
    const auto row = std::find(types.begin(), types.end(), 2L);
    ASSERT_NE(row, types.end());
    panel.selectRow(long(row - types.begin()));
    EXPECT_EQ(e.watermark->type, 2);
    // No time passes between the selection and this check, which is what shows that the picture is
    // rendered synchronously.
    ASSERT_TRUE(e.watermark->image);
    EXPECT_EQ(e.watermarkLayer->contents(), e.watermark->image);
    EXPECT_FALSE(e.watermarkLayer->isHidden());

    // Size and position only place the layer again, in canvas fractions.
    panel.sizeChanged(0.4);
    panel.positionXChanged(0.25);
    panel.positionYChanged(0.75);
    // Size and position are fractions of the canvas and not of the screen. On a canvas 390 wide,
    // 0.4 gives a layer 156 wide and 0.25 puts its centre at 97.5.
    const double W = double(e.collectionContentWidth), H = double(e.collectionContentHeight);
    EXPECT_NEAR(e.watermarkLayer->bounds().width(), 0.4 * W, 1e-6);
    EXPECT_NEAR(e.watermarkLayer->position().x, 0.25 * W, 1e-6);
    EXPECT_NEAR(e.watermarkLayer->position().y, 0.75 * H, 1e-6);
    harness->runUntilIdle();
    ASSERT_TRUE(harness->snapshotToPNG((outDir() / "grid-watermark-panel.png").string()).ok());
    // Opacity is part of the rendered picture: a new picture at once.
    const gfx::ImagePtr before = e.watermark->image;
    panel.alphaChanged(0.5);
    EXPECT_DOUBLE_EQ(e.watermark->alpha, 0.5);
    EXPECT_NE(e.watermark->image, before);
    EXPECT_EQ(e.watermarkLayer->contents(), e.watermark->image);

    // Closing stores the settings: the next editor has the size and place, never the type.
    e.bottomDoneAction();
    harness->runUntilIdle(0.8);
    EXPECT_FALSE(e.watermarkSettingView);
    EXPECT_FALSE(e.markMoreButton);
    EXPECT_DOUBLE_EQ(e.navigationView->alpha(), 1);
    EXPECT_GE(e.containerView->frame().y(), e.navigationView->frame().maxY());
    // A second editor is only constructed and never shown, so the values checked here are loaded
    // at construction. The type is back at 1 although 2 was chosen above.
    auto next = ui::makeController<MainViewController>();
    EXPECT_EQ(next->watermark->type, 1);
    EXPECT_NEAR(next->watermark->ratio, 0.4, 1e-6);
    EXPECT_NEAR(next->watermark->position.x, 0.25, 1e-6);
    EXPECT_NEAR(next->watermark->position.y, 0.75, 1e-6);
}

TEST_F(GridWatermarkPanel, OwnPictureOnTheCanvasAndInTheSavedExport) {
    auto& e = open();
    vl::WatermarkSettingView& panel = openPanel();
    // A quarter of the width, centred, gives a square whose edges can be worked out for both the
    // screen and the export.
    panel.sizeChanged(0.25);
    panel.positionXChanged(0.5);
    panel.positionYChanged(0.5);
    harness->tap(*e.markMoreButton);
    harness->runUntilIdle();
    vl::PhotoPickerViewController* picker = presentedPicker(e);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->core().maxCount, 1);
    EXPECT_EQ(picker->core().minCount, 1);
    // Feeds the selection straight into the picker's block, so no library photo has to be tapped;
    // the test then dismisses the picker itself.
    picker->core().selectedBlock(vl::PickedMediaList::make({vl::MediaItem::ofImage(solid(100, 100, kRed))}));
    e.navigationController()->presentedViewController()->dismiss(false);
    harness->runUntilIdle();
    // The picked picture turns the watermark into type 13, and the same node stays bound to the
    // panel.
    EXPECT_EQ(e.watermark->type, 13);
    EXPECT_FALSE(e.isMark);
    EXPECT_EQ(panel.watermarkNode(), e.watermark);
    EXPECT_EQ(e.watermarkLayer->contents(), e.watermark->image);

    // On screen: the red square sits at the middle of the canvas, a quarter of its width wide.
    e.bottomDoneAction();
    harness->runUntilIdle(0.8);
    const std::string shot = (outDir() / "grid-watermark-canvas.png").string();
    ASSERT_TRUE(harness->snapshotToPNG(shot).ok());
    auto screen = gfx::imageWithContentsOfFile(shot);
    ASSERT_TRUE(screen);
    // Snapshot pixels per point, needed because the frames are in points and pixelAt counts
    // pixels.
    const double s = screen->pixelSize().width / e.view()->bounds().width();
    const gfx::Rect canvas = e.containerView->frame();
    const gfx::Point mid = canvas.center();
    // Half of the square's side, as 0.125 is half of 0.25: 48.75 pt on a canvas 390 wide.
    const double half = 0.125 * double(e.collectionContentWidth);
    auto screenAt = [&](double x, double y) { return screen->pixelAt(int(x * s), int(y * s)); };
    EXPECT_TRUE(near(screenAt(mid.x, mid.y), kRed));
    // Samples 3 pt inside the corner and, below, 3 pt outside the edges. The margin keeps blended
    // edge pixels out and still pins the size closely.
    EXPECT_TRUE(near(screenAt(mid.x + half - 3, mid.y + half - 3), kRed));
    EXPECT_TRUE(near(screenAt(mid.x + half + 3, mid.y + 20), kBlue));   // beside the seam between the photos
    EXPECT_TRUE(near(screenAt(mid.x, mid.y - half - 3), kBlue));

    // The export: 780 pixels wide, the square 195 pixels wide at the middle.
    e.resolution = 780;
    auto out = exportThroughTheLibrary();
    ASSERT_TRUE(out);
    const gfx::Size px = out->pixelSize();
    EXPECT_EQ(px.width, 780);
    // For a width of 780 r is 97.5, so the square runs from 292.5 to 487.5. The samples 4 pixels
    // either side of its left edge fall on columns 296, red, and 288, blue.
    const double cx = px.width / 2, cy = px.height / 2, r = 0.125 * px.width;
    EXPECT_TRUE(near(out->pixelAt(int(cx), int(cy)), kRed));
    EXPECT_TRUE(near(out->pixelAt(int(cx - r + 4), int(cy - r + 4)), kRed));
    EXPECT_TRUE(near(out->pixelAt(int(cx + r - 4), int(cy + r - 4)), kRed));
    EXPECT_TRUE(near(out->pixelAt(int(cx - r - 4), int(cy)), kBlue));
    EXPECT_TRUE(near(out->pixelAt(int(cx), int(cy + r + 4)), kBlue));
    EXPECT_TRUE(near(out->pixelAt(10, 10), kBlue));
}

TEST_F(GridWatermarkPanel, TheKeyboardLeavesTheHeaderAndTheFirstRowVisible) {
    auto& e = open();
    vl::WatermarkSettingView& panel = openPanel();
    // The panel's frame before the keyboard appears, used both to choose the expected case and to
    // check the return.
    const gfx::Rect rest = e.bottomPanel.containerView->frame();
    const double H = e.view()->bounds().height();
    ASSERT_TRUE(panel.watermarkTextField()->becomeFirstResponder());
    harness->runUntilIdle(0.6);
    ASSERT_TRUE(ui::Keyboard::shared().isVisible());
    const double kh = ui::Keyboard::shared().frame().height();
    // A keyboard without height would let the checks below pass without testing anything.
    ASSERT_GT(kh, 0);
    EXPECT_DOUBLE_EQ(e.keyboardHeight, kh);
    const gfx::Rect raised = e.bottomPanel.containerView->frame();
    // The header takes 50 and the first row 54, so 104 must stay free above the keyboard. With H =
    // 844 and kh = 336, a panel 400 high is too low, as 440 > 400, and its top has to move to 844
    // - 336 - 104 = 404. A panel high enough already stays where it is.
    if (50 + 54 + kh > rest.height())
        EXPECT_NEAR(raised.y(), H - kh - 104, 1e-6);
    else
        EXPECT_NEAR(raised.y(), rest.y(), 1e-6);
    EXPECT_NEAR(e.bottomY, raised.y(), 1e-6);
    // Giving up the focus hides the keyboard, and the panel has to return to exactly the frame it
    // had before.
    panel.watermarkTextField()->resignFirstResponder();
    harness->runUntilIdle(0.6);
    EXPECT_NEAR(e.bottomPanel.containerView->frame().y(), rest.y(), 1e-6);
    EXPECT_NEAR(e.bottomY, rest.y(), 1e-6);
}

// The single-photo editor's Watermark panel: the application's editor with the full-canvas style,
// bound to the photo's own watermark, whose style shows over the photo at once.
TEST_F(GridWatermarkPanel, TheSinglePhotoEditorsPanelIsTheFullEditorOnThePhotosOwnWatermark) {
    // This test does not call open: it builds its own editor around one photo node and leaves the
    // editor member null.
    auto node = vl::ImageNode::make();
    node->setupWithPhoto(solid(300, 200, kBlue), -1);
    auto photo = vl::EditViewController::initWithImageNode(node);
    nav = ui::makeController<vl::BaseNavigationController>(photo);
    harness->window()->setRootViewController(nav);
    harness->runUntilIdle();
    photo->mainMenuView(*photo->menuView, photo->watermarkItem);
    harness->advance(0.6);
    harness->runUntilIdle();
    auto* panel = dynamic_cast<vl::WatermarkSettingView*>(photo->watermarkSettingView.get());
    ASSERT_TRUE(panel);
    // Distinguishes this panel from a plain one: the full-canvas style is on offer.
    EXPECT_TRUE(panel->allowFull());
    ASSERT_TRUE(node->watermark);
    // The same pointer check as for the Grid editor, except that here the watermark belongs to the
    // photo's node and not to the editor.
    EXPECT_EQ(panel->watermarkNode(), node->watermark);
    const auto& types = panel->dataSource();
    EXPECT_EQ(types.back(), 9L);   // the full-canvas style comes last
    const auto row = std::find(types.begin(), types.end(), 2L);
    ASSERT_NE(row, types.end());
    panel->selectRow(long(row - types.begin()));
    EXPECT_EQ(node->watermark->type, 2);
    ASSERT_TRUE(node->watermark->image);
    EXPECT_EQ(photo->watermarkLayer->contents(), node->watermark->image);
    EXPECT_FALSE(photo->watermarkLayer->isHidden());
    harness->runUntilIdle();
    ASSERT_TRUE(harness->snapshotToPNG((outDir() / "photo-editor-watermark.png").string()).ok());
    photo->bottomDoneAction();
    harness->runUntilIdle(0.8);
    EXPECT_FALSE(photo->watermarkSettingView);
    // Releases the navigation controller while the local photo editor is still alive; TearDown
    // then finds the pointer already empty.
    nav.reset();
}

}  // namespace
