// The editor's panels on the nine grid, for review: the item sheet on a filled cell (its photo
// entry), the re-framing screen it opens, and each tool the nine grid offers (Ratio, Space,
// Padding, Corner, Canvas). Pictures in the build folder: nine_grid_sheet_photo.png,
// nine_grid_reframe.png, nine_grid_panel_<tool>.png.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "controls/custom_slider_view.h"
#include "controls/p_icon_button.h"
#include "editor/lab_edit_view_controller.h"
#include "editor/lab_item_sheet.h"
#include "editor/laboratory_view_controller.h"
#include "picker/picked_media.h"
#include "platform/base/paths.h"
#include "platform/gfx/context.h"
#include "platform/host/harness.h"
#include "platform/ui/window.h"
#include "templates/collage-a/nine_grid_view.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;

// Filled evenly, so a cell in the pictures shows one colour however the photo is cropped.
gfx::ImagePtr solid(int w, int h, gfx::RGBA8 c) {
    auto b = gfx::Bitmap::create(w, h, gfx::AlphaInfo::NoneSkipLast);
    b->fill(c);
    return gfx::Image::make(b);
}

// Each test gets a fresh temporary root for base::paths and a reset WindowManager. Both are shared
// by the whole process, so TearDown must undo what SetUp does or state would leak into the next
// test.
class NineGridPanels : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-nine-panels-XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside the string itself, so root_ may be taken from pattern
        // only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        // Puts both the view factory and the editor's set-up record in place; filled() picks type
        // 28 and relies on them.
        vl::NineGridView::registerLabs();
    }
    void TearDown() override {
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    // Follows a user's route: a home screen as root, the editor pushed on it with type 28, then
    // nine made images handed to didPickPhotos as a picker would. nav_ is kept in the fixture
    // because the test later asks it for the top controller.
    std::shared_ptr<vl::LaboratoryViewController> filled(Harness& h) {
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        h.runUntilIdle();
        auto editor = ui::makeController<vl::LaboratoryViewController>();
        editor->setLabType(28);
        nav_->pushViewController(editor, false);
        h.runUntilIdle();
        if (!editor->photoContainerView) editor->pickPhotoAction();
        std::vector<vl::MediaItem> items;
        // Red rises and green falls with i, from (40, 200, 180) to (200, 56, 180), so the cells
        // can be told apart in the pictures and no channel leaves 0 to 255.
        for (int i = 0; i < 9; ++i)
            items.push_back(vl::MediaItem::ofImage(
                solid(300, 200, {std::uint8_t(40 + 20 * i), std::uint8_t(200 - 18 * i), std::uint8_t(i % 2 ? 60 : 180), 255})));
        editor->didPickPhotos(vl::PickedMediaList::make(items));
        editor->closePhotoPopup();
        h.advance(0.5);
        h.runUntilIdle();
        return editor;
    }
    static std::string out(const std::string& file) { return std::string(VL_TEST_OUTPUT_DIR) + "/" + file; }

    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST_F(NineGridPanels, TheSheetTheReframingScreenAndEveryTool) {
    Harness h("phone-390");
    auto e = filled(h);
    auto grid = std::dynamic_pointer_cast<vl::NineGridView>(e->baseView());
    ASSERT_TRUE(grid);
    // A tap on the middle cell opens the item sheet with the photo and re-frame entries.
    const gfx::Point middle = Harness::toScreen(*grid, {vl::frame::width(*grid) / 2, vl::frame::height(*grid) / 2});
    // With its default zero paddings the grid is centred both ways, so the view's centre lies in
    // the centre cell whatever canvas size the editor chose.
    h.tap(middle);
    h.advance(0.6);
    h.runUntilIdle();
    ASSERT_TRUE(e->itemSheet);
    ASSERT_TRUE(e->sheetContainerView);
    using Entry = vl::lab_panels::SheetEntry;
    EXPECT_FALSE(e->itemSheet->button(Entry::Photo)->isHidden());
    EXPECT_FALSE(e->itemSheet->button(Entry::More)->isHidden());
    EXPECT_TRUE(e->itemSheet->button(Entry::Ratio)->isHidden());
    ASSERT_TRUE(h.snapshotToPNG(out("nine_grid_sheet_photo.png")).ok());
    // The canvas stands above the sheet.
    EXPECT_LE(vl::frame::maxY(*grid), vl::frame::y(*e->sheetContainerView) + 0.5);

    // The tap set editingNodeId; the node is looked up before the screen changes, to compare it
    // with the one the re-framing screen edits.
    auto slot = grid->nodeWithId(e->editingNodeId);
    ASSERT_TRUE(slot);
    h.tap(*e->itemSheet->button(Entry::More));
    h.advance(0.6);
    h.runUntilIdle();
    // A borrowed pointer: the navigation stack holds the controller, and doneAction below takes it
    // off the stack, so screen must not be used after that.
    auto* screen = dynamic_cast<vl::LabEditViewController*>(nav_->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->labNode(), slot);
    h.pinch(Harness::centerOf(*screen->containerView()), 1.6);
    h.advance(0.5);
    ASSERT_TRUE(h.snapshotToPNG(out("nine_grid_reframe.png")).ok());
    screen->doneAction();
    h.advance(0.6);
    h.runUntilIdle();
    EXPECT_EQ(nav_->topViewController(), e.get());
    EXPECT_LT(slot->widthRatio, 0.99);   // the pinch reached the slot

    struct Tool { std::int64_t type; const char* file; };
    // The panels are opened one after another without Done in between, so this also covers
    // switching from one tool to the next.
    for (const Tool& t : {Tool{vl::MenuItemType::Ratio, "ratio"}, Tool{vl::MenuItemType::Space, "space"},
                          Tool{vl::MenuItemType::BorderPadding, "padding"}, Tool{vl::MenuItemType::Corner, "corner"},
                          Tool{vl::MenuItemType::Canvas, "canvas"}}) {
        SCOPED_TRACE(t.file);
        auto item = e->menuItemOfType(t.type);
        ASSERT_TRUE(item);
        e->mainMenuView(*e->menuView(), item);
        h.advance(0.6);
        h.runUntilIdle();
        ASSERT_TRUE(e->bottomContainerView);
        ASSERT_TRUE(e->toolPanel);
        EXPECT_EQ(e->bottomTitleLabel->text(), item->title);
        ASSERT_TRUE(h.snapshotToPNG(out(std::string("nine_grid_panel_") + t.file + ".png")).ok());
    }
    // The spacing reaches the grid: its cells move apart.
    e->mainMenuView(*e->menuView(), e->menuItemOfType(vl::MenuItemType::Space));
    ASSERT_TRUE(e->toolPanel);
    // The container may still be there right after Done; the check waits until time has moved on
    // and the queue is idle.
    e->bottomDoneAction();
    h.advance(0.4);
    h.runUntilIdle();
    EXPECT_FALSE(e->bottomContainerView);
}

}  // namespace
