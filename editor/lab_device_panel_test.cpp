// The device panel per group: the controls each group gets, the phone over blur turning its canvas
// between phone and laptop frames, one model for every slot of the free collage in portrait, and
// the whole-template device cleared by a deselection.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "controls/custom_segmented_control.h"
#include "editor/lab_device_panel.h"
#include "editor/laboratory_view_controller.h"
#include "editor/testing/lab_fixture.h"
#include "editor/testing/panel_fixture.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "platform/ui/window.h"
#include "toolkit/device_manager.h"
#include "toolkit/device_picker.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::DevicePanelGroup;
using vl::LabDevicePanel;
using vl::LaboratoryViewController;

// Looks a device up by id in the shared manager's list and hands back a copied model, so a test
// can turn it to landscape without touching the list entry. Gives null when no entry has the id,
// which callers have to check before they dereference it.
vl::DeviceModelPtr model(std::int64_t mid) {
    for (const auto& m : vl::DeviceManager::sharedInstance().modelArray)
        if (m && m->mId == mid) return m->copiedModel();
    return nullptr;
}

// What the hooks of template 12 report back to the test. It is held by shared pointer because the
// hooks are stored in the process-wide registry and must not depend on the fixture object.
struct PhoneState {
    // One entry per setEditingDevice call, in call order, so a test can check both how often
    // editing was switched and its last state.
    std::vector<bool> editing;
    double contentRatio = 1;
};

class DevicePanel : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final folder name over the six X characters, so it needs this
        // writable string and not a temporary.
        std::string pattern = (fs::temp_directory_path() / "vl-editor-device-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        state_ = std::make_shared<PhoneState>();
        auto& registry = vl::LabSetupRegistry::shared();
        vl::LabSetup phone = vl::testing::fixtureSetup(12, 12, 1);
        // A local copy of the pointer lets the lambdas capture the record itself instead of the
        // fixture's this.
        auto state = state_;
        phone.hooks.panel.setEditingDevice = [state](vl::LabBaseView&, bool on) { state->editing.push_back(on); };
        phone.hooks.panel.setContentRatio = [state](vl::LabBaseView&, double r) { state->contentRatio = r; };
        registry.registerSetup(phone);
        registry.registerSetup(vl::testing::fixtureSetup(57, 57, 3));
        registry.registerSetup(vl::testing::fixtureSetup(92, 92, 2));
        registry.registerSetup(vl::testing::fixtureSetup(75, 75, 3));
    }
    void TearDown() override {
        auto& registry = vl::LabSetupRegistry::shared();
        // Has to list the same types that SetUp registers; one left out would stay in the shared
        // registry and be seen by later tests.
        for (vl::LabType t : {12, 57, 92, 75}) registry.removeSetups(t, t);
        vl::WindowManager::sharedInstance().resetForTesting();
        // The path override is dropped before the folder is deleted, so the paths do not point at
        // a removed folder in between.
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }

    std::shared_ptr<LaboratoryViewController> open(Harness& h, vl::LabType type) {
        return vl::testing::pushLabEditor(h, nav_, type);
    }

    // Opens the device tool and returns its panel. Null means either that the editor refused to
    // open it or that another kind of panel is in place, so one ASSERT_TRUE on the result covers
    // both.
    static std::shared_ptr<LabDevicePanel> panelOf(LaboratoryViewController& e) {
        if (!e.openToolPanel(vl::MenuItemType::Device)) return nullptr;
        return std::dynamic_pointer_cast<LabDevicePanel>(e.toolPanel);
    }

    fs::path root_;
    std::shared_ptr<vl::BaseNavigationController> nav_;
    std::shared_ptr<PhoneState> state_;
};

TEST_F(DevicePanel, GroupsAndTheirControls) {
    EXPECT_EQ(vl::devicePanelGroup(12), DevicePanelGroup::PhoneOverBlur);
    EXPECT_EQ(vl::devicePanelGroup(74), DevicePanelGroup::FramedProducts);
    EXPECT_EQ(vl::devicePanelGroup(90), DevicePanelGroup::WholeTemplate);
    // 28 is in none of the groups and must fall through to None.
    EXPECT_EQ(vl::devicePanelGroup(28), DevicePanelGroup::None);
    Harness h("phone-390");
    {
        auto e = open(h, 92);
        auto panel = panelOf(*e);
        ASSERT_TRUE(panel);
        // The body reaches down through the bottom safe area, so that inset is taken off before
        // comparing with the panel's own 200 points.
        EXPECT_EQ(vl::frame::height(*e->bottomBodyView) - e->safeBottom(), 200);
        // Two kinds, no orientation control, deselection allowed.
        EXPECT_FALSE(e->deviceOrientationControl);
        EXPECT_EQ(e->deviceTypeControl->bounds().size, (gfx::Size{120, 30}));
        EXPECT_TRUE(e->devicePickerView->allowDeselect());
        e->bottomDoneAction();
        // Done may leave work to an animation, so the clock is moved on and the queue drained
        // before the controls are expected to be gone.
        h.advance(0.5);
        h.runUntilIdle();
        EXPECT_FALSE(e->devicePickerView);
        EXPECT_FALSE(e->deviceTypeControl);
    }
    {
        auto e = open(h, 57);
        auto panel = panelOf(*e);
        ASSERT_TRUE(panel);
        // For 57 the control exists but is hidden, unlike 92, where the pointer is null. The
        // ASSERT keeps the following lines from dereferencing null.
        ASSERT_TRUE(e->deviceOrientationControl);
        EXPECT_TRUE(e->deviceOrientationControl->isHidden());
        EXPECT_EQ(e->deviceTypeControl->bounds().size, (gfx::Size{240, 30}));
        const double W = vl::frame::width(*e->bottomBodyView);
        // The centre lies 55 points in from the right edge: on a body 390 points wide, at x 335.
        EXPECT_DOUBLE_EQ(e->deviceOrientationControl->center().x, W - 55);
    }
    // A template outside the groups opens nothing.
    vl::LabSetupRegistry::shared().registerSetup(vl::testing::fixtureSetup(9741, 9741, 1));
    // TearDown does not know type 9741, so the test brings its own cleanup for it.
    vl::testing::FixtureSetups cleanup(9741, 9741);
    auto plain = open(h, 9741);
    EXPECT_FALSE(plain->openToolPanel(vl::MenuItemType::Device));
}

TEST_F(DevicePanel, ThePhoneOverBlurTurnsItsCanvasBetweenPhoneAndLaptop) {
    Harness h("phone-390");
    auto e = open(h, 12);
    auto& lab = *e->baseView();
    auto panel = panelOf(*e);
    ASSERT_TRUE(panel);
    // Comparing the whole list also proves that opening the panel switched editing on exactly
    // once.
    ASSERT_EQ(state_->editing, (std::vector<bool>{true}));
    auto phone = model(1), otherPhone = model(2), laptop = model(143);
    ASSERT_TRUE(phone && otherPhone && laptop);
    panel->modelChosen(phone);
    EXPECT_EQ(lab.settings().canvasRatioString, "3:4");
    EXPECT_NEAR(lab.settings().canvasRatio, 0.75, 1e-6);
    EXPECT_EQ(state_->contentRatio, 1);
    // This compares pointers: the slot holds the very object passed in, not another copy of it.
    EXPECT_EQ(lab.nodeArray.front()->device, phone);
    EXPECT_FALSE(e->deviceOrientationControl->isHidden());
    panel->modelChosen(laptop);
    EXPECT_EQ(lab.settings().canvasRatioString, "4:3");
    EXPECT_NEAR(lab.settings().canvasRatio, 4.0 / 3.0, 1e-6);
    // With the laptop's 4:3 canvas the content ratio is the inverse, 3 / 4 = 0.75.
    EXPECT_EQ(state_->contentRatio, 0.75);
    EXPECT_TRUE(e->deviceOrientationControl->isHidden());
    panel->modelChosen(phone);
    EXPECT_EQ(lab.settings().canvasRatioString, "3:4");
    // Between two phones the canvas stays.
    lab.editSettings([](vl::LabSettings& s) { s.canvasRatioString = "kept"; });
    // "kept" is a marker that no frame change would write, so finding it afterwards shows the
    // canvas string was not set again, not even to the same 3:4.
    panel->modelChosen(otherPhone);
    EXPECT_EQ(lab.settings().canvasRatioString, "kept");
    // Landscape from the orientation control.
    e->deviceOrientationControl->setSelectedSegmentIndex(1);
    // The handler is called directly, after the control's index was set to match, so the check
    // does not depend on the control sending an event.
    panel->orientationChanged(1);
    EXPECT_TRUE(lab.nodeArray.front()->device->landscape);
    e->bottomDoneAction();
    h.advance(0.5);
    h.runUntilIdle();
    EXPECT_FALSE(state_->editing.back());
}

TEST_F(DevicePanel, SlotGroupsShareTheModelAndTheWholeTemplateCanLoseIt) {
    Harness h("phone-390");
    {
        auto e = open(h, 57);
        auto panel = panelOf(*e);
        ASSERT_TRUE(panel);
        auto phone = model(1);
        panel->modelChosen(phone);
        // All slots must share one model object, so a later change to it reaches every slot.
        for (const auto& node : e->baseView()->nodeArray) {
            EXPECT_EQ(node->device, phone);
            EXPECT_EQ(node->borderType, 1);
        }
        // Always portrait: the hidden orientation control is not at landscape.
        EXPECT_FALSE(phone->landscape);
        // A deselection keeps the slots' device.
        panel->modelChosen(nullptr);
        EXPECT_EQ(e->baseView()->nodeArray.front()->device, phone);
        e->bottomDoneAction();
        h.advance(0.5);
        h.runUntilIdle();
    }
    {
        auto e = open(h, 92);
        auto panel = panelOf(*e);
        ASSERT_TRUE(panel);
        panel->modelChosen(model(3));
        ASSERT_TRUE(e->baseView()->device());
        EXPECT_EQ(e->baseView()->device()->mId, 3);
        // The same null that 57 ignores clears the device here, because this device belongs to the
        // template and not to its slots.
        panel->modelChosen(nullptr);
        EXPECT_FALSE(e->baseView()->device());
        e->bottomDoneAction();
        h.advance(0.5);
        h.runUntilIdle();
    }
    {
        auto e = open(h, 75);
        auto panel = panelOf(*e);
        ASSERT_TRUE(panel);
        auto phone = model(4);
        panel->modelChosen(phone);
        for (const auto& node : e->baseView()->nodeArray) {
            EXPECT_EQ(node->device, phone);
            // Each slot is re-cropped to the model's content ratio. Both sides are narrowed to
            // float, so tiny differences in double precision do not fail the test.
            EXPECT_FLOAT_EQ(float(node->targetRatio), float(phone->contentRatio()));
        }
    }
}

}  // namespace
