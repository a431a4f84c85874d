/*
 * The screen runs in a simulated phone window over a temporary photo library, and the tests call
 * its actions directly instead of sending touches. Most follow one path: open the screen, hand it
 * a picker selection, close the picker to commit it, then act and compare the nodes, the stored
 * settings or the library. Animations are moved on through the harness clock, while the save is
 * awaited because it works off the main thread. Some steps also write pictures to test-output for
 * people to look at.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell/window_manager.h"
#include "marks/add_watermark_view_controller.h"
#include "picker/picker_test_support.h"
#include "platform/base/keyed_archive.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/request_test_support.h"
#include "platform/services/share_sheet.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/make.h"
#include "app/shell/base_navigation_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "toolkit/watermark_settings.h"

namespace {

namespace fs = std::filesystem;
using vl::AddWatermarkViewController;

gfx::ImagePtr solid(int w, int h, gfx::RGBA8 colour) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipFirst);
    b->fill(colour);
    return gfx::Image::make(b);
}

// The fixture builds the library first, then the harness, and takes them down in reverse, so the
// screen is gone before the window and library it uses.
class AddWatermarkScreen : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        vl::registerWatermarkStyles();
        harness = std::make_unique<host::testing::Harness>("phone-390");
        // The window manager is a shared instance and each test has a new harness, so it is
        // pointed at the current window every time.
        vl::WindowManager::sharedInstance().window = harness->window();
    }
    void TearDown() override {
        screen.reset();
        harness.reset();
        LibraryFixture::TearDown();
    }
    // Each call replaces the screen. After a second call in one test, the reference from the first
    // must no longer be used, since the fixture has given up its hold on that controller.
    AddWatermarkViewController& open() {
        screen = ui::makeController<AddWatermarkViewController>();
        harness->window()->setRootViewController(ui::makeController<vl::BaseNavigationController>(screen));
        harness->runUntilIdle();
        return *screen;
    }
    // The items are the whole current selection, not an addition to the previous one. isAdd makes
    // the screen take them as photos.
    void pick(const std::vector<vl::MediaItem>& items) {
        screen->isAdd = true;
        screen->pickerSelected(items);
    }
    // Each picture is 400 x 300, the size the ratio test calculates with. The red value steps by
    // 60 to tell them apart: 0, 60, 120; from i = 5 on it would wrap round (300 becomes 44).
    static std::vector<vl::MediaItem> pictures(int n) {
        std::vector<vl::MediaItem> items;
        for (int i = 0; i < n; ++i) items.push_back(vl::MediaItem::ofImage(solid(400, 300, {std::uint8_t(60 * i), 100, 200, 255})));
        return items;
    }
    void snapshot(const char* name) {
        const fs::path dir = fs::path(VL_BUILD_ROOT) / "test-output";
        fs::create_directories(dir);
        // A fatal assertion in a helper leaves only the helper; the calling test continues. The
        // picture is written, not compared with a reference.
        ASSERT_TRUE(harness->snapshotToPNG((dir / name).string()).ok());
    }
    std::unique_ptr<host::testing::Harness> harness;
    std::shared_ptr<AddWatermarkViewController> screen;
};

TEST_F(AddWatermarkScreen, StartsFromTheStoredSettingsOrTheShotOnStyle) {
    // Only the device name is stored, not the watermark settings, so the screen takes the fallback
    // branch and uses the stored name as its subtitle.
    base::UserDefaults::standard().set("StoreKey_DeviceName", base::Value(std::string("Cam")));
    auto& s = open();
    EXPECT_EQ(s.watermarkNode->type, vl::WatermarkTypeShotOn);
    EXPECT_EQ(s.watermarkNode->subtitle, "Cam");
    EXPECT_TRUE(s.watermarkNode->image);
    EXPECT_FALSE(s.placeholderView->isHidden());
    EXPECT_TRUE(s.clearButton->isHidden());
    // Opening the screen must not write the settings, even though it filled the node with
    // defaults.
    EXPECT_TRUE(base::UserDefaults::standard().object(vl::WatermarkSettings::kStoreKey).isNull());

    // The settings are archived as strings, with the position as two numbers joined by a comma;
    // the differing count of decimals must not matter.
    base::UserDefaults::standard().set(vl::WatermarkSettings::kStoreKey,
                                       base::Value(base::archiveDictionaryOfStrings({{"type", "12"}, {"position", "0.30,0.800000"}})));
    auto& again = open();
    EXPECT_EQ(again.watermarkNode->type, 12);
    EXPECT_EQ(again.watermarkNode->position, gfx::Point(0.3f, 0.8f));
}

TEST_F(AddWatermarkScreen, AddModeFollowsTheSelectionAndCommitsOnClose) {
    auto& s = open();
    const auto items = pictures(3);
    pick(items);
    EXPECT_EQ(s.dataSource.size(), 3u);
    // While the picker is open the selection shows only in dataSource; pickerClosed commits it to
    // srcSource.
    EXPECT_TRUE(s.srcSource.empty());
    std::set<std::int64_t> ids;
    for (const auto& n : s.dataSource) {
        ids.insert(n->nid);
        EXPECT_TRUE(n->forWatermark);
        EXPECT_EQ(n->watermark->image, s.watermarkNode->image);   // the same picture, not a copy
        EXPECT_NE(n->watermark, s.watermarkNode);
    }
    EXPECT_EQ(ids.size(), 3u);   // one selection, one millisecond: still distinct
    // The second selection leaves out the middle photo, so the list must shrink from three to two
    // instead of growing to five.
    pick({items[0], items[2]});
    EXPECT_EQ(s.dataSource.size(), 2u);
    s.pickerClosed();
    EXPECT_EQ(s.srcSource.size(), 2u);
    EXPECT_FALSE(s.clearButton->isHidden());
    EXPECT_TRUE(s.placeholderView->isHidden());
    // The first deletion moves the remaining photo to index 0, so the same expression then names
    // the other node. Both lists must end up empty for the placeholder to return.
    s.deleteNode(s.srcSource[0]->nid);
    s.deleteNode(s.srcSource[0]->nid);
    EXPECT_TRUE(s.dataSource.empty());
    EXPECT_FALSE(s.placeholderView->isHidden());
}

TEST_F(AddWatermarkScreen, RatioRecropsEveryPhotoAndTheCells) {
    auto& s = open();
    pick(pictures(2));
    s.pickerClosed();
    s.ratioAction();
    s.ratioChanged(1, true, 16.0 / 9);
    for (const auto& n : s.srcSource) {
        // The ratios are fractions of the 400 x 300 photo, so they are turned back into pixels
        // first. A full-width crop is 400 x 225, with a height ratio of 0.75, and 400 / 225 is
        // 16:9.
        EXPECT_NEAR(n->widthRatio * 400 / (n->heightRatio * 300), 16.0 / 9, 1e-9);
    }
    const gfx::Size item = s.itemSize();
    EXPECT_NEAR(item.width / item.height, 16.0 / 9, 1e-9);
    EXPECT_EQ(s.menuView->ratioString(), "16:9");
    s.ratioChanged(0, false, -1);   // "Auto" again: applied
    for (const auto& n : s.srcSource) EXPECT_EQ(n->widthRatio, 1);
    // "Auto" passes -1, for which itemSize gives square items whatever the shape of the photos.
    EXPECT_EQ(s.itemSize().width, s.itemSize().height);
    s.bottomDoneAction();
    // Moves the clock on so that closing the panel can finish before the stored settings are
    // checked.
    harness->advance(1);
    EXPECT_TRUE(base::UserDefaults::standard().object(vl::WatermarkSettings::kStoreKey).isNull());   // the ratio panel stores nothing
}

TEST_F(AddWatermarkScreen, WatermarkEditsReachEveryPhotoAndRenderOnlyWhenTheyMust) {
    auto& s = open();
    pick(pictures(2));
    s.pickerClosed();
    s.watermarkAction();
    harness->advance(1);
    ASSERT_TRUE(s.watermarkSettingView);
    auto& panel = *s.watermarkSettingView;
    const gfx::ImagePtr first = s.watermarkNode->image;
    panel.alphaChanged(0.5);
    panel.sizeChanged(0.3);
    // The pointers are compared: the same image object means nothing was rendered. Opacity and
    // size are plain values on the node, and the loop checks that they reach each photo.
    EXPECT_EQ(s.watermarkNode->image, first);   // opacity and size never re-render
    for (const auto& n : s.srcSource) {
        EXPECT_EQ(n->watermark->alpha, 0.5);
        EXPECT_EQ(n->watermark->ratio, 0.3);
    }
    panel.colorSelected(gfx::Color::p3(4, 178, 106));
    // The colour is part of the drawn picture, so a new image object is needed, and the photos
    // must share that one instead of keeping the old.
    EXPECT_NE(s.watermarkNode->image, first);
    for (const auto& n : s.srcSource) EXPECT_EQ(n->watermark->image, s.watermarkNode->image);
    snapshot("add-watermark-panel.png");

    // A picture watermark stays through title edits.
    auto picture = solid(50, 50, {255, 0, 0, 255});
    // With isMark set, the picked picture becomes the watermark itself instead of another photo.
    s.isMark = true;
    s.pickerSelected({vl::MediaItem::ofImage(picture)});
    s.isMark = false;
    s.watermarkNode->title = "x";
    // Sends a title edit as the panel would. For a drawn style this could render a new picture;
    // here the type and the picked image object must survive it.
    if (panel.titleBlock) panel.titleBlock("x");
    for (const auto& n : s.srcSource) {
        EXPECT_EQ(n->watermark->type, vl::WatermarkTypeCustomImage);
        EXPECT_EQ(n->watermark->image, picture);
    }

    // The keyboard lifts the sheet so that the header and the panel's top stay above it.
    const double H = s.view()->bounds().height();
    // The keyboard frame is posted by hand: 336 high, with its top edge at H - 336.
    base::Value::Dictionary frame{{"x", 0.0}, {"y", H - 336}, {"width", 390.0}, {"height", 336.0}};
    base::NotificationCenter::defaultCenter().post(ui::kKeyboardWillChangeFrame, nullptr,
                                                   base::Value(base::Value::Dictionary{{ui::kKeyboardFrameEndUserInfoKey, frame}}));
    harness->advance(1);
    EXPECT_EQ(s.keyboardHeight, 336);
    const double c = s.bottomContainerHeight();
    // The centre is half the height below the top edge, so the sheet's top must be at H - 440,
    // which is 104 points above the keyboard, whatever its height c.
    EXPECT_NEAR(s.bottomContainerView->center().y, H - 336 - 50 - 54 + c / 2, 0.5);

    // Closing stores the settings.
    s.bottomDoneAction();
    harness->advance(1);
    EXPECT_FALSE(s.watermarkSettingView);
    EXPECT_FALSE(base::UserDefaults::standard().object(vl::WatermarkSettings::kStoreKey).isNull());
}

TEST_F(AddWatermarkScreen, SavesTheBatchWithProgressInTheSheet) {
    // The files are written before the library is opened, so that it contains them as assets when
    // the test looks them up by name.
    ASSERT_TRUE(gfx::writeImageFile((root / "a.jpg").string(), *solid(320, 240, {255, 0, 0, 255}), gfx::ImageFileType::JPEG, 0.9, nullptr).ok());
    ASSERT_TRUE(gfx::writeImageFile((root / "b.jpg").string(), *solid(320, 240, {0, 0, 255, 255}), gfx::ImageFileType::JPEG, 0.9, nullptr).ok());
    openLibrary();
    const std::size_t before = library().fetchAssets({}).count();
    auto& s = open();
    pick({vl::MediaItem::ofAsset(assetNamed("a.jpg")), vl::MediaItem::ofAsset(assetNamed("b.jpg"))});
    s.pickerClosed();
    s.saveAction();
    ASSERT_TRUE(s.saveSheetView);
    // The button is checked before waiting: it must be off while the save runs and on again once
    // it has finished.
    EXPECT_FALSE(s.nextButton->isEnabled());
    ASSERT_TRUE(vl::testing::waitUntil([&] { return s.saveSheetView && s.saveSheetView->finished(); }));
    EXPECT_EQ(s.saveSheetView->titleLabel()->text(), "🎉Saved successfully");
    EXPECT_TRUE(s.nextButton->isEnabled());
    EXPECT_EQ(s.lastResult.saved, 2u);
    // Two more assets than before, so the results are added and the originals remain.
    EXPECT_EQ(library().fetchAssets({}).count(), before + 2);
    harness->advance(1);
    snapshot("add-watermark-saved.png");
    // The saved file of the first photo, for people to look at.
    auto assets = library().fetchAssetsWithLocalIdentifiers({s.lastResult.assetIdentifiers.at(0)});
    ASSERT_EQ(assets.count(), 1u);
    const fs::path file = library().assetFilePath(assets.firstObject().value());
    // The snapshot above has created the test-output folder, so this copy must come after it.
    // Overwriting lets the test run again over old output.
    fs::copy_file(file, fs::path(VL_BUILD_ROOT) / "test-output" / "add-watermark-file.jpg", fs::copy_options::overwrite_existing);

    // The share sheet offers the saved files, not held bitmaps.
    ASSERT_EQ(s.exportFiles.size(), 2u);
    EXPECT_EQ(s.exportFiles[0], file);
    s.shareAction();
    harness->runUntilIdle();
    auto* share = dynamic_cast<services::ShareSheetController*>(harness->window()->rootViewController()->presentedViewController());
    ASSERT_TRUE(share);
    ASSERT_EQ(share->items().size(), 2u);
    // The item carries a file path and no image, so sharing a large batch does not keep its
    // pictures in memory.
    EXPECT_FALSE(share->items()[0].image);
    EXPECT_EQ(share->items()[1].file, s.exportFiles[1]);
    share->dismissViewControllerAnimated(false);
    harness->runUntilIdle();

    // An empty list saves nothing and says so.
    s.clearAction();
    s.saveAction();
    ASSERT_TRUE(vl::testing::waitUntil([&] { return s.saveSheetView && s.saveSheetView->finished(); }));
    // An empty batch still ends with a finished sheet, marked as failed, so the wait above returns
    // instead of running out.
    EXPECT_EQ(s.lastResult.outcome, vl::BatchSaveResult::Outcome::NothingToSave);
    EXPECT_TRUE(s.saveSheetView->failed());
}

}  // namespace
