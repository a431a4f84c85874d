/*
 * Drives the photo grid editor, MainViewController, in a phone-sized test window and checks its
 * state, its pixels on screen and the files it exports. The GridEditor fixture prepares a photo
 * library and the window, open() puts an editor inside a navigation controller, and addColours()
 * feeds it plain pictures whose colours and sizes make results easy to tell apart. Tests tap
 * controls or call the editor's blocks and actions directly, then run the harness before they
 * look, because layout, animation and loading finish later. Saves are awaited through the editor's
 * finishedSaves counter. The panel geometry test needs no fixture, since it calls a free function
 * with plain numbers.
 */
#include "grid/main_view_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/picture_table.h"
#include "app/shell/window_manager.h"
#include "controls/custom_segmented_control.h"
#include "controls/custom_slider_view.h"
#include "controls/gradient_bg_button.h"
#include "controls/ratio_setting_view.h"
#include "panels/color_setting_view.h"
#include "platform/ui/label.h"
#include "controls/popup_menu_view.h"
#include "controls/touch_views.h"
#include "editor/lab_export_targets.h"
#include "grid/custom_cell.h"
#include "grid/editable_photo_list_view.h"
#include "grid/grid_type_view.h"
#include "panels/save_sheet_view.h"
#include "picker/photo_picker_view_controller.h"
#include "platform/base/paths.h"
#include "platform/gfx/codec.h"
#include "platform/host/harness.h"
#include "platform/photos/image_manager.h"
#include "platform/photos/request_test_support.h"
#include "platform/services/files_browser.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "toolkit/device_manager.h"

namespace {

namespace fs = std::filesystem;
using vl::MainViewController;

// Each call makes a new image object, so tests can tell two pictures apart by pointer as well as
// by colour, as the picker test does.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(c);
    return gfx::Image::make(b);
}

// Holds one editor per test. A test calls open() first, because addColours() and waitForSaves()
// use the editor pointer that open() sets.
class GridEditor : public photos::testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        vl::installPictureTable();
        openLibrary();
        // Expected values in the tests, such as (390 - 20) / 3 for a column or 390 for the menu
        // width, rest on this device being 390 points wide.
        harness = std::make_unique<host::testing::Harness>("phone-390");
        vl::WindowManager::sharedInstance().window = harness->window();
    }
    // Undoes SetUp in reverse: the editor and its navigation controller are released before the
    // harness that owns their window, and the library fixture goes last. The shared window manager
    // is reset too, since it was given a window that ends with the harness.
    void TearDown() override {
        // The hooks are set through free functions and would outlast the test. The saver installed
        // by the widget test captures a local vector by reference, so it must not stay in place.
        vl::setLabWidgetSaver({});
        vl::setGridSharedNameCheck({});
        editor.reset();
        nav.reset();
        harness.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
        LibraryFixture::TearDown();
    }
    // The file names are set before the controller enters the window, so they are there when its
    // view loads. The returned reference stays valid until TearDown releases the editor; calling
    // open() again replaces it.
    MainViewController& open(std::vector<std::string> files = {}) {
        editor = ui::makeController<MainViewController>();
        editor->setFileArray(files);
        nav = ui::makeController<vl::BaseNavigationController>(editor);
        harness->window()->setRootViewController(nav);
        harness->runUntilIdle();
        return *editor;
    }
    // Appends to the photos already there, so a second call extends the grid. The default 300 by
    // 200 gives a ratio of 1.5, which the layout tests count on. A single photo in the grid may
    // also change gridType.
    void addColours(std::vector<gfx::RGBA8> colours, int w = 300, int h = 200) {
        std::vector<vl::GridPhotoSource> photos;
        for (gfx::RGBA8 c : colours) photos.push_back(solid(w, h, c));
        editor->appendPhotos(photos);
        harness->runUntilIdle();
    }
    // A failed ASSERT here returns from this helper alone; the calling test carries on with the
    // failure recorded.
    void snapshot(const char* name) {
        const fs::path dir = fs::path(VL_BUILD_ROOT) / "test-output" / "grid";
        fs::create_directories(dir);
        harness->runUntilIdle();
        ASSERT_TRUE(harness->snapshotToPNG((dir / name).string()).ok());
    }
    // The count is the editor's running total, not a number of further saves: a caller that has
    // saved before passes its earlier finishedSaves plus one. Cancelled and failed saves count as
    // well. The final check demands equality, so an extra save fails the test as surely as a
    // missing one.
    void waitForSaves(long count) {
        for (int i = 0; i < 400 && editor->finishedSaves < count; ++i) {
            harness->runUntilIdle(0.05);
            // An empty block run synchronously on the library's queue returns when its turn comes,
            // which gives work queued there a chance to finish between rounds of the main loop.
            library().queue().sync([] {});
        }
        ASSERT_EQ(editor->finishedSaves, count);
    }
    // A folder that was never created counts as empty, so the check also holds when an export left
    // no trace of it.
    bool tempFolderEmpty() {
        std::error_code ec;
        return !fs::exists(base::paths::temporaryDirectory(), ec) || fs::is_empty(base::paths::temporaryDirectory());
    }
    std::unique_ptr<host::testing::Harness> harness;
    std::shared_ptr<MainViewController> editor;
    std::shared_ptr<vl::BaseNavigationController> nav;
};

// Follows the placeholder and the Next button through empty, filled and empty again. Both must
// switch back when the last photo goes, not just when the first one arrives.
TEST_F(GridEditor, PlaceholderUntilPhotosAndAfterTheLastIsDeleted) {
    auto& e = open();
    EXPECT_FALSE(e.placeholderView->isHidden());
    EXPECT_TRUE(e.containerView->isHidden());
    EXPECT_FALSE(e.nextButton->isEnabled());
    EXPECT_EQ(e.resolution, 3024);
    EXPECT_EQ(e.watermark->type, 1);
    addColours({{250, 0, 0, 255}, {0, 0, 250, 255}});
    EXPECT_TRUE(e.placeholderView->isHidden());
    EXPECT_TRUE(e.nextButton->isEnabled());
    EXPECT_EQ(e.collectionView->numberOfItemsInSection(0), 2);
    // The context menu: Delete, then Replace; no menu where no photo lies.
    EXPECT_FALSE(e.contextMenuConfiguration(*e.collectionView, std::nullopt, {5, 5}));
    // Deletes item 0 on each pass and asks for a fresh menu each time. With left = 2 one photo
    // remains afterwards, with left = 1 none does.
    for (int left = 2; left > 0; --left) {
        auto config = e.contextMenuConfiguration(*e.collectionView, ui::IndexPath::forItem(0, 0), {5, 5});
        ASSERT_TRUE(config);
        const ui::CollectionViewMenu menu = config->actionProvider();
        ASSERT_EQ(menu.children.size(), 2u);
        EXPECT_EQ(menu.children[0].identifier, "DeleteIdentifier");
        EXPECT_EQ(menu.children[1].identifier, "EditIdentifier");
        EXPECT_EQ(menu.children[0].title, "Delete");
        EXPECT_EQ(menu.children[1].title, "Replace");
        menu.children[0].handler(menu.children[0]);
        harness->runUntilIdle();
        EXPECT_EQ(e.dataSource.size(), std::size_t(left - 1));
        // An index of -1 means no photo is being edited. Deleting has to put it back, or a later
        // pick could replace a photo the user did not choose.
        EXPECT_EQ(e.editingNodeIndex, -1);
    }
    EXPECT_FALSE(e.placeholderView->isHidden());
    EXPECT_FALSE(e.nextButton->isEnabled());
}

TEST_F(GridEditor, OnePhotoTakesItsStripAndCellsFollowTheLayout) {
    auto& e = open();
    addColours({{250, 0, 0, 255}}, 100, 200);   // ratio 0.5: fills the height
    EXPECT_EQ(e.gridType, 0);
    e.setupCollectionView();   // the pass that chose the strip kept the old direction; the next one scrolls sideways
    EXPECT_EQ(e.scrollDirection, 1);
    // Empties the model directly so that the next photo is again the only one, the case in which
    // the editor picks the layout itself.
    e.dataSource.clear();
    // A square photo has a ratio of 1 and takes layout 1, the vertical strip, where the 0.5 ratio
    // above took layout 0.
    addColours({{250, 0, 0, 255}}, 200, 200);
    EXPECT_EQ(e.gridType, 1);
    // Every cell's frame is the layout's, in the grid's content.
    e.gridType = 3;
    e.itemSpacing = 10;
    addColours({{0, 250, 0, 255}, {0, 0, 250, 255}, {250, 250, 0, 255}});
    harness->runUntilIdle();
    // Three columns share 390 points less two gaps of 10, so each is 370 / 3 = 123.33 wide.
    const double w = (390.0 - 20) / 3;
    EXPECT_NEAR(e.itemMaxWidth, w, 1e-9);
    // The fourth photo belongs under the first, at x = 0 and y = 123.33 + 10 = 133.33. The 300 by
    // 200 photos beside it are only 123.33 / 1.5 = 82.2 high, so placement follows the photo order
    // rather than the shortest column.
    auto attrs = e.flowLayout->layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(3, 0));
    ASSERT_TRUE(attrs);
    EXPECT_NEAR(attrs->frame().x(), 0, 1e-9);
    EXPECT_NEAR(attrs->frame().y(), w + 10, 1e-9);
    snapshot("editor-waterfall.png");
}

// Five names go in and two pictures come out. A name that climbs out of the container, an
// undecodable file and a missing file are each skipped without leaving an empty slot, and the
// others keep their order.
TEST_F(GridEditor, SharedFilesAreReadFromTheContainerOnlyUnderPlainNames) {
    const fs::path container = base::paths::groupContainerDirectory();
    fs::create_directories(container);
    photos::testing::writeBytes(container / "a.png", gfx::encodePNG(*solid(300, 200, {250, 0, 0, 255})));
    photos::testing::writeBytes(container / "b.png", gfx::encodePNG(*solid(200, 300, {0, 0, 250, 255})));
    photos::testing::writeBytes(container / "broken.png", {1, 2, 3});
    photos::testing::writeBytes(tmp / "outside.png", gfx::encodePNG(*solid(10, 10, {0, 250, 0, 255})));
    auto& e = open({"a.png", "../outside.png", "broken.png", "missing.png", "b.png"});
    // Decoding may finish after open() has returned, so this polls up to 100 rounds and stops once
    // both readable pictures have arrived.
    for (int i = 0; i < 100 && e.dataSource.size() < 2; ++i) harness->runUntilIdle(0.05);
    ASSERT_EQ(e.dataSource.size(), 2u);
    // The widths identify the pictures: a.png is 300 wide and b.png 200, so this checks the order
    // as well as the count.
    EXPECT_EQ(e.dataSource[0]->imgSrcWidth, 300);
    EXPECT_EQ(e.dataSource[1]->imgSrcWidth, 200);
    // The pictures stay where they are.
    EXPECT_TRUE(fs::exists(container / "a.png"));
    snapshot("editor-shared.png");
}

// The files must exist before open(), because loading the editor is what empties the folder. The
// neighbouring filters folder shows that the rest of the caches directory is left alone.
TEST_F(GridEditor, LoadingEmptiesOnlyItsOwnCacheFolder) {
    const fs::path caches = base::paths::cachesDirectory();
    fs::create_directories(caches / "grid" / "old");
    fs::create_directories(caches / "filters");
    photos::testing::writeBytes(caches / "grid" / "old" / "x.png", {1});
    photos::testing::writeBytes(caches / "filters" / "preview.png", {1});
    open();
    EXPECT_FALSE(fs::exists(caches / "grid" / "old"));
    EXPECT_TRUE(fs::exists(caches / "filters" / "preview.png"));
}

TEST_F(GridEditor, EditorInAStripAndInADeviceFrame) {
    auto& e = open();
    // Chosen before the photos are added. With three photos the layout stays as set; the automatic
    // choice is for a single photo.
    e.gridType = 0;
    addColours({{250, 0, 0, 255}, {0, 0, 250, 255}, {0, 200, 0, 255}});
    EXPECT_EQ(e.gridType, 0);
    snapshot("editor-strip.png");
    e.gridType = 1;
    const auto& phones = vl::DeviceManager::sharedInstance().iPhoneArray();
    ASSERT_FALSE(phones.empty());
    // The device manager's models are shared, and the editor writes the orientation into its
    // device, so it gets a copy.
    e.device = phones.front()->copiedModel();
    // Assigning the device field lays nothing out by itself. This pass draws the frame and moves
    // the photos inside the bezel, which the checks below compare with the layout it recorded.
    e.setupCollectionView();
    harness->runUntilIdle();
    EXPECT_TRUE(e.phoneFrameLayer->contents());
    EXPECT_NEAR(e.contentInsets.left, e.lastLayout.bezelLeft, 1e-9);
    snapshot("editor-device.png");
}

TEST_F(GridEditor, ThePickedLayoutReLaysTheCanvasAndOnePhotoMovesTheHighlight) {
    auto& e = open();
    addColours({{250, 0, 0, 255}, {0, 0, 250, 255}, {0, 200, 0, 255}, {250, 250, 0, 255}});
    const auto& phones = vl::DeviceManager::sharedInstance().iPhoneArray();
    ASSERT_FALSE(phones.empty());
    e.device = phones.front()->copiedModel();
    // The chooser is built by hand and wired straight to gridTypePicked, so a tap on one of its
    // cells takes the same path as a user's choice without the panel being opened.
    e.gridTypeView = ui::make<vl::GridTypeView>(gfx::Rect{0, 700, 390, 90});
    e.gridTypeView->setSelectedType(e.gridType);
    e.gridTypeView->setGridTypeBlock([&e](vl::GridType t) { e.gridTypePicked(t); });
    harness->window()->addSubview(e.gridTypeView);
    harness->runUntilIdle();
    // Picked layouts: the waterfall columns, the strips, the device's orientation.
    struct Case { vl::GridType type; long scrollDirection; bool landscape; long columns; };
    // Layout 2 has two columns and scrolls vertically. Layout 0 is the sideways strip, the one
    // case here that turns the device to landscape, and layout 1 the vertical strip. The cases run
    // in sequence on one editor, so the device also has to turn back to portrait.
    for (const Case c : {Case{2, 0, false, 2}, Case{0, 1, true, 1}, Case{1, 0, false, 1}}) {
        SCOPED_TRACE(c.type);
        // The layout number doubles as the item index in the chooser, which is why the type is
        // used to find the cell.
        auto cell = std::dynamic_pointer_cast<vl::GridTypeCell>(
            e.gridTypeView->collectionView->cellForItemAtIndexPath(ui::IndexPath::forItem(c.type, 0)));
        ASSERT_TRUE(cell);
        harness->tap(*cell);
        harness->runUntilIdle();
        e.setupCollectionView();   // a strip's scroll direction follows on the next pass
        harness->runUntilIdle();
        EXPECT_EQ(e.gridType, c.type);
        EXPECT_EQ(e.scrollDirection, c.scrollDirection);
        EXPECT_EQ(e.device->landscape, c.landscape);
        EXPECT_EQ(e.columnCountInWaterFallLayout(*e.flowLayout).value_or(0), c.columns);
    }
    auto second = e.flowLayout->layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(1, 0));
    ASSERT_TRUE(second);
    EXPECT_GT(second->frame().y(), 0);   // the vertical strip stacks its photos
    e.gridTypePicked(12);                 // not a layout: nothing changes
    EXPECT_EQ(e.gridType, 1);
    // A single wide photo decides the layout; the chooser's highlight follows without reporting.
    e.gridType = 3;
    e.gridTypeView->setSelectedType(3);
    e.dataSource.clear();
    // 100 by 300 is a ratio of 0.33, taller than wide, so layout 0 replaces layout 3. The
    // chooser's selection and the device's orientation must both follow, although nobody tapped a
    // cell.
    addColours({{250, 0, 0, 255}}, 100, 300);
    EXPECT_EQ(e.gridType, 0);
    EXPECT_EQ(e.gridTypeView->selectedType(), 0);
    EXPECT_TRUE(e.device->landscape);
}

// The picker the editor presented, full screen inside a navigation controller.
vl::PhotoPickerViewController* presentedPicker(MainViewController& e) {
    // Gives null when nothing is presented, when the presentation is not full screen or when the
    // top controller is not a picker; a dynamic_cast of a null pointer is null too. The pointer
    // does not own the picker, so fetch it again after each presentation.
    auto* nav = dynamic_cast<ui::NavigationController*>(e.navigationController()->presentedViewController());
    if (!nav || nav->modalPresentationStyle() != ui::ModalPresentationStyle::FullScreen) return nullptr;
    return dynamic_cast<vl::PhotoPickerViewController*>(nav->topViewController());
}

// The same picker serves adding, replacing, watermarks and stickers. What a pick does depends on
// editingNodeIndex, isMark and isSticker, so the test checks after each use that these have gone
// back to their resting values.
TEST_F(GridEditor, ThePickerAddsReplacesAndServesEachPurpose) {
    auto& e = open();
    const gfx::ImagePtr red = solid(300, 200, {250, 0, 0, 255});
    const gfx::ImagePtr blue = solid(200, 300, {0, 0, 250, 255});
    const gfx::ImagePtr green = solid(200, 200, {0, 200, 0, 255});
    // Stands in for the user: it hands the images to the picker's selectedBlock and then dismisses
    // the picker, so that the next step can present a new one.
    auto pick = [&](std::vector<gfx::ImagePtr> images) {
        vl::PhotoPickerViewController* picker = presentedPicker(e);
        EXPECT_TRUE(picker);
        if (!picker) return;
        std::vector<vl::MediaItem> items;
        for (auto& i : images) items.push_back(vl::MediaItem::ofImage(i));
        picker->core().selectedBlock(vl::PickedMediaList::make(items));
        e.navigationController()->presentedViewController()->dismiss(false);
        harness->runUntilIdle();
    };
    // The placeholder adds photos, in picker order, without a practical limit.
    harness->tap(*e.placeholderButton);
    harness->runUntilIdle();
    ASSERT_TRUE(presentedPicker(e));
    EXPECT_EQ(presentedPicker(e)->core().maxCount, 2147483647);
    EXPECT_TRUE(presentedPicker(e)->core().showPreview());
    EXPECT_TRUE(e.placeholderButton->isEnabled());
    pick({red, blue});
    ASSERT_EQ(e.dataSource.size(), 2u);
    // Compares pointers: the node holds the very image that was picked.
    EXPECT_EQ(e.dataSource[0]->image, red);
    EXPECT_EQ(e.dataSource[1]->image, blue);
    EXPECT_TRUE(e.placeholderView->isHidden());

    // Replace, from the context menu: one photo at most, only the first item is used.
    auto config = e.contextMenuConfiguration(*e.collectionView, ui::IndexPath::forItem(1, 0), {5, 5});
    ASSERT_TRUE(config);
    const ui::CollectionViewMenu menu = config->actionProvider();
    menu.children[1].handler(menu.children[1]);
    harness->runUntilIdle();
    ASSERT_TRUE(presentedPicker(e));
    EXPECT_EQ(presentedPicker(e)->core().maxCount, 1);
    EXPECT_EQ(e.editingNodeIndex, 1);
    // Two images are handed over although the limit is 1, to show that green replaces blue at
    // index 1 and the extra red is ignored.
    pick({green, red});
    ASSERT_EQ(e.dataSource.size(), 2u);
    EXPECT_EQ(e.dataSource[0]->image, red);
    EXPECT_EQ(e.dataSource[1]->image, green);
    EXPECT_EQ(e.editingNodeIndex, -1);

    // A watermark picture: exactly one, no preview; the photos stay; closing resets the purpose.
    e.isMark = true;
    e.pickPhotoAction();
    harness->runUntilIdle();
    ASSERT_TRUE(presentedPicker(e));
    EXPECT_EQ(presentedPicker(e)->core().maxCount, 1);
    EXPECT_EQ(presentedPicker(e)->core().minCount, 1);
    EXPECT_FALSE(presentedPicker(e)->core().showPreview());
    // The block alone resets the purpose, before the picker is dismissed. If isMark stayed set,
    // the next ordinary pick would be taken for a watermark.
    presentedPicker(e)->core().closeBlock();
    EXPECT_FALSE(e.isMark);
    e.navigationController()->presentedViewController()->dismiss(false);
    harness->runUntilIdle();
    e.isSticker = true;
    e.pickPhotoAction();
    harness->runUntilIdle();
    EXPECT_EQ(presentedPicker(e)->core().maxCount, 1);
    pick({blue});
    EXPECT_FALSE(e.isSticker);
    // The sticker pick must not reach the grid, so the count stays at two.
    EXPECT_EQ(e.dataSource.size(), 2u);

    // Clear removes every photo and forgets the edited one; its button works again afterwards.
    e.editingNodeIndex = 0;
    harness->tap(*e.clearButton);
    harness->runUntilIdle();
    EXPECT_TRUE(e.dataSource.empty());
    EXPECT_EQ(e.editingNodeIndex, -1);
    EXPECT_TRUE(e.clearButton->isEnabled());
    EXPECT_FALSE(e.placeholderView->isHidden());
}

TEST_F(GridEditor, TheAddPopupOffersAPhotoOrAnEmptySlot) {
    auto& e = open();
    harness->tap(*e.addButton);
    // The extra time lets the popup's opening animation finish, so that the frames compared below
    // are the final ones.
    harness->runUntilIdle(0.5);
    ASSERT_TRUE(e.addPopupView);
    EXPECT_TRUE(e.addButton->isSelected());
    EXPECT_TRUE(e.addButton->isEnabled());
    ASSERT_EQ(e.addPopupView->dataSource.size(), 2u);
    EXPECT_EQ(e.addPopupView->dataSource[0]->title, "Photo");
    EXPECT_EQ(e.addPopupView->dataSource[1]->title, "Empty");
    const gfx::Rect popup = e.addPopupView->frame();
    // The button sits inside another view, so its bounds are converted to the editor's view before
    // being compared with the popup's frame.
    const gfx::Rect button = e.addButton->convertRectTo(e.addButton->bounds(), e.view().get());
    EXPECT_NEAR(popup.width(), 140, 1e-6);
    EXPECT_NEAR(popup.height(), 110, 1e-6);
    // The popup is 140 wide, so x + 70 is its centre, which must line up with the button's centre.
    EXPECT_NEAR(popup.x() + 70, button.x() + button.width() / 2, 1e-6);
    EXPECT_NEAR(popup.y(), e.navigationView->frame().y() + e.navigationView->frame().height(), 1e-6);
    snapshot("editor-add-popup.png");
    // The button again closes it; each showing makes a new popup.
    harness->tap(*e.addButton);
    harness->runUntilIdle();
    EXPECT_FALSE(e.addPopupView);
    EXPECT_FALSE(e.addButton->isSelected());
    // "Empty" appends an empty slot; "Photo" opens the picker for adding.
    harness->tap(*e.addButton);
    harness->runUntilIdle(0.5);
    ASSERT_TRUE(e.addPopupView);
    e.addPopupView->selectedBlock(1);
    harness->runUntilIdle();
    EXPECT_FALSE(e.addPopupView);
    EXPECT_FALSE(e.addButton->isSelected());
    ASSERT_EQ(e.dataSource.size(), 1u);
    // An empty slot is a node without an image. It still counts as an item in the grid, so code
    // that walks dataSource has to expect a null image.
    EXPECT_FALSE(e.dataSource[0]->image);
    EXPECT_EQ(e.collectionView->numberOfItemsInSection(0), 1);
    // A leftover index is planted here. "Photo" has to clear it before the picker opens, or the
    // pick would replace photo 0 instead of adding one.
    e.editingNodeIndex = 0;
    harness->tap(*e.addButton);
    harness->runUntilIdle(0.5);
    ASSERT_TRUE(e.addPopupView);
    e.addPopupView->selectedBlock(0);
    harness->runUntilIdle();
    EXPECT_FALSE(e.addPopupView);
    EXPECT_EQ(e.editingNodeIndex, -1);
    auto* nav = dynamic_cast<ui::NavigationController*>(e.navigationController()->presentedViewController());
    ASSERT_TRUE(nav);
    EXPECT_TRUE(dynamic_cast<vl::PhotoPickerViewController*>(nav->topViewController()));
    nav->dismiss(false);
    harness->runUntilIdle();
}

// Cancelling comes first and confirming second, both through the same save sheet, so a cancelled
// save must leave the sheet usable. The single file found at the end shows that the cancelled pass
// wrote nothing to the target folder.
TEST_F(GridEditor, FilesGetAnExtensionAndLeaveNoFileAWidgetFailureIsReported) {
    auto& e = open();
    addColours({{250, 0, 0, 255}, {0, 0, 250, 255}});
    e.resolution = 600;
    e.saveAction(e.nextButton.get());
    harness->runUntilIdle();
    ASSERT_TRUE(e.saveSheetView);
    const fs::path target = tmp / "exports";
    fs::create_directories(target);
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "saved" : "cancelled");
        const long saves = e.finishedSaves;
        e.saveSheetView->saveBlock(vl::SaveSheetSaveTypeFiles);
        // The browser appears once the export has produced its file, so the loop polls for it.
        for (int i = 0; i < 400 && !e.filesBrowser; ++i) harness->runUntilIdle(0.05);
        auto browser = e.filesBrowser;
        ASSERT_TRUE(browser);
        harness->runUntilIdle();
        EXPECT_EQ(fs::path(browser->fileName()).extension(), ".jpg");
        if (confirm) {
            browser->setDirectory(target);
            browser->confirm();
        } else {
            browser->cancel();
        }
        waitForSaves(saves + 1);
        // Clears the old browser; otherwise the polling loop of the next pass would stop at once
        // and use it.
        e.filesBrowser.reset();
        // A cancelled save reports -1, apart from the saved and failed statuses.
        EXPECT_EQ(e.lastSaveStatus, confirm ? long(vl::SaveSheetStatusSaved) : -1);
        EXPECT_TRUE(tempFolderEmpty());
    }
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(target)) written.push_back(entry.path());
    ASSERT_EQ(written.size(), 1u);
    auto decoded = gfx::imageWithContentsOfFile(written[0].string());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelSize().width, 600);

    std::vector<long> types;
    // Replaces the real widget saver, records the type it is given and reports failure. The answer
    // is posted to the main queue, so it arrives after the call has returned, as that of a real
    // save might.
    vl::setLabWidgetSaver([&types](std::vector<gfx::ImagePtr> images, long type, std::function<void(bool)> done) {
        types.push_back(type);
        base::DispatchQueue::main().async([done] { done(false); });
    });
    const long saves = e.finishedSaves;
    e.saveSheetView->saveBlock(vl::SaveSheetSaveTypeLargeWidget);
    waitForSaves(saves + 1);
    EXPECT_EQ(e.lastSaveStatus, vl::SaveSheetStatusFailed);
    // One entry shows that the saver was called once, with 3 as the type for the large widget.
    EXPECT_EQ(types, std::vector<long>{3});
}

TEST_F(GridEditor, AlbumSaveAddsTheExportToTheLibrary) {
    auto& e = open();
    addColours({{250, 0, 0, 255}, {0, 0, 250, 255}, {0, 200, 0, 255}});
    e.resolution = 390;
    e.itemSpacing = 10;
    // Spacing was changed through its field, so the grid is laid out again before saving; the
    // export height checked below depends on the content height.
    e.setupCollectionView();
    const std::size_t before = library().fetchAssets().count();
    e.saveAction(e.nextButton.get());
    harness->runUntilIdle();
    e.saveSheetView->saveBlock(vl::SaveSheetSaveTypeAlbum);
    waitForSaves(1);
    EXPECT_EQ(e.lastSaveStatus, vl::SaveSheetStatusSaved);
    EXPECT_EQ(library().fetchAssets().count(), before + 1);
    EXPECT_TRUE(tempFolderEmpty());
    auto newest = library().fetchAssets(photos::FetchOptions::newestFirst(1));
    ASSERT_EQ(newest.count(), 1u);
    const fs::path file = library().assetFilePath(newest.firstObject().value());
    auto decoded = gfx::imageWithContentsOfFile(file.string());
    ASSERT_TRUE(decoded);
    // At a resolution of 390 on a 390 point wide canvas the scale is 1, so the picture's height is
    // the content height rounded down to whole pixels. Another resolution would need its own
    // factor here.
    EXPECT_EQ(decoded->pixelSize(), (gfx::Size{double(e.resolution), std::floor(e.collectionContentHeight * 1.0)}));
    const std::string dir = (fs::path(VL_BUILD_ROOT) / "test-output" / "grid").string();
    fs::create_directories(dir);
    fs::copy_file(file, fs::path(dir) / "export-album.jpg", fs::copy_options::overwrite_existing);
}

TEST_F(GridEditor, ACellsPictureLoadWaitsForTheAlbumSaveThenShows) {
    // A photo added while the export runs asks for its thumbnail: the load waits until the library
    // has the export, then the cell shows its picture.
    photos::testing::writeBytes(root / "red.jpg", gfx::encodeJPEG(*solid(300, 200, {250, 0, 0, 255}), 0.9));
    photos::testing::writeBytes(root / "blue.jpg", gfx::encodeJPEG(*solid(200, 300, {0, 0, 250, 255}), 0.9));
    library().rescanNow();
    auto& e = open();
    e.resolution = 390;
    // Added as library assets rather than as ready images, so the cells have to request their
    // pictures through the image manager, whose deferral is tested here.
    e.appendPhotos({assetNamed("red.jpg")});
    auto cellAt = [&](long item) {
        // The layout pass makes sure that the cell for a newly added photo exists before it is
        // looked up; a null result means that the item has no cell on screen.
        e.collectionView->layoutIfNeeded();
        return std::dynamic_pointer_cast<vl::CustomCell>(e.collectionView->cellForItemAtIndexPath(ui::IndexPath::forItem(item, 0)));
    };
    auto pictureOf = [&](long item) -> gfx::ImagePtr {
        auto cell = cellAt(item);
        return cell ? cell->cellImageView->image() : nullptr;
    };
    for (int i = 0; i < 200 && !pictureOf(0); ++i) harness->runUntilIdle(0.05);
    ASSERT_TRUE(pictureOf(0));
    // Nothing may be parked before the save starts, or the count checked later would prove
    // nothing.
    ASSERT_EQ(photos::ImageManager::deferredRequestCount(), 0u);

    e.saveAction(e.nextButton.get());
    harness->runUntilIdle();
    // Starts as true so that the check below also fails if saveResultBlock is never called.
    bool shownAtSave = true;
    e.saveResultBlock = [&](long, long) { shownAtSave = pictureOf(1) != nullptr; };
    e.saveSheetView->saveBlock(vl::SaveSheetSaveTypeAlbum);
    // Comes straight after the save was started, with no run of the main loop between, so the
    // cell's request falls while the export is under way.
    e.appendPhotos({assetNamed("blue.jpg")});
    ASSERT_TRUE(cellAt(1));
    // The request is parked when it comes up on the loading queue; the export cannot finish
    // meanwhile, since its last steps run on the main thread.
    for (int i = 0; i < 400 && photos::ImageManager::deferredRequestCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The harness has not run since the save began, so this sees the parked request before the
    // export can complete.
    EXPECT_GE(photos::ImageManager::deferredRequestCount(), 1u);
    waitForSaves(1);
    EXPECT_EQ(e.lastSaveStatus, vl::SaveSheetStatusSaved);
    EXPECT_FALSE(shownAtSave);
    for (int i = 0; i < 200 && !pictureOf(1); ++i) harness->runUntilIdle(0.05);
    EXPECT_EQ(photos::ImageManager::deferredRequestCount(), 0u);
    gfx::ImagePtr blue = pictureOf(1);
    ASSERT_TRUE(blue);
    const gfx::Size px = blue->pixelSize();
    // The thumbnail's size is not fixed, so the centre is worked out from its own pixel size. The
    // colours are compared loosely because JPEG does not keep them exactly.
    EXPECT_TRUE(photos::testing::near(blue->pixelAt(int(px.width / 2), int(px.height / 2)), {0, 0, 250, 255}));
    EXPECT_TRUE(photos::testing::near(pictureOf(0)->pixelAt(1, 1), {250, 0, 0, 255}));
}

// The sheet works on its own list, and the editor's list changes when Done is pressed. Five photos
// let a move and a delete be told apart in the final order.
TEST_F(GridEditor, ReorderSheetMovesAndDeletesThenDoneWritesBack) {
    auto& e = open();
    addColours({{250, 0, 0, 255}});
    e.sortAction(e.sortButton.get());
    EXPECT_FALSE(e.editingListView);   // one photo: nothing opens
    addColours({{0, 250, 0, 255}, {0, 0, 250, 255}, {250, 250, 0, 255}, {0, 250, 250, 255}});
    // Copies the node pointers, so the later comparisons are by identity and show that nodes are
    // moved rather than rebuilt.
    const std::vector<vl::ImageNodePtr> before = e.dataSource;
    e.sortAction(e.sortButton.get());
    harness->runUntilIdle();
    ASSERT_TRUE(e.editingListView);
    ASSERT_TRUE(e.sortDoneButton);
    EXPECT_EQ(e.editingListView->frame(), e.view()->bounds());
    snapshot("reorder-sheet.png");
    // Refers into editingListView, which Done clears, so it must not be used after sortDoneAction.
    auto& sheet = *e.editingListView;
    auto centre = [&](long item) {
        return sheet.collectionView->collectionViewLayout()->layoutAttributesForItemAtIndexPath(ui::IndexPath::forItem(item, 0))->center;
    };
    // The third photo dropped before the first.
    sheet.longPressBegan(centre(2));
    sheet.longPressChanged(centre(0));
    sheet.longPressEnded();
    harness->runUntilIdle();
    // Dropping index 2 on index 0 shifts the two photos before it along by one: 0 1 2 3 4 becomes
    // 2 0 1 3 4.
    EXPECT_EQ(sheet.dataSource, (std::vector<vl::ImageNodePtr>{before[2], before[0], before[1], before[3], before[4]}));
    EXPECT_EQ(e.dataSource, before);   // nothing changes in the editor until Done
    // A delete button removes its photo at once.
    auto cell = std::dynamic_pointer_cast<vl::CustomCell>(sheet.collectionView->cellForItemAtIndexPath(ui::IndexPath::forItem(1, 0)));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->deleteButton->isHidden());
    // Item 1 is the original first photo after the move, so removing it leaves 2 1 3 4, the order
    // Done writes back.
    cell->deleteBlock(*cell);
    EXPECT_EQ(sheet.dataSource.size(), 4u);
    e.sortDoneAction(e.sortDoneButton.get());
    EXPECT_FALSE(e.editingListView);
    EXPECT_FALSE(e.sortDoneButton);
    EXPECT_EQ(e.dataSource, (std::vector<vl::ImageNodePtr>{before[2], before[1], before[3], before[4]}));
}

}  // namespace

// --- Tool menu and panels ---------------------------------------------------------------------------

namespace {

// Compares red, green and blue one by one, with the tolerance included: 250 and 238 match, 250 and
// 237 do not. Alpha is ignored.
bool close(gfx::RGBA8 a, gfx::RGBA8 b, int tolerance = 12) {
    return std::abs(int(a.r) - int(b.r)) <= tolerance && std::abs(int(a.g) - int(b.g)) <= tolerance &&
           std::abs(int(a.b) - int(b.b)) <= tolerance;
}

// The screen's pixel under a point of the editor's view.
gfx::RGBA8 screenPixel(const gfx::ImagePtr& shot, gfx::Point p) {
    // The snapshot may have more pixels than points. If it were 1170 pixels wide the scale would
    // be 3, and point (10, 20) would read pixel (30, 60).
    const double s = shot->pixelSize().width / 390.0;
    return shot->pixelAt(int(p.x * s), int(p.y * s));
}

}  // namespace

TEST(GridPanelGeometry, PhoneSpansTheBottomTabletFloats) {
    struct Case {
        bool iPad;
        double safeBottom, body;
        gfx::Rect container, background;
        gfx::Point rest;
    };
    // The panel's height is a 50 point header plus the body. On the phone the safe area is added,
    // 50 + 80 + 34 = 164, and the resting centre lies half of that above the bottom, at 844 - 82.
    // The tablet panel is 50 + 200 = 250 high and is lifted instead. The container starts at y =
    // 844, just below the view, ready to slide up.
    const Case cases[] = {
        // A phone: the panel holds the safe area, its background runs 50 points past the bottom.
        {false, 34, 80, {0, 844, 390, 164}, {0, 0, 390, 214}, {195, 844 - 82}},
        // A tablet: 10 points from the sides, lifted by the safe area (at least 10).
        {true, 0, 200, {10, 844, 370, 250}, {0, 0, 370, 250}, {195, 844 - 125 - 10}},
        {true, 20, 200, {10, 844, 370, 250}, {0, 0, 370, 250}, {195, 844 - 125 - 20}},
    };
    for (const Case& c : cases) {
        const vl::GridPanelGeometry g = vl::gridPanelGeometry({390, 844}, 390, c.iPad, c.safeBottom, c.body);
        EXPECT_EQ(g.containerFrame, c.container) << c.iPad;
        EXPECT_EQ(g.backgroundFrame, c.background) << c.iPad;
        EXPECT_EQ(g.restCenter, c.rest) << c.iPad;
        // The body takes what is left below the header. On the phone that is 114 points, the 80
        // asked for plus the safe area of 34.
        EXPECT_EQ(g.bodyFrame, gfx::Rect(0, 50, c.container.width(), c.container.height() - 50));
        EXPECT_EQ(g.closeCenter, gfx::Point(c.container.width() - 35, 25));
    }
}

TEST_F(GridEditor, TheMenuHoldsNineToolsAndPlacesItAboveTheBottom) {
    auto& e = open();
    ASSERT_TRUE(e.menuView);
    const std::vector<std::int64_t> types = {37, 7, 3, 11, 21, 16, 5, 18, 14};
    // The order matters, because the menu is checked position by position. The size is asserted
    // first so that the loop cannot read past the end.
    ASSERT_EQ(e.menuArray.size(), types.size());
    for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(e.menuArray[i]->itemType, types[i]) << i;
    EXPECT_EQ(e.menuArray[1]->title, "Ratio");
    EXPECT_EQ(e.menuView->ratioString(), "Auto");
    // Full menus: ratio width + 30 + 8 x 65 is wider than the phone, so the menu is capped and scrolls.
    EXPECT_GT(e.menuView->ratioWidth() + 30 + 520, 390);
    EXPECT_DOUBLE_EQ(e.tabView->frame().width(), 390);
    EXPECT_DOUBLE_EQ(e.tabView->frame().maxY(), e.view()->bounds().height());
    EXPECT_DOUBLE_EQ(e.tabView->frame().height(), vl::hostedMenuHeight() + e.safeBottom());
}

TEST_F(GridEditor, RatioPanelGivesEveryPhotoTheRatioAndAutoRestoresIt) {
    auto& e = open();
    addColours({{250, 0, 0, 255}, {0, 0, 250, 255}}, 300, 200);
    e.mainMenuView(*e.menuView, e.ratioItem);
    // Panels slide in and out, so the tests allow 0.6 seconds after opening or closing one.
    harness->runUntilIdle(0.6);
    ASSERT_TRUE(e.ratioSettingView);
    EXPECT_EQ(e.bottomPanel.titleLabel->text(), "Ratio");
    e.ratioPicked(1, true, 3.0);   // "3:1"
    harness->runUntilIdle();
    EXPECT_EQ(e.menuView->ratioString(), "3:1");
    // Both photos are 300 by 200, so their own ratio is 1.5; a result near 3 shows that the picked
    // ratio overrides it for each of them.
    for (long i = 0; i < 2; ++i) {
        const gfx::Size s = e.sizeForItemAtIndex(*e.flowLayout, i);
        EXPECT_NEAR(s.width / s.height, 3.0, 0.02) << i;
    }
    e.ratioPicked(7, false, 1.0);  // the selected fixed entry again: nothing changes
    EXPECT_EQ(e.ratioIndex, 1);
    e.ratioPicked(0, false, -1);   // "Auto"
    harness->runUntilIdle();
    const gfx::Size s = e.sizeForItemAtIndex(*e.flowLayout, 0);
    // "Auto" brings back 300 / 200 = 1.5, so picking a ratio must not have altered the photo's
    // stored size.
    EXPECT_NEAR(s.width / s.height, 1.5, 0.02);
    e.bottomDoneAction();
    harness->runUntilIdle(0.6);
    EXPECT_FALSE(e.ratioSettingView);
    EXPECT_FALSE(e.bottomPanel.isOpen());
}

TEST_F(GridEditor, SpaceAndPaddingChangeTheCanvasOnRelease) {
    auto& e = open();
    e.gridType = 2;
    addColours({{250, 0, 0, 255}, {0, 0, 250, 255}}, 200, 200);
    e.mainMenuView(*e.menuView, e.spacingItem);
    harness->runUntilIdle(0.6);
    ASSERT_TRUE(e.spacingSlider);
    // The spacing can be at most one column's width as laid out now, so the limit depends on the
    // layout and padding at the time the panel opens.
    EXPECT_DOUBLE_EQ(e.spacingSlider->maximumValue(), e.itemMaxWidth);
    // Dragging only updates the tip, with the value cut to a whole number, 20.6 to 20. The end
    // block is what applies the value and removes the tip.
    e.spacingSlider->valueChangedBlock(20.6);
    ASSERT_TRUE(e.tipLabel());
    EXPECT_EQ(e.tipLabel()->text(), "Spacing:20");
    e.spacingSlider->valueEndBlock(20.6);
    harness->runUntilIdle();
    EXPECT_FALSE(e.tipLabel());
    e.bottomDoneAction();
    harness->runUntilIdle(0.6);

    e.mainMenuView(*e.menuView, e.paddingItem);
    harness->runUntilIdle(0.6);
    ASSERT_TRUE(e.padLeftSlider && e.padBottomSlider);
    EXPECT_DOUBLE_EQ(e.padLeftSlider->maximumValue(), e.collectionView->frame().width() / 2);
    EXPECT_DOUBLE_EQ(e.padTopSlider->frame().y(), e.padLeftSlider->frame().maxY() + 25 + 10 + 10 + 10);
    e.padLeftSlider->valueChangedBlock(12);
    EXPECT_EQ(e.tipLabel()->text(), "Padding Left:12");
    EXPECT_EQ(e.paddingLeft, 0);   // nothing changes until release
    e.padLeftSlider->valueEndBlock(12);
    harness->runUntilIdle();
    EXPECT_EQ(e.paddingLeft, 12);
    e.bottomDoneAction();
    harness->runUntilIdle(0.6);

    // Measured on screen: the left padding and the gap between the columns show the white canvas.
    const gfx::Rect c = e.containerView->frame();
    const gfx::ImagePtr shot = harness->snapshot();
    // Read after both changes, since spacing and padding each alter the column width.
    const double cellW = e.itemMaxWidth;
    const double y = c.y() + cellW / 2;
    // With a left padding of 12 and a gap of 20, the four samples fall in the middle of the
    // padding (6), the first photo, the gap (12 + cellW + 10) and the second photo. The photos are
    // square, so half a column down is inside both.
    EXPECT_TRUE(close(screenPixel(shot, {c.x() + 6, y}), {255, 255, 255, 255}));
    EXPECT_TRUE(close(screenPixel(shot, {c.x() + 12 + cellW / 2, y}), {250, 0, 0, 255}));
    EXPECT_TRUE(close(screenPixel(shot, {c.x() + 12 + cellW + 10, y}), {255, 255, 255, 255}));
    EXPECT_TRUE(close(screenPixel(shot, {c.x() + 12 + cellW + 20 + cellW / 2, y}), {0, 0, 250, 255}));
    snapshot("editor-spacing-padding.png");
}

TEST_F(GridEditor, CanvasPanelShowsAGradientBehindThePhotos) {
    auto& e = open();
    e.itemSpacing = 0;
    // Leaves a band of 30 points above the photo where the canvas shows. The samples below are
    // taken 15 points down, in its middle, and the one at 60 lies within the black photo.
    e.paddingTop = 30;
    addColours({{0, 0, 0, 255}}, 200, 200);
    e.mainMenuView(*e.menuView, e.canvasItem);
    harness->runUntilIdle(0.6);
    ASSERT_TRUE(e.canvasColorView && e.canvasTypeControl && e.canvasDirectionControl);
    EXPECT_TRUE(e.canvasDirectionControl->isHidden());
    // Type 1 is the gradient. The direction control has no use for a plain colour, so it appears
    // with this switch.
    e.canvasTypeControl->valueChangedBlock(1);
    EXPECT_FALSE(e.canvasDirectionControl->isHidden());
    e.canvasColorView->selectedBlock({gfx::Color::displayP3(1, 0, 0, 1), gfx::Color::displayP3(0, 1, 0, 1),
                                      gfx::Color::displayP3(0, 0, 1, 1)}, 0);
    harness->runUntilIdle();
    EXPECT_FALSE(e.bgGradientLayer->isHidden());
    ASSERT_EQ(e.bgGradientLayer->locations().size(), 3u);
    // Three colours are spread evenly over 0, 0.5 and 1, so the middle stop is at one half.
    EXPECT_FLOAT_EQ(float(e.bgGradientLayer->locations()[1]), 0.5f);
    EXPECT_TRUE(e.menuView->bgGradientLayer() && !e.menuView->bgGradientLayer()->isHidden());
    e.bottomDoneAction();
    harness->runUntilIdle(0.6);
    // The top padding shows the horizontal gradient: red at the left, green mid-way, blue at the right.
    const gfx::Rect c = e.containerView->frame();
    const gfx::ImagePtr shot = harness->snapshot();
    const gfx::RGBA8 left = screenPixel(shot, {c.x() + 3, c.y() + 15});
    const gfx::RGBA8 mid = screenPixel(shot, {c.midX(), c.y() + 15});
    const gfx::RGBA8 right = screenPixel(shot, {c.maxX() - 3, c.y() + 15});
    // The limits are loose because the samples sit slightly inside the edges, where the colours
    // already blend, and the Display P3 colours may shift when drawn to the screen.
    EXPECT_GT(left.r, 200);
    EXPECT_GT(mid.g, 150);
    EXPECT_GT(right.b, 200);
    EXPECT_TRUE(close(screenPixel(shot, {c.midX(), c.y() + 60}), {0, 0, 0, 255}));
    snapshot("editor-canvas-gradient.png");
}

// Picking a device, changing the layout and picking no device each have to update the frame, the
// insets and the orientation together. The photos would otherwise lie under the bezel, or the
// frame would stay behind.
TEST_F(GridEditor, DevicePanelFramesTheCollageAndTurnsWithTheStrip) {
    auto& e = open();
    addColours({{250, 0, 0, 255}, {0, 0, 250, 255}}, 200, 200);
    e.mainMenuView(*e.menuView, e.phoneItem);
    harness->runUntilIdle(0.6);
    ASSERT_TRUE(e.devicePickerView && e.deviceTypeControl);
    EXPECT_EQ(e.bottomPanel.titleLabel->text(), "Device");
    const auto& phones = vl::DeviceManager::sharedInstance().iPhoneArray();
    ASSERT_FALSE(phones.empty());
    e.devicePicked(phones.front());
    harness->runUntilIdle();
    ASSERT_TRUE(e.device);
    EXPECT_NE(e.device.get(), phones.front().get());   // a private copy
    EXPECT_FALSE(e.device->landscape);
    EXPECT_TRUE(e.phoneFrameLayer->contents());
    EXPECT_GT(e.phoneFrameLayer->frame().width(), 0);
    EXPECT_GT(e.contentInsets.left, 0);   // the photos sit inside the bezel
    // The device follows the layout without being picked again: landscape for the sideways strip,
    // portrait again for two columns.
    e.gridTypePicked(0);
    EXPECT_TRUE(e.device->landscape);
    e.gridTypePicked(2);
    EXPECT_FALSE(e.device->landscape);
    snapshot("editor-device-panel.png");
    // A null model stands for no device: it drops the editor's copy and empties the frame layer.
    e.devicePicked(nullptr);
    harness->runUntilIdle();
    EXPECT_FALSE(e.device);
    EXPECT_FALSE(e.phoneFrameLayer->contents());
    e.bottomDoneAction();
    harness->runUntilIdle(0.6);
    EXPECT_FALSE(e.devicePickerView);
}
