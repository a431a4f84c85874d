// Base screens on a real window: the metrics, the layout rule with the screen-size signal, the
// spinner and tip bubble, and the swipe-back rule of the navigation stacks.
#include "app/shell/base_view_controller.h"

#include <gtest/gtest.h>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "app/shell/view_frame.h"
#include "platform/base/notification_center.h"
#include "platform/host/harness.h"
#include "platform/ui/device.h"
#include "platform/ui/make.h"
#include "platform/ui/pan.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace {

// A screen that follows the layout rule and counts its real layout passes.
class RuleScreen : public vl::BaseViewController {
public:
    // Counts only passes that found the flag clear, so it measures real re-layouts and not calls
    // to the method.
    int layouts = 0;
    bool flagAfterLoad = false;

    void viewDidLoad() override {
        vl::BaseViewController::viewDidLoad();
        // Keeps the flag as the base load left it, for a later check. Clearing it afterwards is
        // what lets the first layout pass through.
        flagAfterLoad = forbidLayoutSubviews;
        forbidLayoutSubviews = false;
    }
    void viewDidLayoutSubviews() override {
        vl::BaseViewController::viewDidLayoutSubviews();
        if (forbidLayoutSubviews) return;
        ++layouts;
        // Closes the gate behind a finished pass. Later passes return early until the flag is
        // cleared again, as a change of screen size does.
        forbidLayoutSubviews = true;
    }
};

// Counts the screen-size signals posted after its creation. The observer block captures this, so
// the object must stay where it was made and not be copied or moved. posts is declared before
// token, so it is initialised before the observer exists.
struct SizeCounter {
    int posts = 0;
    base::ObserverToken token = base::NotificationCenter::defaultCenter().addObserver(
        vl::kNotificationScreenSize, nullptr, [this](const base::Notification& n) {
            EXPECT_EQ(n.object, nullptr);
            ++posts;
        });
};

// A bare transition that only reports its target size. It answers true without running either
// block, so whatever the tests see after viewWillTransitionToSize was done by the call itself and
// not by an animation.
class Coordinator : public ui::TransitionCoordinator {
public:
    explicit Coordinator(gfx::Size size) : size_(size) {}
    gfx::Size targetSize() const override { return size_; }
    bool animateAlongsideTransition(Block, Block) override { return true; }

private:
    gfx::Size size_;
};

// The window manager is process-wide: every test leaves it as it found it.
class BaseScreens : public ::testing::Test {
protected:
    void SetUp() override { vl::WindowManager::sharedInstance().resetForTesting(); }
    void TearDown() override { vl::WindowManager::sharedInstance().resetForTesting(); }
};

// Forces the first layout pass before returning, so callers can read metrics, insets and the
// layout count at once without running the UI loop.
std::shared_ptr<RuleScreen> installScreen(host::testing::Harness& h) {
    auto screen = ui::makeController<RuleScreen>();
    h.window()->setRootViewController(screen);
    h.window()->layoutIfNeeded();
    return screen;
}

TEST_F(BaseScreens, MetricsFollowTheDeviceAndTheViewWidth) {
    struct Case {
        const char* device;
        double windowWidth;  // 0: the whole screen
        bool iPad;
        // Among the rows with a phone layout the ratio is 0.8 at widths 320 and 370 and 1 from 390
        // up. The minimum width here equals the view's width, since the windows are taller than
        // wide.
        double deviceRatio, minWidth;
        unsigned orientations;
    };
    const unsigned portrait = ui::InterfaceOrientationMask::Portrait | ui::InterfaceOrientationMask::PortraitUpsideDown;
    const Case cases[] = {
        {"phone-390", 0, false, 1, 390, portrait},
        {"phone-320", 0, false, 0.8, 320, portrait},
        {"tablet-1024", 0, true, 1, 1024, ui::InterfaceOrientationMask::All},
        {"tablet-1024", 414, false, 1, 414, portrait},  // a narrow tablet window counts as a phone
        {"tablet-1024", 370, false, 0.8, 370, portrait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.windowWidth));
        host::testing::Harness h(c.device);
        // Narrowed before the screen is installed, so that its load and first layout already see
        // the final width.
        if (c.windowWidth > 0) vl::frame::setWidth(h.window(), c.windowWidth);
        auto screen = installScreen(h);
        EXPECT_EQ(screen->iPad, c.iPad);
        EXPECT_DOUBLE_EQ(screen->deviceRatio, c.deviceRatio);
        EXPECT_DOUBLE_EQ(screen->minWidth, c.minWidth);
        EXPECT_DOUBLE_EQ(screen->screenScale, ui::Screen::main().scale());
        EXPECT_EQ(screen->supportedInterfaceOrientations(), c.orientations);
        EXPECT_EQ(screen->view()->backgroundColor(), gfx::Color::p3(0, 0, 0));
        // The first screen laid out records the safe insets for the whole process.
        EXPECT_EQ(vl::WindowManager::sharedInstance().safeInsets(), h.window()->safeAreaInsets());
        // Needed between cases as well as between tests: the insets recorded for one device would
        // otherwise still stand when the next one is compared with its own window.
        vl::WindowManager::sharedInstance().resetForTesting();
    }
}

TEST_F(BaseScreens, LayoutRuleAndTheScreenSizeSignal) {
    host::testing::Harness h("tablet-1024");
    // Created before the screen, so a signal posted during installation would also spoil the zero
    // expected below.
    SizeCounter counter;
    auto screen = installScreen(h);
    EXPECT_TRUE(screen->flagAfterLoad);  // the base load sets the flag
    EXPECT_EQ(screen->layouts, 1);
    EXPECT_TRUE(screen->forbidLayoutSubviews);

    // Less than a point either way: nothing is posted, nothing re-laid, the metrics stay.
    Coordinator small({1024.6, 1366.6});
    // Truncation turns 1024.6 by 1366.6 into 1024 by 1366, which is the size already stored, so
    // the call counts as no change.
    screen->viewWillTransitionToSize({1024.6, 1366.6}, small);
    EXPECT_DOUBLE_EQ(screen->screenWidth, 1024);
    EXPECT_DOUBLE_EQ(screen->screenHeight, 1366);
    // Gives the window the fractional size too, so that a real layout pass meets the flag while it
    // is still set.
    h.window()->setFrame({0, 0, 1024.6, 1366.6});
    h.window()->layoutIfNeeded();
    EXPECT_EQ(counter.posts, 0);
    EXPECT_EQ(screen->layouts, 1);
    // Back to whole points, so the rotation starts from the original size.
    h.window()->setFrame({0, 0, 1024, 1366});
    h.window()->layoutIfNeeded();

    // A rotation: posted once, the flag cleared, the screen lays out again at the new size.
    ui::Screen::main().setInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft);
    h.window()->layoutIfNeeded();
    EXPECT_EQ(counter.posts, 1);
    EXPECT_DOUBLE_EQ(screen->screenWidth, 1366);
    EXPECT_DOUBLE_EQ(screen->screenHeight, 1024);
    // The shorter side, not the current width: the smaller of 1366 and 1024.
    EXPECT_DOUBLE_EQ(screen->minWidth, 1024);
    EXPECT_EQ(screen->layouts, 2);
    EXPECT_TRUE(screen->forbidLayoutSubviews);

    // Sizes are truncated to whole points before they are compared and stored.
    Coordinator back({1024.9, 1366.9});
    // No window layout follows this direct call, so the flag can be seen just as the transition
    // leaves it, cleared. Rounding would have given 1025 instead of 1024.
    screen->viewWillTransitionToSize({1024.9, 1366.9}, back);
    EXPECT_EQ(counter.posts, 2);
    EXPECT_DOUBLE_EQ(screen->screenWidth, 1024);
    EXPECT_FALSE(screen->forbidLayoutSubviews);
}

TEST_F(BaseScreens, APresentedScreenPostsButLeavesTheWindowOverlays) {
    host::testing::Harness h("tablet-1024");
    vl::WindowManager& manager = vl::WindowManager::sharedInstance();
    manager.window = h.window();
    auto root = installScreen(h);
    manager.showLoadingView();
    ASSERT_TRUE(manager.loadingMaskView);
    EXPECT_EQ(manager.loadingMaskView->frame(), gfx::Rect(0, 0, 1024, 1366));

    auto presented = ui::makeController<RuleScreen>();
    presented->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    root->present(presented, false);
    h.window()->layoutIfNeeded();
    // Confirms that the presentation took hold, since being presented is the one thing that should
    // make the two screens behave differently below.
    ASSERT_EQ(presented->presentingViewController(), root.get());

    SizeCounter counter;
    Coordinator landscape({1366, 1024});
    // The window keeps its portrait size throughout. Both screens are only told of the landscape
    // size, so the mask's new frame further down must come from the size passed to the root.
    presented->viewWillTransitionToSize({1366, 1024}, landscape);
    EXPECT_EQ(counter.posts, 1);
    EXPECT_EQ(manager.loadingMaskView->frame(), gfx::Rect(0, 0, 1024, 1366));  // not re-laid
    root->viewWillTransitionToSize({1366, 1024}, landscape);
    EXPECT_EQ(counter.posts, 2);
    EXPECT_EQ(manager.loadingMaskView->frame(), gfx::Rect(0, 0, 1366, 1024));  // laid out for landscape
}

TEST_F(BaseScreens, SpinnerAndTipBubble) {
    host::testing::Harness h("phone-390");
    auto screen = installScreen(h);
    // The spinner is made on first show, so there is none yet.
    EXPECT_FALSE(screen->loadingAnimatedView());
    screen->showLoadingView();
    const auto spinner = screen->loadingAnimatedView();
    ASSERT_TRUE(spinner);
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(spinner->center(), gfx::Point(195, 422));
    EXPECT_EQ(spinner->radius(), 16);
    EXPECT_EQ(spinner->lineWidth(), 4);
    EXPECT_EQ(spinner->color(), gfx::Color::p3(4, 178, 106));
    screen->hideLoadingView();
    EXPECT_TRUE(spinner->isHidden());
    screen->showLoadingView();
    EXPECT_EQ(screen->loadingAnimatedView(), spinner);  // kept for the next show

    screen->bottomY = 700;
    for (const char* text : {"Short tip", "A much longer tip that has to wrap onto a second line within the screen"}) {
        SCOPED_TRACE(text);
        screen->showTip(text);
        const auto& bubble = screen->tipBodyView();
        ASSERT_TRUE(bubble);
        EXPECT_EQ(bubble->superview(), screen->view().get());
        // The bubble's bottom edge sits 10 points above bottomY: 700 - 10 = 690.
        EXPECT_DOUBLE_EQ(vl::frame::maxY(bubble), 690);
        EXPECT_DOUBLE_EQ(vl::frame::centerX(bubble), 195);
        // The text may take 390 - 60 = 330 points and the bubble adds 15 on either side, which
        // gives 360 at most.
        EXPECT_LE(vl::frame::width(bubble), 390 - 60 + 30);
        EXPECT_NEAR(vl::frame::x(screen->tipLabel()), 15, 1e-9);
        EXPECT_NEAR(vl::frame::y(screen->tipLabel()), 8, 1e-9);
        EXPECT_EQ(screen->tipBlurView()->frame(), bubble->bounds());
        EXPECT_TRUE(h.findText(text));
    }
    // 16 is the 8-point margin above and below the label, so the text itself must be taller than
    // 30 points. The second, longer tip replaced the first without a hideTip between them.
    EXPECT_GT(vl::frame::height(screen->tipBodyView()), 16 + 30);  // two lines
    screen->hideTip();
    // Unlike the spinner, which is only hidden, the bubble is dropped.
    EXPECT_FALSE(screen->tipBodyView());
    EXPECT_FALSE(h.findText("Short tip"));
}

TEST_F(BaseScreens, HidesTheBarAndSwipesBackOnlyWhereThereIsABack) {
    host::testing::Harness h("phone-390");
    auto root = ui::makeController<RuleScreen>();
    auto nav = ui::makeController<vl::BaseNavigationController>(root);
    h.window()->setRootViewController(nav);
    h.window()->layoutIfNeeded();
    EXPECT_TRUE(nav->isNavigationBarHidden());
    auto pop = nav->interactivePopGestureRecognizer();
    ASSERT_TRUE(pop);
    // The stack is the delegate of its own pop gesture, which is how shouldReceiveTouch comes to
    // decide whether a swipe may start.
    EXPECT_EQ(pop->delegate().get(), static_cast<ui::GestureRecognizerDelegate*>(nav.get()));

    EXPECT_FALSE(nav->shouldReceiveTouch(pop.get(), nullptr));
    // Repeats the refusal through real input: a drag from 2 points off the left edge. The second
    // of advanced time lets a pop finish, had one begun.
    h.drag({2, 400}, {300, 400});
    h.advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // Raises the stack to two screens at once, so a count of one after the same drag proves a pop.
    nav->pushViewController(ui::makeController<RuleScreen>(), false);
    EXPECT_TRUE(nav->shouldReceiveTouch(pop.get(), nullptr));
    h.drag({2, 400}, {300, 400});
    h.advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);  // swiped back to the root
}

}  // namespace
