#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/ui/animator.h"
#include "platform/ui/device.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/split_view_controller.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/window.h"

namespace {

using Log = std::vector<std::string>;
using Mode = ui::SplitViewController::DisplayMode;

class Probe : public ui::ViewController {
public:
    Probe(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
    void didMoveToParentViewController(ui::ViewController* p) override {
        if (!p) note("didMoveNil");
    }
    void viewDidLayoutSubviews() override { laidOutWidth = view()->bounds().width(); }

    double laidOutWidth = 0;

private:
    void note(const std::string& what) const { log_->push_back(name_ + "." + what); }
    Log* log_;
    std::string name_;
};

class SplitTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        base::Clock::setManual(true);
        base::MainLoop::drain();
    }
    void TearDown() override {
        ui::Animator::completeAllNow();
        base::MainLoop::drain();
        window.reset();
        base::Clock::setManual(false);
        ui::DeviceProfile::selectDefault();
    }
    void show(const char* device, const std::shared_ptr<ui::ViewController>& root) {
        ui::DeviceProfile::select(device);
        window = ui::Window::make();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    void advance(double seconds) {
        base::Clock::advance(seconds);
        base::MainLoop::drain();
    }
    static gfx::Rect onScreen(ui::ViewController& c) { return c.view()->convertRectTo(c.view()->bounds(), nullptr); }

    Log log;
    std::shared_ptr<ui::Window> window;
};

TEST_F(SplitTabTest, DisplayModesPlaceTheDetailBesideOrUnderTheFixedSidebar) {
    auto sidebar = ui::makeController<Probe>(&log, "side");
    auto detail = ui::makeController<Probe>(&log, "detail");
    auto split = ui::makeController<ui::SplitViewController>();
    split->setPreferredDisplayMode(Mode::OneBesideSecondary);
    split->setMinimumPrimaryColumnWidth(180);
    split->setMaximumPrimaryColumnWidth(180);
    split->setPrimaryBackgroundStyle(ui::SplitViewController::BackgroundStyle::Sidebar);
    split->setViewControllers({sidebar, detail});
    show("tablet-1024", split);
    EXPECT_EQ(split->primaryColumnWidth(), 180);
    EXPECT_EQ(sidebar->splitViewController(), split.get());

    struct Case {
        Mode preferred;
        Mode shown;
        gfx::Rect detailFrame;
        bool sidebarShown;
    };
    const Case cases[] = {
        {Mode::OneBesideSecondary, Mode::OneBesideSecondary, {180, 0, 844, 1366}, true},
        {Mode::SecondaryOnly, Mode::SecondaryOnly, {0, 0, 1024, 1366}, false},
        {Mode::OneOverSecondary, Mode::OneOverSecondary, {0, 0, 1024, 1366}, true},
        {Mode::OneBesideSecondary, Mode::OneBesideSecondary, {180, 0, 844, 1366}, true},
        {Mode::Automatic, Mode::SecondaryOnly, {0, 0, 1024, 1366}, false},   // a portrait tablet
        {Mode::OneOverSecondary, Mode::OneOverSecondary, {0, 0, 1024, 1366}, true},
    };
    bool sidebarWasShown = true;
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.preferred));
        log.clear();
        split->setPreferredDisplayMode(k.preferred);
        window->layoutIfNeeded();
        EXPECT_EQ(split->displayMode(), k.shown);
        EXPECT_EQ(onScreen(*detail), k.detailFrame);
        EXPECT_EQ(detail->laidOutWidth, k.detailFrame.width());   // the detail screen laid out for its width
        const ui::View* column = sidebar->view()->superview();
        EXPECT_EQ(!column->isHidden(), k.sidebarShown);
        if (k.sidebarShown) {
            EXPECT_EQ(onScreen(*sidebar), (gfx::Rect{0, 0, 180, 1366}));
        }
        Log expected;
        if (k.sidebarShown != sidebarWasShown) {
            expected = k.sidebarShown ? Log{"side.willAppear", "side.didAppear"} : Log{"side.willDisappear", "side.didDisappear"};
        }
        EXPECT_EQ(log, expected);
        sidebarWasShown = k.sidebarShown;
    }

    // Hiding the sidebar animated: the frames are final at once, the sidebar goes at the end.
    log.clear();
    split->hideColumn(ui::SplitViewController::Column::Primary, true);
    EXPECT_EQ(split->displayMode(), Mode::SecondaryOnly);
    EXPECT_EQ(log, (Log{"side.willDisappear"}));
    advance(ui::SplitViewController::kDisplayModeDuration);
    EXPECT_EQ(log, (Log{"side.willDisappear", "side.didDisappear"}));
    EXPECT_TRUE(sidebar->view()->superview()->isHidden());
    split->showColumn(ui::SplitViewController::Column::Primary, true);
    advance(ui::SplitViewController::kDisplayModeDuration);
    window->layoutIfNeeded();
    EXPECT_EQ(split->displayMode(), Mode::OneBesideSecondary);
    EXPECT_EQ(onScreen(*detail), (gfx::Rect{180, 0, 844, 1366}));
}

TEST_F(SplitTabTest, TabSwitchesRunTheLifeCycleAndKeepTheTabs) {
    auto t0 = ui::makeController<Probe>(&log, "t0");
    auto t1 = ui::makeController<Probe>(&log, "t1");
    auto t2 = ui::makeController<Probe>(&log, "t2");
    auto tabs = ui::makeController<ui::TabBarController>();
    tabs->setTabBarHidden(true);
    tabs->setViewControllers({t0, t1, t2});
    EXPECT_EQ(tabs->selectedIndex(), 0);
    tabs->setSelectedIndex(1);
    show("phone-390", tabs);
    EXPECT_EQ(log, (Log{"t1.willAppear", "t1.didAppear"}));   // only the selected tab
    EXPECT_FALSE(t0->isViewLoaded());
    EXPECT_EQ(t1->tabBarController(), tabs.get());

    log.clear();
    tabs->setSelectedIndex(2);
    EXPECT_EQ(log, (Log{"t1.willDisappear", "t2.willAppear", "t1.didDisappear", "t2.didAppear"}));
    EXPECT_EQ(tabs->selectedViewController(), t2.get());
    EXPECT_EQ(t2->view()->frame(), tabs->view()->bounds());   // the bar is hidden
    EXPECT_EQ(t1->view()->superview(), nullptr);

    log.clear();
    tabs->setSelectedIndex(7);   // refused
    tabs->setSelectedIndex(2);   // already selected
    EXPECT_EQ(tabs->selectedIndex(), 2);
    EXPECT_TRUE(log.empty());

    tabs->setTabBarHidden(false);
    window->layoutIfNeeded();
    EXPECT_EQ(t2->view()->frame(), (gfx::Rect{0, 0, 390, 844 - 34 - ui::TabBarController::kBarHeight}));
    tabs->tabBar().setHidden(true);   // hiding the bar itself does the same
    tabs->view()->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(t2->view()->frame(), tabs->view()->bounds());

    // A new list keeps the selected tab when it stays.
    tabs->setViewControllers({t2, t0});
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_EQ(tabs->selectedViewController(), t2.get());
    EXPECT_EQ(log, (Log{"t1.didMoveNil"}));
    EXPECT_EQ(t1->parentViewController(), nullptr);
}

TEST_F(SplitTabTest, ContainersAreFoundUpTheParentChain) {
    auto leaf = ui::makeController<Probe>(&log, "leaf");
    auto nav = ui::makeController<ui::NavigationController>(leaf);
    auto tabs = ui::makeController<ui::TabBarController>();
    tabs->setViewControllers({nav});
    auto split = ui::makeController<ui::SplitViewController>();
    split->setViewControllers({ui::makeController<ui::ViewController>(), tabs});
    EXPECT_EQ(leaf->navigationController(), nav.get());
    EXPECT_EQ(leaf->tabBarController(), tabs.get());
    EXPECT_EQ(leaf->splitViewController(), split.get());
    EXPECT_EQ(nav->navigationController(), nullptr);
    EXPECT_EQ(nav->tabBarController(), tabs.get());
    EXPECT_EQ(split->splitViewController(), nullptr);
}

}  // namespace
