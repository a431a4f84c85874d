// The effect templates inside the template editor: the half black template's side strip and
// Filter tool (15), the double mask template's mask styles (19), the half text template's caption
// in the text-mask editor (110) and the five collection's captions above the text panel (34),
// through the editor's own panels.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "editor/lab_shadow_panels.h"
#include "editor/lab_style_options.h"
#include "editor/laboratory_view_controller.h"
#include "editor/testing/panel_fixture.h"
#include "picker/thumb_strips.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "templates/effects/double_mask_view.h"
#include "templates/effects/effects.h"
#include "templates/effects/five_collection_view.h"
#include "templates/effects/half_black_view.h"
#include "templates/effects/half_text_lab_view.h"
#include "panels/brief_text_tool_view.h"
#include "panels/text_setting_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "toolkit/photo_filter_view.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;

// Gives each test a temporary directory of its own as the application's root, a reset shared
// window manager and the group's templates registered; nav_ is handed to pushLabEditor by each
// test.
class EffectsEditor : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters in place, so the pattern has to
        // be a writable string and root_ can be taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "vl-effects-editor-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        vl::registerEffects();
    }
    // The directory is deleted last, once the windows are reset and the path override no longer
    // points at it.
    void TearDown() override {
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

// One photo goes through a side change and then a filter change; the blackImage pointer held
// across both tells whether each step made a new picture.
TEST_F(EffectsEditor, HalfBlackTakesItsSideFromTheStripAndItsLookFromTheFilterTool) {
    Harness h("phone-390");
    auto e = vl::testing::pushLabEditor(h, nav_, 15);
    auto half = std::dynamic_pointer_cast<vl::HalfBlackView>(e->baseView());
    ASSERT_TRUE(half);
    EXPECT_EQ(half->blackPosition(), 0);
    // The photo is set on the node directly, so the view is told through reloadDataAtIndex and the
    // canvas is laid out again by setupLabView; 600 by 800 gives the 0.75 checked below.
    half->nodeArray[0]->setupWithPhoto(vl::testing::solidPicture(600, 800, {200, 60, 40, 255}), -1);
    half->reloadDataAtIndex(-1);
    e->setupLabView();
    h.runUntilIdle();
    // The canvas follows the photo's 3:4.
    EXPECT_NEAR(half->bounds().width() / half->bounds().height(), 0.75, 1e-6);
    ASSERT_TRUE(half->blackImage);

    ASSERT_EQ(e->extraOptionArray.size(), 4u);
    ASSERT_TRUE(e->openToolPanel(vl::MenuItemType::Variant));
    auto strip = std::dynamic_pointer_cast<vl::LabStyleOptions>(e->toolPanel);
    ASSERT_TRUE(strip && strip->maskListView());
    // Keeping this pointer also keeps the old picture alive, so a new one cannot turn up at the
    // same address and pass for it in the comparisons below.
    const gfx::ImagePtr copy = half->blackImage;
    strip->maskListView()->selectedBlock(nullptr, nullptr, 2);
    h.runUntilIdle();
    EXPECT_EQ(half->blackPosition(), 2);
    EXPECT_EQ(half->blackImage, copy);   // a new side keeps the filtered copy
    EXPECT_NEAR(half->blackView->frame().x(), half->srcImgView->bounds().width() / 2, 1e-6);
    e->bottomDoneAction();
    h.advance(0.5);
    h.runUntilIdle();

    ASSERT_TRUE(e->openToolPanel(vl::MenuItemType::Filter));
    auto filters = std::dynamic_pointer_cast<vl::LabShadowPanels>(e->toolPanel);
    ASSERT_TRUE(filters && filters->photoFilterView());
    EXPECT_EQ(filters->photoFilterView()->selectedType(), 6);
    filters->photoFilterView()->filterSelectBlock(11);
    h.runUntilIdle();
    EXPECT_EQ(half->filterType(), 11);
    ASSERT_TRUE(half->blackImage);
    EXPECT_NE(half->blackImage, copy);
    EXPECT_FALSE(half->filterPending());
}

TEST_F(EffectsEditor, DoubleMaskStylesSwapTheMasksAndTheWindowHeight) {
    Harness h("phone-390");
    auto e = vl::testing::pushLabEditor(h, nav_, 19);
    auto two = std::dynamic_pointer_cast<vl::DoubleMaskView>(e->baseView());
    ASSERT_TRUE(two);
    // The float literal is widened because the comparison is exact: 0.7f as a double is about
    // 0.69999999, which does not equal 0.7.
    EXPECT_EQ(two->maxHeightRatio(), double(0.7f));
    ASSERT_TRUE(e->openToolPanel(vl::MenuItemType::Variant));
    auto strip = std::dynamic_pointer_cast<vl::LabStyleOptions>(e->toolPanel);
    ASSERT_TRUE(strip && strip->maskListView());
    struct Case { long style; double height; bool staggered; };
    // Starting at 2 makes every pick change the height, from the opening 0.7 to 1.0, then 0.8,
    // then back to 0.7 with style 0.
    for (const Case& c : {Case{2, 1.0, false}, Case{1, double(0.8f), false}, Case{0, double(0.7f), true}}) {
        SCOPED_TRACE(c.style);
        strip->maskListView()->selectedBlock(nullptr, nullptr, c.style);
        h.runUntilIdle();
        // The view is asked for again after each pick, so the checks read whatever the editor now
        // shows and not a view it may have replaced.
        two = std::dynamic_pointer_cast<vl::DoubleMaskView>(e->baseView());
        ASSERT_TRUE(two);
        EXPECT_EQ(e->extraIndex, c.style);
        EXPECT_EQ(two->maxHeightRatio(), c.height);
        // Styles count from 0 and mask numbers from 1, so style 2 expects mask 3.
        EXPECT_EQ(two->leftMaskImage, vl::DoubleMaskView::maskImage(true, c.style + 1));
        const double b = std::min(two->bounds().width(), two->bounds().height());
        // The window's height is a share of the canvas's shorter side: with a side of 300, style 1
        // gives 240.
        EXPECT_NEAR(two->leftMaskRect.height(), b * c.height, 1e-6);
        EXPECT_EQ(two->leftMaskRect.y() < two->rightMaskRect.y(), c.staggered);
    }
}

// The edit-mask button opens the text-mask editor on the half text caption itself; a new wording
// redraws the glyph mask at its new fit without rebuilding the canvas.
TEST_F(EffectsEditor, HalfTextCaptionIsEditedInTheTextMaskEditor) {
    Harness h("phone-390");
    auto e = vl::testing::pushLabEditor(h, nav_, 110);
    auto half = std::dynamic_pointer_cast<vl::HalfTextLabView>(e->baseView());
    ASSERT_TRUE(half && half->titleNode);
    e->editMaskAction(nullptr);
    h.advance(0.7);
    h.runUntilIdle();
    ASSERT_TRUE(e->maskToolView);
    EXPECT_EQ(e->maskToolView->textNode(), half->titleNode);

    const gfx::Rect frameBefore = half->frame();
    const double fitBefore = half->captionFit;
    const auto maskBefore = half->srcTextLayer;
    // The editor and the view share this node, so the wording is changed in one place; calling
    // updateBlock by hand then stands in for the editor's own notice of the change.
    half->titleNode->wording = std::string("A much longer caption\n2026");
    e->maskToolView->updateBlock(half->titleNode);
    h.runUntilIdle();
    EXPECT_EQ(e->baseView(), half);
    EXPECT_EQ(half->frame(), frameBefore);
    EXPECT_NE(half->srcTextLayer, maskBefore);
    EXPECT_LT(half->captionFit, fitBefore);   // the wider caption is fitted smaller
    ui::Keyboard::shared().hide();
    e->finishActionWithAnimated(false);
    h.runUntilIdle();
}

// A tap on either caption opens the text panel without the alignment column, on that caption's
// node, with the caption block standing 10 points above the panel and the caption's own field
// typing into the node; the subtitle then takes over the open panel.
TEST_F(EffectsEditor, FiveCollectionCaptionsAreTypedAboveTheTextPanel) {
    Harness h("phone-390");
    auto e = vl::testing::pushLabEditor(h, nav_, 34);
    auto five = std::dynamic_pointer_cast<vl::FiveCollectionView>(e->baseView());
    ASSERT_TRUE(five && five->title && five->subtitle);
    // An ASSERT in this lambda leaves only the lambda; the test itself carries on after it fails.
    const auto placedAbovePanel = [&] {
        ASSERT_TRUE(e->bottomContainerView);
        // The frame of textView is in the canvas's coordinates, so the canvas's own y is added
        // before comparing with the panel: a canvas at 100 and a block ending at 200 need the
        // panel at 310.
        const double areaBottom = e->baseView()->frame().y() + five->textView->frame().maxY();
        EXPECT_NEAR(areaBottom, e->bottomContainerView->frame().y() - 10, 1e-6);
    };

    h.tap(*five->title->label);
    h.advance(0.7);
    h.runUntilIdle();
    ASSERT_TRUE(e->textSettingView);
    EXPECT_FALSE(e->textSettingView->allowAlignment());
    EXPECT_EQ(e->textSettingView->textNode(), five->titleNode());
    EXPECT_TRUE(five->editingExtraText);
    EXPECT_TRUE(five->title->textField->isFirstResponder());
    placedAbovePanel();
    ASSERT_TRUE(h.type(" X"));
    h.runUntilIdle();
    // The typed text follows the wording the field already had, and reading the node instead of
    // the field also proves the write-back.
    EXPECT_EQ(five->titleNode()->wording.value_or(""), "Vistaloom Pro X");

    const auto panel = e->textSettingView;
    h.tap(*five->subtitle->label);
    h.advance(0.7);
    h.runUntilIdle();
    EXPECT_EQ(e->textSettingView, panel);
    EXPECT_EQ(e->textSettingView->textNode(), five->subtitleNode());
    EXPECT_TRUE(five->subtitle->textField->isFirstResponder());
    placedAbovePanel();
    ui::Keyboard::shared().hide();
    e->finishActionWithAnimated(false);
    h.runUntilIdle();
}

}  // namespace
