// The bottom panel on a real window: where it opens on the phone and the tablet, re-opening from
// below the screen, what closing tears down, the keyboard cases of the caption panel, the keyboard
// duration, and the number field of the number collage.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "canvas/text_node_view.h"
#include "controls/gradient_bg_button.h"
#include "editor/laboratory_view_controller.h"
#include "editor/testing/lab_fixture.h"
#include "panels/text_setting_view.h"
#include "platform/base/notification_center.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "controls/main_menu_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::LaboratoryViewController;
using vl::frame::height;
using vl::frame::width;
using vl::frame::x;
using vl::frame::y;

// The lab type these tests open by default. SetUp registers it as a range of one type, and
// TearDown removes the same range.
constexpr vl::LabType kFixture = 9801;

// Each test gets its own temporary directory, a reset window manager and a freshly registered
// fixture template. The Harness is made inside the test, after SetUp, because the device differs
// between tests.
class EditorBottomPanel : public ::testing::Test {
protected:
    // mkdtemp writes the generated name over the XXXXXX in place, so the pattern has to be a
    // writable string and holds the real path only after the call.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-editor-panel-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        vl::WindowManager::sharedInstance().resetForTesting();
        vl::LabSetupRegistry::shared().registerSetup(vl::testing::fixtureSetup(kFixture, kFixture, 0, nullptr, false,
                                                                               [](vl::testing::FixtureLab& lab) {
                                                                                   lab.testSettings().allowAdd = true;
                                                                               }));
    }
    // The keyboard, registry, window manager and path override are process-wide, so what a test
    // leaves in them would reach the next one. The override is lifted before the directory it
    // points to is deleted.
    void TearDown() override {
        ui::Keyboard::shared().hide();
        vl::LabSetupRegistry::shared().removeSetups(kFixture, kFixture);
        // TheNumberField registers type 61. Removing it here also covers a run that leaves that
        // test early through a failed ASSERT.
        vl::LabSetupRegistry::shared().removeSetups(61, 61);
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }

    // Builds a home screen with the editor pushed on top, without animation, and runs the loop
    // until the editor has settled. The type is set before the push, so it is known by the time
    // the editor's view appears.
    std::shared_ptr<LaboratoryViewController> open(Harness& h, vl::LabType type = kFixture) {
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        h.runUntilIdle();
        auto editor = ui::makeController<LaboratoryViewController>();
        editor->setLabType(type);
        nav_->pushViewController(editor, false);
        h.runUntilIdle();
        // When the editor starts with its photo popup open, it is closed and given half a second
        // to go, so that tests begin on the bare canvas.
        if (editor->photoContainerView) {
            editor->closePhotoPopup();
            h.advance(0.5);
            h.runUntilIdle();
        }
        return editor;
    }

    fs::path root_;
    // A strong reference, so the navigation stack outlives open() and the test's local Harness. It
    // lasts until the next open() replaces it or the fixture is destroyed.
    std::shared_ptr<vl::BaseNavigationController> nav_;
};

// Runs the same opening on both devices and derives the expected frames from the editor's own view
// size and safe area, so no screen size is written into the test.
TEST_F(EditorBottomPanel, OpensOnThePhoneAndFloatsOnTheTablet) {
    struct Case {
        const char* device;
        bool pad;
    };
    for (const Case& c : {Case{"phone-390", false}, Case{"tablet-1024", true}}) {
        SCOPED_TRACE(c.device);
        Harness h(c.device);
        auto e = open(h);
        ASSERT_TRUE(e->baseView());
        e->bottomTitle = "Canvas";
        e->initBottomViewWithHeight(200);
        // Frames are read only after the opening animation has had time to end.
        h.advance(0.6);
        h.runUntilIdle();
        const double W = width(e->view()), H = height(e->view());
        // g is the gap under the panel and inset the margin at each side. Both are 0 on the phone;
        // on the tablet the gap is the safe area but at least 10.
        const double g = c.pad ? std::max(e->safeBottom(), 10.0) : 0, inset = c.pad ? 10 : 0;
        // The requested height covers the body alone. A 50 point header is added, and on the phone
        // the bottom safe area too: with a safe area of 34 that gives 284, against 250 on the
        // tablet.
        const double P = 200 + 50 + (c.pad ? 0 : e->safeBottom());
        ASSERT_TRUE(e->bottomContainerView);
        const gfx::Rect f = e->bottomContainerView->frame();
        EXPECT_DOUBLE_EQ(f.width(), e->minWidth - 2 * inset);
        EXPECT_DOUBLE_EQ(f.height(), P);
        EXPECT_DOUBLE_EQ(f.midX(), W / 2);
        EXPECT_DOUBLE_EQ(f.maxY(), H - g);
        EXPECT_DOUBLE_EQ(height(e->bottomBgView), c.pad ? P : P + 50);
        // The body takes what the header leaves, so on the phone it is taller than the 200 asked
        // for by the safe area.
        EXPECT_DOUBLE_EQ(height(e->bottomBodyView), P - 50);
        EXPECT_DOUBLE_EQ(y(e->bottomBodyView), 50);
        EXPECT_EQ(e->bottomTitleLabel->text(), "Canvas");
        EXPECT_DOUBLE_EQ(e->bottomCloseButton->center().x, f.width() - 25 - 10);
        EXPECT_DOUBLE_EQ(e->navigationView()->alpha(), 0);
        EXPECT_DOUBLE_EQ(e->bottomY, f.y());
        // The canvas stands centred above the panel when it fits, else 10 points above it.
        const double C = height(e->baseView()), free = H - P - g - 10;
        // Example with H = 800, P = 250 and no gap: free is 540. A canvas 400 high is centred at
        // 270. One 600 high is centred at 240, so it ends at 540, 10 points above the panel's top
        // at 550, and its upper 60 points run off the screen.
        EXPECT_DOUBLE_EQ(e->baseView()->center().y, free > C ? free / 2 : free - C / 2);
    }
}

// Follows one editor through opening, re-opening with another height, an animated close, a close
// with nothing open, and an immediate close that has settings to store.
TEST_F(EditorBottomPanel, ReopeningSlidesInFromBelowAndClosingTearsDown) {
    Harness h("phone-390");
    auto e = open(h);
    const gfx::Point rest = e->baseView()->center();
    e->initBottomViewWithHeight(80);
    h.advance(0.6);
    // A control the opening tool made and registered, and one it left in the body.
    std::shared_ptr<ui::View> slider = ui::make<ui::View>(gfx::Rect{0, 0, 100, 20});
    e->bottomBodyView->addSubview(slider);
    // Registering ties the variable itself to the panel: closing sets this very pointer to null,
    // as checked below. A registered variable must therefore live until the panel is closed.
    e->registerBottomControl(slider);
    auto loose = ui::make<ui::View>(gfx::Rect{0, 30, 100, 20});
    // Not registered, so closing only takes it out of its parent, and the pointer held here stays
    // valid.
    e->bottomBodyView->addSubview(loose);
    // Again with another height: laid out below the screen and sprung up.
    const double H = height(e->view());
    e->initBottomViewWithHeight(240);
    // The layer's animated position, read before any time passes. It is the panel's centre, so a
    // value beyond H puts at least the lower half below the screen.
    auto start = ui::presentationValue(*e->bottomContainerView->layer(), "position");
    ASSERT_TRUE(start);
    EXPECT_GT(std::get<gfx::Point>(*start).y, H);
    EXPECT_EQ(slider->superview(), e->bottomBodyView.get());   // re-opening keeps the body
    h.advance(0.6);
    EXPECT_DOUBLE_EQ(height(e->bottomContainerView), 240 + 50 + e->safeBottom());

    // Held here so that its parent can still be checked once the editor has dropped its own
    // pointer.
    auto container = e->bottomContainerView;
    e->bottomDoneAction();
    EXPECT_TRUE(e->bottomContainerView);   // slides out first
    h.advance(0.4);
    h.runUntilIdle();
    EXPECT_FALSE(e->bottomContainerView);
    EXPECT_FALSE(e->bottomBodyView);
    EXPECT_FALSE(e->bottomHeaderView);
    EXPECT_FALSE(slider);
    EXPECT_FALSE(loose->superview());
    EXPECT_FALSE(container->superview());
    EXPECT_DOUBLE_EQ(e->navigationView()->alpha(), 1);
    // The canvas is back at the centre it had before the first opening.
    EXPECT_DOUBLE_EQ(e->baseView()->center().y, rest.y);
    // Closing with no panel only tears down.
    e->finishActionWithAnimated(true);
    EXPECT_FALSE(e->bottomContainerView);

    // A watermark panel's settings are stored when the panel closes (at once when re-targeted),
    // before any of the panel's views go.
    e->initBottomViewWithHeight(330);
    e->watermarkSettingView = ui::make<ui::View>(gfx::Rect{0, 0, 390, 330});
    e->bottomBodyView->addSubview(e->watermarkSettingView);
    std::shared_ptr<ui::View> other = ui::make<ui::View>(gfx::Rect{});
    e->bottomBodyView->addSubview(other);
    // Serves as a marker: teardown sets registered pointers to null, so a non-null value inside
    // the save block shows that teardown has not begun.
    e->registerBottomControl(other);
    int stores = 0;
    bool viewsThere = false;
    e->watermarkSaveBlock = [&]() -> base::Status {
        ++stores;
        // Records the state at the moment of storing. Checking after the close would be too late,
        // since the views are gone by then.
        viewsThere = other && e->watermarkSettingView && e->watermarkSettingView->superview();
        return {};
    };
    // Without animation the close is complete when the call returns, so the checks need no
    // waiting.
    e->finishActionWithAnimated(false);
    EXPECT_EQ(stores, 1);
    EXPECT_TRUE(viewsThere);
    EXPECT_FALSE(e->watermarkSettingView);
    EXPECT_FALSE(e->watermarkSaveBlock);
    EXPECT_FALSE(e->bottomContainerView);
}

TEST_F(EditorBottomPanel, ATapOnTheHeaderClosesButNotOnItsButtons) {
    Harness h("phone-390");
    auto e = open(h);
    e->initBottomViewWithHeight(80);
    h.advance(0.6);
    auto extra = ui::make<ui::Button>(gfx::Rect{200, 0, 50, 50});
    int taps = 0;
    extra->addTarget([&](ui::Control&, const ui::Event*) { ++taps; }, ui::ControlEvents::TouchUpInside);
    e->bottomHeaderView->addSubview(extra);
    h.tap(*extra);
    h.advance(0.4);
    h.runUntilIdle();
    EXPECT_EQ(taps, 1);
    // The 0.4 seconds before this would have been enough for a close to finish, so a panel still
    // present means the button's tap did not start one.
    ASSERT_TRUE(e->bottomContainerView);
    // A point halfway down the 50 point header and well left of the extra button, which begins at
    // x = 200.
    h.tap(Harness::toScreen(*e->bottomHeaderView, {100, 25}));
    h.advance(0.4);
    h.runUntilIdle();
    EXPECT_FALSE(e->bottomContainerView);
}

// The text tool once the panel has slid in: no caption makes one (with the keyboard), one is
// selected, two or more leave the selection alone.
TEST_F(EditorBottomPanel, TheCaptionPanelAddsOrSelectsWhenItHasSlidIn) {
    // Each count gets a new window and editor, so neither captions nor selection carry over.
    for (int existing : {0, 1, 2}) {
        SCOPED_TRACE(existing);
        Harness h("phone-390");
        auto e = open(h);
        // Adding a caption also selects it. Editing is ended afterwards so that a selection found
        // later comes from the opening panel.
        for (int i = 0; i < existing; ++i) e->addTextAction(nullptr);
        e->endEditingText();
        // The Text entry tapped in the menu.
        h.advance(0.5);
        h.runUntilIdle();
        std::shared_ptr<ui::View> textCell;
        // An entry's index in menuArray is also its item index in the menu's only used section, 0.
        for (std::size_t i = 0; i < e->menuArray.size(); ++i)
            if (e->menuArray[i]->itemType == vl::MenuItemType::Text)
                textCell = e->menuView()->collectionView()->cellForItemAtIndexPath({0, long(i)});
        ASSERT_TRUE(textCell);
        h.tap(*textCell);
        h.runUntilIdle(0.05);
        ASSERT_TRUE(e->textSettingView);
        ASSERT_TRUE(e->addTextButton);
        EXPECT_EQ(e->textSettingView->superview(), e->bottomBodyView.get());
        EXPECT_DOUBLE_EQ(height(e->textSettingView), 150);
        EXPECT_EQ(e->bottomTitleLabel->text(), "Text");
        // A second opening while the panel is open does nothing.
        EXPECT_FALSE(e->textActionWithAllowAlignment(false, true, true, true, true, true, true));
        // The caption is added or selected once the panel has slid in, so the results are read
        // after this wait.
        h.advance(0.6);
        h.runUntilIdle();
        if (existing == 0) {
            ASSERT_EQ(e->textNodeArray.size(), 1u);
            EXPECT_EQ(e->etid, e->textNodeArray[0]->tid);
            EXPECT_TRUE(ui::Keyboard::shared().isVisible());
            EXPECT_TRUE(e->editingTextView->textView->isFirstResponder());
            // Centred on the visible canvas.
            const auto& node = e->textNodeArray[0];
            // ratioCenter is a fraction of the content size, so it is multiplied by viewSize, then
            // compared with the middle of the visible width.
            EXPECT_NEAR(node->ratioCenter.x * e->baseView()->viewSize.width, width(e->baseView()) / 2, 1e-6);
        } else if (existing == 1) {
            EXPECT_EQ(e->etid, e->textNodeArray[0]->tid);
            EXPECT_EQ(e->textSettingView->textNode(), e->textNodeArray[0]);
            EXPECT_FALSE(e->deleteButton->isHidden());
        } else {
            EXPECT_EQ(e->textNodeArray.size(), 2u);
            EXPECT_TRUE(e->etid.empty());
        }
        // Closing ends caption editing and the canvas's drawing.
        e->bottomDoneAction();
        h.advance(0.4);
        h.runUntilIdle();
        EXPECT_FALSE(e->editingText);
        EXPECT_FALSE(e->baseView()->allowSwipe());
        EXPECT_FALSE(e->textSettingView);
        EXPECT_TRUE(e->deleteButton->isHidden());
        // The keyboard is shared by the whole process, and left up it would still be showing in
        // the next pass.
        ui::Keyboard::shared().hide();
        h.runUntilIdle();
    }
}

// A caption the keyboard would hide lifts the canvas until it ends 10 points above the header; one
// high enough leaves the canvas where it is. The panel stands on the keyboard with its header.
TEST_F(EditorBottomPanel, TheKeyboardLiftsALowCaptionOnly) {
    Harness h("phone-390");
    auto e = open(h);
    // Calls the menu's handler directly instead of tapping the cell. The canvas has no caption
    // yet, so the panel adds one and raises the keyboard.
    e->mainMenuView(*e->menuView(), e->menuItemOfType(vl::MenuItemType::Text));
    h.advance(0.6);
    h.runUntilIdle();
    ASSERT_EQ(e->textNodeArray.size(), 1u);
    ASSERT_TRUE(ui::Keyboard::shared().isVisible());
    h.advance(0.5);
    const double H = height(e->view()), kh = e->keyboardHeight, P = height(e->bottomContainerView);
    ASSERT_GT(kh, 0);
    // The panel's top lies at H - kh - 50, so just the header shows above the keyboard. With H =
    // 800, kh = 300 and P = 284 the top is at 450 and the centre at 592.
    EXPECT_DOUBLE_EQ(e->bottomContainerView->center().y, H - kh - 50 + P / 2);
    EXPECT_FALSE(e->textDoneButton->isHidden());
    // The caption's frame is in canvas coordinates, so the canvas's top is added to reach those of
    // the editor's view. It is worked out at each call because both can move.
    auto captionBottom = [&] { return vl::frame::maxY(*e->editingTextView) + y(e->baseView()); };

    for (bool low : {false, true}) {
        SCOPED_TRACE(low);
        // Moved to the top or the bottom of the canvas, then the keyboard announced again.
        const auto& node = e->textNodeArray[0];
        const double C = e->baseView()->viewSize.height;
        // Half the caption's height from an edge makes it touch that edge: on a canvas of 500, a
        // caption of 60 is centred at 30 or at 470.
        const double cy = low ? C - height(e->editingTextView) / 2 : height(e->editingTextView) / 2;
        node->ratioCenter.y = cy / C;
        e->editingTextView->updateWithNode(node);
        const double before = e->baseView()->center().y;
        // Must be worked out before the update, which may move the canvas. With H = 800 and kh =
        // 300 the header starts at 450: a caption ending at 460 is lifted to 440, while one ending
        // at 445 stays, although it is closer than 10 points.
        const bool hidden = captionBottom() + 50 + kh > H;
        e->updateBottomViewPosition();
        h.advance(0.4);
        if (hidden) {
            EXPECT_NEAR(captionBottom(), H - kh - 60, 1e-6);
        } else {
            EXPECT_DOUBLE_EQ(e->baseView()->center().y, before);
        }
        // Makes sure that the lifting branch above really ran; without it the test could pass
        // without lifting anything.
        if (low) {
            EXPECT_TRUE(hidden);
        }
    }
    // The keyboard goes down: the panel returns to the bottom edge and the done button hides.
    e->textDoneAction(e->textDoneButton.get());
    h.advance(0.6);
    h.runUntilIdle();
    EXPECT_EQ(e->keyboardHeight, 0);
    EXPECT_TRUE(e->textDoneButton->isHidden());
    EXPECT_DOUBLE_EQ(e->bottomContainerView->center().y, H - P / 2);
}

// Short durations give way to 0.3 seconds, and 0.1 itself still counts as short. The listed longer
// ones, 0.25 and 0.4, are used as given.
TEST_F(EditorBottomPanel, KeyboardDurations) {
    struct Case {
        double given;
        double used;
    };
    for (const Case& c : {Case{0.25, 0.25}, Case{0.1, 0.3}, Case{0.05, 0.3}, Case{0, 0.3}, Case{0.4, 0.4}}) {
        base::Notification n;
        n.userInfo[ui::kKeyboardAnimationDurationUserInfoKey] = base::Value(c.given);
        EXPECT_DOUBLE_EQ(LaboratoryViewController::keyboardDuration(n), c.used) << c.given;
    }
    // A notification without the duration key gets the same 0.3.
    EXPECT_DOUBLE_EQ(LaboratoryViewController::keyboardDuration(base::Notification{}), 0.3);
}

// The number field: kept to the digits of its first six characters; Done or Return commits the
// number (0 for none) to the template, which loses its photos and is rebuilt.
TEST_F(EditorBottomPanel, TheNumberField) {
    // Shared with the hook, which is copied into the registry and stays there until TearDown,
    // after the test's locals are gone.
    auto numbers = std::make_shared<std::vector<std::string>>();
    vl::LabSetup setup = vl::testing::fixtureSetup(61, 61, 2);
    setup.hooks.setNumber = [numbers](vl::LabBaseView&, const std::string& n) { numbers->push_back(n); };
    vl::LabSetupRegistry::shared().registerSetup(setup);
    Harness h("phone-390");
    auto e = open(h, 61);
    ASSERT_TRUE(e->numberTextField);
    const double W = width(e->view());

    ASSERT_TRUE(e->numberTextField->becomeFirstResponder());
    EXPECT_TRUE(e->editingNum);
    EXPECT_EQ(e->numberView->layer()->borderWidth(), 0);
    h.advance(0.5);
    EXPECT_DOUBLE_EQ(e->numDoneButton->alpha(), 1);
    EXPECT_DOUBLE_EQ(e->nextButton()->alpha(), 0);
    EXPECT_DOUBLE_EQ(width(e->numberView), 200);
    EXPECT_DOUBLE_EQ(e->numberView->center().x, W / 2);

    // The cut to six characters comes before the filter: "12a345" leaves "12345". Filtering first
    // would have given "123456".
    e->numberTextField->setText("12a3456789");
    base::NotificationCenter::defaultCenter().post(ui::kTextFieldTextDidChangeNotification, e->numberTextField.get());
    EXPECT_EQ(e->numberTextField->text(), "12345");
    // The width for the new text is stored at once but applied only when editing ends; until then
    // the field keeps its 200 points.
    EXPECT_DOUBLE_EQ(e->numWidth, e->numberTextField->sizeThatFits({999, 999}).width + 20);
    EXPECT_DOUBLE_EQ(width(e->numberView), 200);   // still editing

    auto lab = std::dynamic_pointer_cast<vl::testing::FixtureLab>(e->baseView());
    // Gives the nodes images, so that the commit has something to clear.
    for (auto& node : lab->nodeArray) node->setImage(gfx::Image::make(gfx::Bitmap::create(4, 4)));
    e->numDoneAction(e->numDoneButton.get());
    EXPECT_FALSE(e->editingNum);
    EXPECT_EQ(e->numberView->layer()->borderWidth(), 1.5);
    // The number reaches the template within the call, before any animation time has passed.
    ASSERT_EQ(numbers->size(), 1u);
    EXPECT_EQ(numbers->back(), "12345");
    for (auto& node : lab->nodeArray) EXPECT_FALSE(node->image());
    // Disabled while the field animates back, and enabled again by the time that has ended.
    EXPECT_FALSE(e->numDoneButton->isEnabled());
    h.advance(0.6);
    h.runUntilIdle();
    EXPECT_TRUE(e->numDoneButton->isEnabled());
    EXPECT_DOUBLE_EQ(e->numDoneButton->alpha(), 0);
    EXPECT_DOUBLE_EQ(e->nextButton()->alpha(), 1);
    EXPECT_DOUBLE_EQ(width(e->numberView), e->numWidth);
    EXPECT_DOUBLE_EQ(vl::frame::maxX(e->numberView), x(e->clearButton()) - 10);

    // An empty field commits 0 through Return.
    e->numberTextField->setText("");
    // Editing had already ended with the Done button, yet Return still commits.
    e->textFieldShouldReturn(*e->numberTextField);
    ASSERT_EQ(numbers->size(), 2u);
    EXPECT_EQ(numbers->back(), "0");
}

}  // namespace
