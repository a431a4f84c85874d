#include "platform/ui/navigation_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/ui/animator.h"
#include "platform/ui/device.h"
#include "platform/ui/pan.h"
#include "platform/ui/touch_dispatch.h"
#include "platform/ui/window.h"

namespace {

using Log = std::vector<std::string>;

// Notes the appearance and parent calls as "name.call".
class Probe : public ui::ViewController {
public:
    Probe(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
    void willMoveToParentViewController(ui::ViewController* p) override { note(p ? "willMove" : "willMoveNil"); }
    void didMoveToParentViewController(ui::ViewController* p) override { note(p ? "didMove" : "didMoveNil"); }

private:
    void note(const std::string& what) const { log_->push_back(name_ + "." + what); }
    Log* log_;
    std::string name_;
};

class Veto : public ui::GestureRecognizerDelegate {
public:
    bool begin = true;
    bool receive = true;
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer*) override { return begin; }
    bool shouldReceiveTouch(ui::GestureRecognizer*, const ui::Touch*) override { return receive; }
};

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        ui::DeviceProfile::select("phone-390");
        base::Clock::setManual(true);
        base::MainLoop::drain();
        a = ui::makeController<Probe>(&log, "a");
        b = ui::makeController<Probe>(&log, "b");
        c = ui::makeController<Probe>(&log, "c");
        nav = ui::makeController<ui::NavigationController>(a);
        nav->setNavigationBarHidden(true);
        window = ui::Window::make();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        touches.setRootView(window);
        log.clear();
    }
    void TearDown() override {
        ui::Animator::completeAllNow();
        base::MainLoop::drain();
        base::Clock::setManual(false);
        ui::DeviceProfile::selectDefault();
    }
    void advance(double seconds) {
        base::Clock::advance(seconds);
        base::MainLoop::drain();
    }
    // A one-finger drag from the left edge, in `steps` moves `stepTime` apart, resting before
    // the finger lifts.
    void swipe(double distance, int steps, double stepTime, double rest) {
        const gfx::Point start{5, 400};
        touches.touchDown(1, start);
        for (int i = 1; i <= steps; ++i) {
            advance(stepTime);
            touches.touchMove(1, {start.x + distance * i / steps, start.y});
        }
        advance(rest);
        touches.touchUp(1, {start.x + distance, start.y});
    }
    bool shows(const ui::ViewController& vc) const { return vc.viewIfLoaded() && vc.viewIfLoaded()->superview() == nav->viewIfLoaded(); }

    Log log;
    std::shared_ptr<Probe> a, b, c;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    ui::TouchDispatcher touches;
};

TEST_F(NavigationTest, PushAndPopCallEachLifeCycleMethodOnceAnimatedOrNot) {
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        log.clear();
        nav->pushViewController(b, animated);
        EXPECT_EQ(nav->viewControllers().size(), 2u);
        EXPECT_EQ(nav->topViewController(), b.get());
        if (animated) {
            // The will-calls come at the start; both views are on screen while they slide.
            EXPECT_EQ(log, (Log{"b.willMove", "a.willDisappear", "b.willAppear"}));
            EXPECT_TRUE(nav->isTransitioning());
            EXPECT_TRUE(shows(*a));
            advance(ui::NavigationController::kTransitionDuration);
        }
        EXPECT_EQ(log, (Log{"b.willMove", "a.willDisappear", "b.willAppear", "a.didDisappear", "b.didAppear", "b.didMove"}));
        EXPECT_FALSE(nav->isTransitioning());
        EXPECT_FALSE(shows(*a));
        EXPECT_EQ(b->view()->frame(), nav->view()->bounds());
        EXPECT_EQ(b->parentViewController(), nav.get());
        EXPECT_EQ(b->navigationController(), nav.get());

        log.clear();
        EXPECT_EQ(nav->popViewControllerAnimated(animated), b);
        if (animated) {
            EXPECT_EQ(log, (Log{"b.willMoveNil", "b.willDisappear", "a.willAppear"}));
            advance(ui::NavigationController::kTransitionDuration);
        }
        EXPECT_EQ(log, (Log{"b.willMoveNil", "b.willDisappear", "a.willAppear", "b.didDisappear", "a.didAppear", "b.didMoveNil"}));
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        EXPECT_FALSE(shows(*b));
        EXPECT_TRUE(shows(*a));
        EXPECT_EQ(a->view()->frame(), nav->view()->bounds());
        EXPECT_EQ(b->parentViewController(), nullptr);
    }
    // Nothing to pop at the root.
    log.clear();
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(NavigationTest, PopToRootSkipsTheLifeCycleOfTheControllersInBetween) {
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    log.clear();
    const auto popped = nav->popToRootViewControllerAnimated(false);
    EXPECT_EQ(popped, (std::vector<ui::ViewControllerPtr>{b, c}));
    EXPECT_EQ(log, (Log{"b.willMoveNil", "c.willMoveNil", "c.willDisappear", "a.willAppear", "c.didDisappear", "a.didAppear",
                        "b.didMoveNil", "c.didMoveNil"}));
    EXPECT_EQ(nav->topViewController(), a.get());

    // A change asked for while another slides brings that one to its end first.
    log.clear();
    nav->pushViewController(b, true);
    nav->pushViewController(c, true);
    EXPECT_EQ(log, (Log{"b.willMove", "a.willDisappear", "b.willAppear", "a.didDisappear", "b.didAppear", "b.didMove",
                        "c.willMove", "b.willDisappear", "c.willAppear"}));
    advance(ui::NavigationController::kTransitionDuration);
    EXPECT_EQ(nav->viewControllers(), (std::vector<ui::ViewControllerPtr>{a, b, c}));
    EXPECT_TRUE(shows(*c));
    EXPECT_FALSE(shows(*b));

    // Refused: a controller already in the stack, a navigation controller.
    nav->pushViewController(b, false);
    nav->pushViewController(ui::makeController<ui::NavigationController>(), false);
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

TEST_F(NavigationTest, ShownBarPutsTheContentBelowItAndShowsTheTopTitle) {
    b->setTitle("Settings");
    nav->pushViewController(b, false);
    nav->setNavigationBarHidden(false);
    window->layoutIfNeeded();
    const double top = window->safeAreaInsets().top + ui::NavigationController::kBarHeight;
    EXPECT_EQ(b->view()->frame(), (gfx::Rect{0, top, 390, 844 - top}));
    EXPECT_FALSE(nav->navigationBar().isHidden());
    EXPECT_EQ(nav->navigationBar().frame(), (gfx::Rect{0, 0, 390, top}));
    EXPECT_EQ(nav->navigationBar().title(), "Settings");
    b->setTitle("Other");
    EXPECT_EQ(nav->navigationBar().title(), "Other");
}

TEST_F(NavigationTest, SwipeFromTheLeftEdgePopsOrTurnsBackByDistanceAndSpeed) {
    struct Case {
        const char* name;
        double distance;
        int steps;
        double stepTime;
        double rest;
        bool pops;
    };
    const Case cases[] = {
        {"past half the width, slowly", 260, 10, 0.05, 0.2, true},
        {"a short fast flick", 90, 3, 0.01, 0, true},
        {"short of half, slowly", 120, 10, 0.05, 0.2, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        nav->pushViewController(b, false);
        log.clear();
        touches.touchDown(1, {5, 400});
        for (int i = 1; i <= k.steps; ++i) {
            advance(k.stepTime);
            touches.touchMove(1, {5 + k.distance * i / k.steps, 400});
            if (i == 1) continue;
            // The top view follows the finger and the one below shows.
            EXPECT_TRUE(nav->isInteractivelyPopping());
            EXPECT_GT(b->view()->frame().x(), 0);
            EXPECT_TRUE(shows(*a));
        }
        EXPECT_EQ(log, (Log{"b.willDisappear", "a.willAppear"}));
        advance(k.rest);
        touches.touchUp(1, {5 + k.distance, 400});
        advance(ui::NavigationController::kTransitionDuration);
        EXPECT_FALSE(nav->isTransitioning());
        if (k.pops) {
            EXPECT_EQ(log, (Log{"b.willDisappear", "a.willAppear", "b.willMoveNil", "b.didDisappear", "a.didAppear", "b.didMoveNil"}));
            EXPECT_EQ(nav->viewControllers().size(), 1u);
            EXPECT_FALSE(shows(*b));
            EXPECT_EQ(a->view()->frame(), nav->view()->bounds());
        } else {
            EXPECT_EQ(log, (Log{"b.willDisappear", "a.willAppear", "b.willAppear", "a.willDisappear", "b.didAppear", "a.didDisappear"}));
            EXPECT_EQ(nav->topViewController(), b.get());
            EXPECT_FALSE(shows(*a));
            EXPECT_EQ(b->view()->frame(), nav->view()->bounds());
            EXPECT_EQ(b->appearanceState(), ui::ViewController::AppearanceState::Appeared);
            EXPECT_EQ(a->appearanceState(), ui::ViewController::AppearanceState::Disappeared);
            nav->popViewControllerAnimated(false);
        }
    }
}

TEST_F(NavigationTest, SwipeDoesNothingAtTheRootOrWhenTheDelegateVetoes) {
    // At the root.
    swipe(300, 10, 0.05, 0.2);
    advance(1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    nav->pushViewController(b, false);
    auto veto = std::make_shared<Veto>();
    nav->interactivePopGestureRecognizer()->setDelegate(veto);
    struct Case {
        const char* name;
        bool begin;
        bool receive;
    };
    const Case cases[] = {{"should begin: no", false, true}, {"should receive the touch: no", true, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        veto->begin = k.begin;
        veto->receive = k.receive;
        log.clear();
        swipe(300, 10, 0.05, 0.2);
        advance(1);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(nav->viewControllers().size(), 2u);
        EXPECT_EQ(b->view()->frame(), nav->view()->bounds());
        EXPECT_FALSE(shows(*a));
    }
    // With the delegate's consent the same swipe pops.
    veto->begin = veto->receive = true;
    swipe(300, 10, 0.05, 0.2);
    advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(NavigationTest, ContainerPassesPreferencesOfTheTopControllerAndTheVisibleOne) {
    class Light : public ui::ViewController {
    public:
        ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
        unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMask::Portrait; }
    };
    EXPECT_EQ(nav->effectiveStatusBarStyle(), ui::StatusBarStyle::Default);
    auto light = ui::makeController<Light>();
    nav->pushViewController(light, false);
    EXPECT_EQ(nav->effectiveStatusBarStyle(), ui::StatusBarStyle::LightContent);
    EXPECT_EQ(nav->supportedInterfaceOrientations(), ui::InterfaceOrientationMask::Portrait);
    EXPECT_EQ(nav->visibleViewController(), light.get());
}

}  // namespace
