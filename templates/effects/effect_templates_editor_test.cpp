// The phone trio (74), the blurred text (94) and the mask picture (11) inside the template editor:
// the trio's style strip with its spacings, the title tap that opens the text-mask editor on the
// blurred text's title, and the mask strip that starts at the sixteenth mask.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "editor/lab_style_options.h"
#include "editor/laboratory_view_controller.h"
#include "editor/testing/panel_fixture.h"
#include "panels/brief_text_tool_view.h"
#include "picker/thumb_strips.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "platform/ui/keyboard.h"
#include "templates/effects/blur_text_lab_view.h"
#include "templates/effects/effects.h"
#include "templates/effects/phone_three_view.h"
#include "templates/effects/single_mask_view.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;

// Gives each test its own temporary data directory and a fresh window manager. nav_ belongs to the
// fixture, so it outlives the Harness that a test body declares locally: the harness goes at the
// end of the body, nav_ only after TearDown.
class EffectTemplatesEditor : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-effect-templates-editor-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs the mutable buffer of
        // a std::string. On failure the assertion leaves SetUp and gtest skips the test body.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The override is set before the window manager is reset and the templates are registered,
        // so paths looked up from here on resolve under root_.
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        vl::registerEffects();
    }
    void TearDown() override {
        // SetUp in reverse: the window manager is reset while the override still stands, and the
        // directory is deleted only once paths no longer point into it.
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

TEST_F(EffectTemplatesEditor, TrioStylesTakeTheirSpacings) {
    Harness h("phone-390");
    auto e = vl::testing::pushLabEditor(h, nav_, 74);
    auto trio = std::dynamic_pointer_cast<vl::PhoneThreeView>(e->baseView());
    ASSERT_TRUE(trio);
    EXPECT_EQ(e->extraIndex, 1);
    EXPECT_EQ(trio->style(), 1);
    ASSERT_EQ(trio->frameArray.size(), 3u);
    // The editor opens in style 1, so every step here is a real change, and the return to 1 proves
    // that the spacing drops back to 0.
    for (long style : {0L, 3L, 1L}) {
        SCOPED_TRACE(style);
        vl::LabStyleOptions::setupWithExtraIndex(*e, style);
        h.runUntilIdle();
        trio = std::dynamic_pointer_cast<vl::PhoneThreeView>(e->baseView());
        ASSERT_TRUE(trio);
        EXPECT_EQ(trio->style(), style);
        // The cast drops the fraction: a minWidth of 375 gives 37, not 37.5.
        EXPECT_EQ(trio->settings().spacingY, style == 1 ? 0 : std::int64_t(e->minWidth * 0.1));
        ASSERT_EQ(trio->frameArray.size(), 3u);
        // Level in style 1, the middle phone raised by the spacing in style 3.
        const double y0 = trio->frameArray[0].y(), y1 = trio->frameArray[1].y();
        // y grows downwards, so a positive difference means the middle phone is higher. Style 0
        // expects the negative spacing, the middle phone lower by that amount.
        EXPECT_NEAR(y0 - y1, style == 3 ? double(trio->settings().spacingY) : style == 1 ? 0 : -double(trio->settings().spacingY), 1e-6);
    }
}

TEST_F(EffectTemplatesEditor, BlurredTextTitleTapOpensTheTextMaskEditor) {
    Harness h("phone-390");
    auto e = vl::testing::pushLabEditor(h, nav_, 94);
    auto blur = std::dynamic_pointer_cast<vl::BlurTextLabView>(e->baseView());
    ASSERT_TRUE(blur && blur->editTitleBlock);
    // Calls the tap's action directly, so touch hit-testing plays no part here.
    blur->hollowTapAction();
    h.advance(0.7);
    h.runUntilIdle();
    ASSERT_TRUE(e->maskToolView);
    EXPECT_EQ(e->maskToolView->textNode(), blur->titleNode);
    // A new wording is fitted again without a new canvas.
    const double fitBefore = blur->titleFit;
    blur->titleNode->wording = std::string("A much longer title");
    // Writing the wording alone does not announce the change; the test runs the tool's updateBlock
    // by hand. The tool and the view share one node, so the view sees the new text.
    e->maskToolView->updateBlock(blur->titleNode);
    h.runUntilIdle();
    EXPECT_EQ(e->baseView(), blur);
    EXPECT_LT(blur->titleFit, fitBefore);
    // The keyboard is a process-wide singleton and would otherwise stay up for the next test.
    ui::Keyboard::shared().hide();
    e->finishActionWithAnimated(false);
    h.runUntilIdle();
}

TEST_F(EffectTemplatesEditor, MaskStripStartsAtTheSixteenthAndSetsTheMask) {
    Harness h("phone-390");
    auto e = vl::testing::pushLabEditor(h, nav_, 11);
    auto mask = std::dynamic_pointer_cast<vl::SingleMaskView>(e->baseView());
    ASSERT_TRUE(mask);
    // extraIndex counts from 0 and maskPicture from 1, so index 15 is picture 16, the last of the
    // 16 paths.
    EXPECT_EQ(e->extraIndex, 15);
    EXPECT_EQ(mask->maskImage, vl::SingleMaskView::maskPicture(16));
    ASSERT_EQ(e->maskFilePathArray.size(), 16u);
    ASSERT_TRUE(e->openToolPanel(vl::MenuItemType::Variant));
    auto strip = std::dynamic_pointer_cast<vl::LabStyleOptions>(e->toolPanel);
    ASSERT_TRUE(strip && strip->maskListView());
    strip->maskListView()->selectedBlock(nullptr, nullptr, 3);
    h.runUntilIdle();
    EXPECT_EQ(e->extraIndex, 3);
    // The canvas is fetched again because a style choice may replace the view.
    mask = std::dynamic_pointer_cast<vl::SingleMaskView>(e->baseView());
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->maskImage, vl::SingleMaskView::maskPicture(4));
    EXPECT_EQ(mask->imgMaskLayer->contents(), mask->maskImage);
}

}  // namespace
