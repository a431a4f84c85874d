#include "platform/ui/view_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/base/notification_center.h"
#include "platform/ui/animator.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using Log = std::vector<std::string>;

// Writes every life-cycle call into a shared journal as "name.call".
class Probe : public ui::ViewController {
public:
    Probe(Log* log, std::string name) : log_(log), name_(std::move(name)) {}

    void note(const std::string& what) const {
        if (log_) log_->push_back(name_ + "." + what);
    }
    void loadView() override {
        note("loadView");
        ViewController::loadView();
    }
    void viewDidLoad() override { note("didLoad"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
    void viewWillLayoutSubviews() override { note("willLayout"); }
    void viewDidLayoutSubviews() override { note("didLayout"); }
    void willMoveToParentViewController(ui::ViewController* p) override { note(p ? "willMove" : "willMoveNil"); }
    void didMoveToParentViewController(ui::ViewController* p) override { note(p ? "didMove" : "didMoveNil"); }
    void didReceiveMemoryWarning() override { note("memory"); }
    void viewWillTransitionToSize(gfx::Size size, ui::TransitionCoordinator& coordinator) override {
        note("size " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
        coordinator.animateAlongsideTransition(nullptr, [this](ui::TransitionCoordinator&) {
            const ui::View* w = view()->window();
            note("sizeDone " + std::to_string(w ? int(w->bounds().width()) : 0));
        });
        ViewController::viewWillTransitionToSize(size, coordinator);
    }

private:
    Log* log_;
    std::string name_;
};

// A view that notes its layout passes.
class LayoutNote : public ui::View {
public:
    Log* log = nullptr;
    void layoutSubviews() override {
        if (log) log->push_back("subview.layout");
    }
};

class ViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        ui::DeviceProfile::select("phone-390");
        base::Clock::setManual(true);
        base::MainLoop::drain();
    }
    void TearDown() override {
        ui::Animator::completeAllNow();
        base::MainLoop::drain();
        base::Clock::setManual(false);
        ui::Device::setOrientation(ui::DeviceOrientation::Portrait);
        ui::DeviceProfile::selectDefault();
    }
    std::shared_ptr<ui::Window> show(const std::shared_ptr<ui::ViewController>& root) {
        auto w = ui::Window::make();
        w->setRootViewController(root);
        w->makeKeyAndVisible();
        w->layoutIfNeeded();
        return w;
    }
    Log log;
};

TEST_F(ViewControllerTest, LoadsItsViewOnceOnFirstUse) {
    auto c = ui::makeController<Probe>(&log, "a");
    EXPECT_FALSE(c->isViewLoaded());
    EXPECT_EQ(c->viewIfLoaded(), nullptr);
    EXPECT_TRUE(log.empty());
    const ui::ViewPtr v = c->view();
    ASSERT_TRUE(v);
    EXPECT_EQ(log, (Log{"a.loadView", "a.didLoad"}));
    EXPECT_EQ(c->view(), v);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(v->frame().size, (gfx::Size{390, 844}));   // the main screen's size
    EXPECT_EQ(v->nextResponder(), c.get());
    // Unloaded, the next use loads (and runs viewDidLoad) again.
    c->setView(nullptr);
    EXPECT_FALSE(c->isViewLoaded());
    c->view();
    EXPECT_EQ(log, (Log{"a.loadView", "a.didLoad", "a.loadView", "a.didLoad"}));
}

TEST_F(ViewControllerTest, WindowRootAndItsChildAppearAndDisappearInOrderOncePerTransition) {
    auto parent = ui::makeController<Probe>(&log, "p");
    auto child = ui::makeController<Probe>(&log, "c");
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());
    child->didMoveToParentViewController(parent.get());
    log.clear();

    auto window = show(parent);
    const Log appear{"p.willAppear", "c.willAppear", "p.didAppear", "c.didAppear"};
    // Layout passes come too; only the appearance calls count here.
    auto appearance = [&] {
        Log out;
        for (const auto& e : log)
            if (e.find("ppear") != std::string::npos) out.push_back(e);
        return out;
    };
    EXPECT_EQ(appearance(), appear);
    EXPECT_EQ(parent->appearanceState(), ui::ViewController::AppearanceState::Appeared);

    // Asking again changes nothing: each call comes once per transition.
    parent->beginAppearanceTransition(true, false);
    parent->endAppearanceTransition();
    EXPECT_EQ(appearance(), appear);

    log.clear();
    window->setHidden(true);
    EXPECT_EQ(appearance(), (Log{"p.willDisappear", "c.willDisappear", "p.didDisappear", "c.didDisappear"}));
    EXPECT_EQ(child->appearanceState(), ui::ViewController::AppearanceState::Disappeared);
}

TEST_F(ViewControllerTest, ChildViewJoiningAVisibleParentAppearsAndLeavingDisappears) {
    auto parent = ui::makeController<Probe>(&log, "p");
    auto window = show(parent);
    auto child = ui::makeController<Probe>(&log, "c");
    parent->addChildViewController(child);
    log.clear();
    parent->view()->addSubview(child->view());
    child->didMoveToParentViewController(parent.get());
    EXPECT_EQ(log, (Log{"c.loadView", "c.didLoad", "c.willAppear", "c.didAppear", "c.didMove"}));
    log.clear();
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    EXPECT_EQ(log, (Log{"c.willMoveNil", "c.willDisappear", "c.didDisappear", "c.didMoveNil"}));
    EXPECT_EQ(child->parentViewController(), nullptr);
    EXPECT_TRUE(parent->childViewControllers().empty());
}

TEST_F(ViewControllerTest, ChildrenKeepATreeWithoutCycles) {
    auto a = ui::makeController<Probe>(&log, "a");
    auto b = ui::makeController<Probe>(&log, "b");
    auto c = ui::makeController<Probe>(&log, "c");
    a->addChildViewController(b);
    b->addChildViewController(c);
    c->addChildViewController(a);   // would make a cycle: refused
    EXPECT_EQ(a->parentViewController(), nullptr);
    EXPECT_TRUE(c->childViewControllers().empty());
    // Adding to another parent moves the child.
    a->addChildViewController(c);
    EXPECT_EQ(c->parentViewController(), a.get());
    EXPECT_TRUE(b->childViewControllers().empty());
    EXPECT_EQ(a->childViewControllers().size(), 2u);
    // A parent going away leaves its children without a dangling parent.
    a.reset();
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(c->parentViewController(), nullptr);
}

TEST_F(ViewControllerTest, LayoutHooksSurroundTheRootViewsLayoutPass) {
    auto c = ui::makeController<Probe>(&log, "a");
    auto sub = ui::make<LayoutNote>(gfx::Rect{0, 0, 10, 10});
    sub->log = &log;
    c->view()->addSubview(sub);
    log.clear();
    c->view()->layoutIfNeeded();
    // The subviews are laid out after the controller's did-layout, as the view lays out top down.
    EXPECT_EQ(log, (Log{"a.willLayout", "a.didLayout", "subview.layout"}));
    log.clear();
    c->view()->layoutIfNeeded();
    EXPECT_TRUE(log.empty());
    c->view()->setFrame({0, 0, 300, 500});
    c->view()->layoutIfNeeded();
    EXPECT_EQ(log, (Log{"a.willLayout", "a.didLayout"}));
}

TEST_F(ViewControllerTest, SizeTransitionReachesRootAndChildOnceForATurnAndForAWindowResize) {
    auto root = ui::makeController<Probe>(&log, "root");
    auto child = ui::makeController<Probe>(&log, "child");
    root->addChildViewController(child);
    root->view()->addSubview(child->view());
    child->didMoveToParentViewController(root.get());
    auto window = show(root);
    auto sizes = [&] {
        Log out;
        for (const auto& e : log)
            if (e.rfind("root.size", 0) == 0 || e.rfind("child.size", 0) == 0) out.push_back(e);
        return out;
    };

    // A device turn: the controllers hear before the window changes; the coordinator's work runs
    // once the new size is in place.
    log.clear();
    ui::Device::setOrientation(ui::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(sizes(), (Log{"root.size 844x390", "child.size 844x390"}));
    window->layoutIfNeeded();
    base::MainLoop::drain();
    EXPECT_EQ(sizes(), (Log{"root.size 844x390", "child.size 844x390", "root.sizeDone 844", "child.sizeDone 844"}));

    // A window given another size: the root hears of it before the window takes it, once.
    log.clear();
    window->setFrame({0, 0, 600, 390});
    EXPECT_EQ(sizes(), (Log{"root.size 600x390", "child.size 600x390"}));
    window->setFrame({0, 0, 600, 390});
    window->layoutIfNeeded();
    window->layoutIfNeeded();
    base::MainLoop::drain();
    EXPECT_EQ(sizes(), (Log{"root.size 600x390", "child.size 600x390", "root.sizeDone 600", "child.sizeDone 600"}));
}

TEST_F(ViewControllerTest, MemoryWarningsReachLiveControllersAndDestructionEndsObserversAndTimers) {
    auto c = ui::makeController<Probe>(&log, "a");
    int notified = 0;
    int fired = 0;
    c->observe("TestNotification", nullptr, [&](const base::Notification&) { ++notified; });
    c->startTimer(0.5, 0.5, [&] { ++fired; });
    base::NotificationCenter::defaultCenter().post(ui::kApplicationDidReceiveMemoryWarning);
    EXPECT_EQ(log, (Log{"a.memory"}));
    base::NotificationCenter::defaultCenter().post("TestNotification");
    base::Clock::advance(1.0);
    base::MainLoop::drain();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(fired, 2);

    c.reset();
    base::NotificationCenter::defaultCenter().post(ui::kApplicationDidReceiveMemoryWarning);
    base::NotificationCenter::defaultCenter().post("TestNotification");
    base::Clock::advance(2.0);
    base::MainLoop::drain();
    EXPECT_EQ(log, (Log{"a.memory"}));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(fired, 2);
}

TEST_F(ViewControllerTest, WeakSelfIsEmptyOnceTheControllerIsGone) {
    auto c = ui::makeController<Probe>(&log, "a");
    std::weak_ptr<Probe> weak = c->weakSelf<Probe>();
    EXPECT_EQ(weak.lock(), c);
    c.reset();
    EXPECT_TRUE(weak.expired());
}

}  // namespace
