// The drop-shadow panel's writes and tips, mirrored into the border tool's slot model, the
// re-layout of template 16 for radius and offset only; the shade and filter panels through their
// hooks.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "controls/custom_slider_view.h"
#include "editor/lab_shadow_panels.h"
#include "editor/laboratory_view_controller.h"
#include "editor/testing/lab_fixture.h"
#include "editor/testing/panel_fixture.h"
#include "panels/color_setting_view.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "toolkit/photo_filter_view.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::LabShadowPanels;
using vl::LaboratoryViewController;

// Drives the shadow, shade and filter panels inside an editor that runs in the test harness, using
// fixture templates registered under the type numbers the panels react to. This struct stands in
// for the template's shade and filter state: the hooks of types 13 and 15 read and write it, and
// the tests compare it afterwards. Drop-shadow tests call the panel's writers directly and then
// look at the template's settings, the border node, the tip and the layout count. Each test must
// open the editor first, then the tool, and only then fetch the panel from the editor.
struct Shade {
    double start = 1, end = 1;
    std::int64_t filter = 6;
    int filterWrites = 0;
};

// The registry, the window manager and the path override are shared by the whole process, so SetUp
// prepares them for each test and TearDown puts them back.
class ShadowPanels : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-editor-shadow-XXXXXX").string();
        // mkdtemp replaces the X characters in place, which is why the pattern is a modifiable
        // string. If it fails, the test body is skipped but TearDown still runs; root_ is then
        // empty and remove_all has nothing to delete.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        shade_ = std::make_shared<Shade>();
        auto& registry = vl::LabSetupRegistry::shared();
        // This type gets no panel hooks, so it serves both the plain drop-shadow test and the
        // check that the shade and filter tools are refused.
        registry.registerSetup(vl::testing::fixtureSetup(9731, 9731, 2));
        // The number has to be 16, because the panel compares the editor's labType with it.
        registry.registerSetup(vl::testing::fixtureSetup(16, 16, 1));
        vl::LabSetup mirror = vl::testing::fixtureSetup(13, 13, 1);
        auto shade = shade_;
        // The hooks capture their own shared pointer, so the state lives as long as the record
        // does. They read it at call time, so a test can change the values after registration.
        mirror.hooks.panel.gradientPositions = [shade](const vl::LabBaseView&) { return std::pair{shade->start, shade->end}; };
        mirror.hooks.panel.setGradientPosition = [shade](vl::LabBaseView&, bool start, double v) {
            (start ? shade->start : shade->end) = v;
        };
        registry.registerSetup(mirror);
        vl::LabSetup half = vl::testing::fixtureSetup(15, 15, 1);
        half.hooks.panel.filterType = [shade](const vl::LabBaseView&) { return shade->filter; };
        half.hooks.panel.setFilterType = [shade](vl::LabBaseView&, std::int64_t t) {
            shade->filter = t;
            // Counts the calls, since writing the same filter twice would not show in the value.
            ++shade->filterWrites;
        };
        registry.registerSetup(half);
    }
    void TearDown() override {
        auto& registry = vl::LabSetupRegistry::shared();
        // Removes the records type by type, so that no hook of this test is found by a later one.
        for (vl::LabType t : {9731, 16, 13, 15}) registry.removeSetups(t, t);
        vl::WindowManager::sharedInstance().resetForTesting();
        // The override is lifted before the directory it pointed to is deleted.
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }

    std::shared_ptr<LaboratoryViewController> open(Harness& h, vl::LabType type) {
        return vl::testing::pushLabEditor(h, nav_, type);
    }

    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
    std::shared_ptr<Shade> shade_;
};

TEST_F(ShadowPanels, TipsReadAsThePanelShowsThem) {
    EXPECT_EQ(LabShadowPanels::radiusTip(12), "Shadow Radius:12");
    EXPECT_EQ(LabShadowPanels::opacityTip(0.5), "Shadow Opacity:50%");
    // 99.9 is cut to 99; rounding would claim a full 100%.
    EXPECT_EQ(LabShadowPanels::opacityTip(0.999), "Shadow Opacity:99%");
    EXPECT_EQ(LabShadowPanels::offsetTip(-3, 5), "Shadow Offset:(-3,5)");
}

TEST_F(ShadowPanels, WritesGoToTheTemplateAndTheBorderNode) {
    Harness h("phone-390");
    auto e = open(h, 9731);
    // The panel skips the mirror writes when there is no border node, so the test supplies one.
    e->borderNode = std::make_shared<vl::LabNode>();
    auto& lab = static_cast<vl::testing::FixtureLab&>(*e->baseView());
    ASSERT_TRUE(e->openToolPanel(vl::MenuItemType::Shadow));
    auto panel = std::dynamic_pointer_cast<LabShadowPanels>(e->toolPanel);
    ASSERT_TRUE(panel);
    // The body view's height includes the safe area at the bottom; without it, the 240 points the
    // panel asked for remain.
    EXPECT_EQ(vl::frame::height(*e->bottomBodyView) - e->safeBottom(), 240);
    const double W = vl::frame::width(*e->bottomBodyView), S = (W - 60) / 2;
    EXPECT_EQ(panel->ySlider()->frame(), (gfx::Rect{S + 40, 180, S, 35}));
    EXPECT_EQ(panel->opacitySlider()->value(), 1);
    ASSERT_TRUE(e->canvasColorView);

    const gfx::Color red = gfx::Color::displayP3(1, 0, 0, 1);
    // The writers are called without moving the sliders, so the values found after reopening can
    // only come from the template's settings.
    panel->colorChosen(red);
    EXPECT_EQ(lab.settings().shadowColor, red);
    EXPECT_EQ(e->borderNode->shadowColor, std::optional<gfx::Color>(red));
    // The fraction is dropped, so 12 is expected in both places.
    panel->radiusChanged(12.7);
    EXPECT_EQ(lab.settings().shadowRadius, 12);
    EXPECT_EQ(e->borderNode->shadowRadius, 12);
    panel->opacityChanged(0.5);
    EXPECT_EQ(lab.settings().shadowOpacity, 0.5);
    EXPECT_EQ(e->borderNode->shadowOpacity, 0.5);
    // Cutting toward zero gives -3, where rounding down would give -4. The vertical write that
    // follows must keep this horizontal part.
    panel->offsetChanged(true, -3.4);
    panel->offsetChanged(false, 5);
    EXPECT_EQ(lab.settings().shadowOffset, (gfx::Size{-3, 5}));
    EXPECT_EQ(e->borderNode->shadowOffset, (gfx::Size{-3, 5}));
    // No slider has reported the end of a movement, so the tip of the last write is still showing.
    EXPECT_EQ(e->tipLabel() ? e->tipLabel()->text() : std::string(), "Shadow Offset:(-3,5)");

    // Opened again, the controls start from the template's values.
    e->bottomDoneAction();
    // Gives the work started by closing the panel time to finish before the tool is opened again.
    h.advance(0.5);
    h.runUntilIdle();
    ASSERT_TRUE(e->openToolPanel(vl::MenuItemType::Shadow));
    // Fetched again because every opening creates a new panel; the old pointer still refers to the
    // closed one.
    panel = std::dynamic_pointer_cast<LabShadowPanels>(e->toolPanel);
    EXPECT_EQ(panel->radiusSlider()->value(), 12);
    EXPECT_EQ(panel->xSlider()->value(), -3);
    EXPECT_EQ(panel->opacitySlider()->value(), 0.5);
}

TEST_F(ShadowPanels, TemplateSixteenIsLaidOutAgainForRadiusAndOffsetOnly) {
    Harness h("phone-390");
    auto e = open(h, 16);
    auto& lab = static_cast<vl::testing::FixtureLab&>(*e->baseView());
    ASSERT_TRUE(e->openToolPanel(vl::MenuItemType::Shadow));
    auto panel = std::dynamic_pointer_cast<LabShadowPanels>(e->toolPanel);
    // Counted after the panel is open, so that layouts made while opening do not enter the
    // comparison.
    int before = lab.setupViewsCount;
    panel->opacityChanged(0.3);
    panel->colorChosen(gfx::Color::displayP3(0, 0, 1, 1));
    EXPECT_EQ(lab.setupViewsCount, before);
    // One change must cause exactly one new layout, hence the exact counts here and for the
    // offset.
    panel->radiusChanged(4);
    EXPECT_EQ(lab.setupViewsCount, before + 1);
    panel->offsetChanged(false, 2);
    EXPECT_EQ(lab.setupViewsCount, before + 2);
}

TEST_F(ShadowPanels, ShadeAndFilterGoThroughTheirHooks) {
    Harness h("phone-390");
    {
        auto e = open(h, 13);
        // Set after the editor is open but before the tool is, which shows that the panel asks the
        // hook at opening time.
        shade_->start = 0.4;
        shade_->end = 0.8;
        ASSERT_TRUE(e->openToolPanel(vl::MenuItemType::Gradient));
        auto panel = std::dynamic_pointer_cast<LabShadowPanels>(e->toolPanel);
        ASSERT_TRUE(panel && panel->gradientSlider());
        EXPECT_EQ(panel->gradientSlider()->startValue(), 0.4);
        EXPECT_EQ(panel->gradientSlider()->endValue(), 0.8);
        // The blocks are called as the slider would call them. Both values lie within 0 to 1, so
        // the clamp leaves them unchanged.
        panel->gradientSlider()->startValueBlock(0.25);
        panel->gradientSlider()->endValueBlock(0.9);
        EXPECT_EQ(shade_->start, 0.25);
        EXPECT_EQ(shade_->end, 0.9);
        e->bottomDoneAction();
        h.advance(0.5);
        h.runUntilIdle();
    }
    {
        auto e = open(h, 15);
        ASSERT_TRUE(e->openToolPanel(vl::MenuItemType::Filter));
        auto panel = std::dynamic_pointer_cast<LabShadowPanels>(e->toolPanel);
        ASSERT_TRUE(panel && panel->photoFilterView());
        // 6 is the starting filter in Shade, handed over by the filterType hook.
        EXPECT_EQ(panel->photoFilterView()->selectedType(), 6);
        // The filter already set renders nothing again; another one is written.
        panel->photoFilterView()->filterSelectBlock(6);
        EXPECT_EQ(shade_->filterWrites, 0);
        // 9 differs from the current 6, so it passes the comparison and is written once.
        panel->photoFilterView()->filterSelectBlock(9);
        EXPECT_EQ(shade_->filter, 9);
        EXPECT_EQ(shade_->filterWrites, 1);
    }
    // A template without the hooks opens no shade or filter panel.
    auto plain = open(h, 9731);
    // With the hooks unset the open function returns false and the action gives no panel, which
    // the editor reports as false.
    EXPECT_FALSE(plain->openToolPanel(vl::MenuItemType::Gradient));
    EXPECT_FALSE(plain->openToolPanel(vl::MenuItemType::Filter));
}

}  // namespace
