// The photo wallpaper editor's text boxes on the shared caption component: the tool's first box,
// drawing boxes (too small ones discarded, touches near a box draw nothing), typing (the drawn size
// kept until the first character; a blank line ends typing), snapping to the middle lines,
// dragging with the tool closed, the turn-and-size handle's limits, and the panel over the keyboard.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "controls/custom_blur_button.h"
#include "panels/text_setting_view.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "platform/ui/button.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/make.h"
#include "platform/ui/text_view.h"
#include "platform/ui/window.h"
#include "wallpapers/paper_test_support.h"
#include "wallpapers/photo_wallpaper_view_controller.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::PhotoWallpaperViewController;

class PhotoWallpaperText : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-wallpaper-text-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
    }
    void TearDown() override {
        nav_.reset();
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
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
    static void openTool(Harness& h, PhotoWallpaperViewController& e) {
        e.mainMenuView(*e.menuView, e.textItem);
        h.advance(0.7);
        h.runUntilIdle();
    }
    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST_F(PhotoWallpaperText, FirstBoxDrawingAndTyping) {
    Harness h("phone-390");
    auto e = push(h, 0);
    openTool(h, *e);
    // No box yet: one is added at once, selected, with the handles and the keyboard.
    ASSERT_EQ(e->textNodeArray.size(), 1u);
    EXPECT_TRUE(e->editingText);
    EXPECT_TRUE(e->containerView->allowSwipe);
    EXPECT_FALSE(e->collageView->isUserInteractionEnabled());
    EXPECT_EQ(e->etid, e->textNodeArray.front()->tid);
    EXPECT_FALSE(e->dragButton->isHidden());
    ASSERT_TRUE(e->textSettingView && e->addTextButton && e->textDoneButton);
    EXPECT_EQ(e->bottomBodyView->bounds().height(), 150 + e->safeBottom());
    EXPECT_EQ(e->addTextButton->center(), (gfx::Point{e->bottomCloseButton->frame().x() - 25, 25}));
    EXPECT_EQ(e->textDoneButton->center().x, e->addTextButton->frame().x() - 25);
    EXPECT_TRUE(e->editingTextView->textView->isFirstResponder());
    // The panel's header stays above the keyboard.
    ASSERT_GT(e->keyboardHeight, 1);
    h.advance(0.4);
    EXPECT_NEAR(e->bottomContainerView->frame().y(), 844 - e->keyboardHeight - 50, 1e-6);
    EXPECT_FALSE(e->textDoneButton->isHidden());

    // Drawn boxes of 15 points or less on a side are discarded; a 40 x 40 one stays.
    h.drag({60, 150}, {75, 230}, 6);
    h.runUntilIdle();
    EXPECT_EQ(e->textNodeArray.size(), 1u);
    h.drag({60, 150}, {100, 190}, 6);
    h.runUntilIdle();
    ASSERT_EQ(e->textNodeArray.size(), 2u);
    const vl::TextNodePtr drawn = e->textNodeArray.back();
    EXPECT_EQ(e->etid, drawn->tid);
    EXPECT_NEAR(drawn->bounds.width(), 40, 1.5);
    EXPECT_NEAR(drawn->ratioCenter.x * 390, 80, 1.5);
    EXPECT_NEAR(drawn->ratioCenter.y * 844, 170, 1.5);
    EXPECT_FALSE(e->deleteButton->isHidden());
    EXPECT_TRUE(e->editingTextView->textView->isFirstResponder());
    // A touch within 5 points of a box draws nothing.
    const gfx::Rect box = e->editingTextView->frame();
    h.drag({box.x() - 3, box.maxY() + 3}, {box.x() + 60, box.maxY() + 60}, 6);
    h.runUntilIdle();
    EXPECT_EQ(e->textNodeArray.size(), 2u);

    // The drawn size holds until the first character; then the box takes its text's size.
    e->textViewDictionary[drawn->tid]->becomeFirstResponder();
    h.runUntilIdle();
    ASSERT_TRUE(h.type("Sun"));
    h.runUntilIdle();
    EXPECT_TRUE(drawn->wording.value_or("").ends_with("Sun"));
    EXPECT_FALSE(drawn->tempFrame);
    EXPECT_GT(drawn->bounds.width(), 45);
    EXPECT_LT(drawn->bounds.width(), 200);
    // A blank line at the end removes every double line break and closes the keyboard.
    ASSERT_TRUE(h.type("\n\n"));
    h.runUntilIdle();
    EXPECT_TRUE(drawn->wording.value_or("").ends_with("Sun"));
    EXPECT_EQ(drawn->wording.value_or("").find('\n'), std::string::npos);
    EXPECT_FALSE(e->textViewDictionary[drawn->tid]->textView->isFirstResponder());
    vl::testing::writePicture(h.snapshot(), "editor-text-tool.png");

    // The delete handle removes the selected box.
    e->textTapAction(*e->textViewDictionary[drawn->tid]);
    if (e->etid != drawn->tid) e->textTapAction(*e->textViewDictionary[drawn->tid]);
    ASSERT_EQ(e->etid, drawn->tid);
    ASSERT_FALSE(e->deleteButton->isHidden());
    h.tap(*e->deleteButton);
    h.advance(0.4);
    h.runUntilIdle();
    EXPECT_EQ(e->textNodeArray.size(), 1u);
    EXPECT_TRUE(e->etid.empty());
}

TEST_F(PhotoWallpaperText, SnapDragClosedAndHandleLimits) {
    Harness h("phone-390");
    auto e = push(h, 7);
    openTool(h, *e);
    ASSERT_EQ(e->textNodeArray.size(), 1u);
    const vl::TextNodePtr node = e->textNodeArray.front();
    auto view = e->textViewDictionary[node->tid];
    ASSERT_TRUE(h.type("Moon"));
    h.runUntilIdle();
    ui::Keyboard::shared().endEditing();
    h.runUntilIdle();

    // The turn-and-size handle: never below 14 points, never above half the canvas width; the angle
    // is stored in whole degrees.
    gfx::Point c = view->center();
    gfx::Point handle = e->dragButton->center();
    h.drag(handle, {c.x + 2, c.y + 2}, 8);
    h.runUntilIdle();
    EXPECT_EQ(node->fontSize, 14);
    handle = e->dragButton->center();
    h.drag(handle, {handle.x + 180, handle.y + 330}, 12);
    h.runUntilIdle();
    EXPECT_EQ(node->fontSize, 195);
    EXPECT_NE(node->transformAngle, 0);

    // Released within 5 points of the middle lines the box snaps onto them.
    e->closeBottomView();
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_FALSE(e->editingText);
    EXPECT_TRUE(e->dragButton->isHidden());
    c = view->center();
    h.drag(c, {c.x - 100, c.y - 150}, 10);
    h.runUntilIdle();
    c = view->center();
    h.drag(c, {198, 418}, 10);
    h.runUntilIdle();
    EXPECT_NEAR(view->center().x, 195, 1e-9);
    EXPECT_NEAR(view->center().y, 422, 1e-9);
    EXPECT_NEAR(node->ratioCenter.x, 0.5, 1e-12);
    EXPECT_NEAR(node->ratioCenter.y, 0.5, 1e-12);
    // With the tool closed a drag leaves no box selected and no handles.
    EXPECT_TRUE(e->etid.empty());
    EXPECT_FALSE(e->editingText);
    EXPECT_TRUE(e->deleteButton->isHidden());

    // A tap on the box opens the tool again, with it selected.
    h.tap(*view);
    h.advance(0.7);
    h.runUntilIdle();
    EXPECT_TRUE(e->editingText);
    EXPECT_TRUE(e->textSettingView);
    EXPECT_EQ(e->etid, node->tid);
}

}  // namespace
