#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/dispatch.h"
#include "platform/ui/application.h"
#include "platform/ui/make.h"
#include "platform/ui/screen.h"

namespace {

using ui::Window;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        ui::DeviceProfile::select("phone-390");
    }
    void TearDown() override {
        Window::setSystemUserInterfaceStyle(ui::UserInterfaceStyle::Light);
        ui::DeviceProfile::selectDefault();
    }
};

// A root controller stand-in: a view and a journal of what the window told it.
class FakeRoot : public ui::RootControllerHost {
public:
    ui::ViewPtr rootView() override {
        if (!view) view = ui::make<ui::View>(gfx::Rect{0, 0, 10, 10});
        return view;
    }
    void rootControllerDidMoveToWindow(Window* w) override {
        window = w;
        log.push_back(w ? "moved in" : "moved out");
    }
    void rootViewWillAppear() override { log.push_back("willAppear"); }
    void rootViewDidAppear() override { log.push_back("didAppear"); }
    void rootViewWillDisappear() override { log.push_back("willDisappear"); }
    void rootViewDidDisappear() override { log.push_back("didDisappear"); }
    void rootViewWillTransitionToSize(gfx::Size size) override {
        log.push_back("transition " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
        frameAtTransition = window ? window->frame() : gfx::Rect{};
    }
    unsigned rootSupportedInterfaceOrientations() const override { return mask; }

    ui::ViewPtr view;
    Window* window = nullptr;
    std::vector<std::string> log;
    gfx::Rect frameAtTransition;
    unsigned mask = ui::InterfaceOrientationMask::All;
};

std::vector<Window*> order() {
    std::vector<Window*> out;
    for (const auto& w : Window::visibleWindows()) out.push_back(w.get());
    return out;
}

TEST_F(WindowTest, WindowsStackByLevelThenByTheOrderTheyWereShown) {
    auto main = Window::make();
    auto alert = Window::make();
    auto second = Window::make();
    alert->setWindowLevel(Window::LevelAlert);
    EXPECT_TRUE(order().empty());  // hidden until shown
    EXPECT_TRUE(main->isHidden());

    main->makeKeyAndVisible();
    alert->makeKeyAndVisible();
    second->setHidden(false);
    EXPECT_EQ(order(), (std::vector<Window*>{main.get(), second.get(), alert.get()}));
    EXPECT_EQ(Window::keyWindow(), alert);
    EXPECT_TRUE(alert->isKeyWindow());
    EXPECT_FALSE(main->isKeyWindow());

    // Shown again, a window comes to the top of its level.
    main->setHidden(true);
    main->setHidden(false);
    EXPECT_EQ(order(), (std::vector<Window*>{second.get(), main.get(), alert.get()}));
    second->setWindowLevel(Window::LevelStatusBar + 1);
    EXPECT_EQ(order(), (std::vector<Window*>{main.get(), second.get(), alert.get()}));
    EXPECT_EQ(ui::Application::shared().windows().size(), 3u);
}

TEST_F(WindowTest, TheKeyGoesBackWhenTheKeyWindowLeaves) {
    auto main = Window::make();
    main->makeKeyAndVisible();
    auto other = Window::make();
    other->setHidden(false);
    {
        auto alert = Window::make();
        alert->setWindowLevel(Window::LevelAlert);
        alert->makeKeyAndVisible();
        EXPECT_EQ(Window::keyWindow(), alert);
        alert->setHidden(true);
        EXPECT_EQ(Window::keyWindow(), main);  // the window that was key before, not the top-most one

        alert->makeKeyAndVisible();
        EXPECT_FALSE(main->isKeyWindow());
    }  // destroyed while key
    EXPECT_EQ(Window::keyWindow(), main);
    EXPECT_TRUE(main->isKeyWindow());
    EXPECT_EQ(ui::Application::shared().keyWindow(), main);

    main.reset();  // no key history left: the top-most visible window takes it
    EXPECT_EQ(Window::keyWindow(), other);
}

TEST_F(WindowTest, AnAlertWindowAboveTheMainOneTakesTheTouches) {
    auto main = Window::make();
    main->setBackgroundColor(gfx::Color::whiteColor());
    auto button = ui::make<ui::View>(gfx::Rect{20, 100, 200, 60});
    main->addSubview(button);
    main->makeKeyAndVisible();
    EXPECT_EQ(Window::hitTestScreen({50, 120}, nullptr), button.get());

    // A full-screen alert window with its box in the middle.
    auto alert = Window::make();
    alert->setWindowLevel(Window::LevelAlert);
    auto box = ui::make<ui::View>(gfx::Rect{45, 300, 300, 200});
    auto okButton = ui::make<ui::View>(gfx::Rect{0, 150, 300, 50});
    box->addSubview(okButton);
    alert->addSubview(box);
    alert->makeKeyAndVisible();
    std::shared_ptr<Window> hitWindow;
    EXPECT_EQ(Window::hitTestScreen({50, 120}, nullptr, &hitWindow), alert.get());  // the dimmed backdrop
    EXPECT_EQ(hitWindow, alert);
    EXPECT_EQ(Window::hitTestScreen({100, 320}, nullptr), box.get());
    EXPECT_EQ(Window::hitTestScreen({100, 470}, nullptr), okButton.get());

    // A window that does not cover the point, or takes no touches, lets them through.
    alert->setFrame({0, 600, 390, 244});
    EXPECT_EQ(Window::hitTestScreen({50, 120}, nullptr, &hitWindow), button.get());
    EXPECT_EQ(hitWindow, main);
    EXPECT_EQ(Window::hitTestScreen({100, 600 + 320 - 300}, nullptr), alert.get());
    alert->setFrame(ui::Screen::main().bounds());
    alert->setUserInteractionEnabled(false);
    EXPECT_EQ(Window::hitTestScreen({50, 120}, nullptr), button.get());
    alert->setUserInteractionEnabled(true);

    alert->setHidden(true);
    EXPECT_EQ(Window::hitTestScreen({50, 120}, nullptr), button.get());
    EXPECT_EQ(Window::hitTestScreen({100, 320}, nullptr), main.get());
    main->setHidden(true);
    EXPECT_EQ(Window::hitTestScreen({50, 120}, nullptr, &hitWindow), nullptr);
    EXPECT_EQ(hitWindow, nullptr);
}

TEST_F(WindowTest, RootControllerViewFillsTheWindowBelowEverythingElse) {
    auto window = Window::make();
    auto overlay = ui::make<ui::View>(gfx::Rect{0, 0, 50, 50});
    window->addSubview(overlay);
    auto root = std::make_shared<FakeRoot>();
    window->setRootViewController(root);
    EXPECT_EQ(root->log, (std::vector<std::string>{"moved in"}));  // not visible yet: no appearance
    EXPECT_EQ(root->window, window.get());
    ASSERT_EQ(window->subviews().size(), 2u);
    EXPECT_EQ(window->subviews()[0], root->view);
    EXPECT_EQ(root->view->frame(), (gfx::Rect{0, 0, 390, 844}));
    EXPECT_EQ(window->rootControllerHost(), root.get());
    EXPECT_EQ(window->rootViewController(), nullptr);  // the stand-in is no ViewController
    root->log.clear();

    window->makeKeyAndVisible();
    EXPECT_EQ(root->log, (std::vector<std::string>{"willAppear", "didAppear"}));
    root->log.clear();

    auto next = std::make_shared<FakeRoot>();
    window->setRootViewController(next);
    EXPECT_EQ(root->log, (std::vector<std::string>{"willDisappear", "moved out", "didDisappear"}));
    EXPECT_EQ(next->log, (std::vector<std::string>{"willAppear", "moved in", "didAppear"}));
    EXPECT_EQ(root->view->superview(), nullptr);
    EXPECT_EQ(window->subviews()[0], next->view);

    next->log.clear();
    window->setHidden(true);
    EXPECT_EQ(next->log, (std::vector<std::string>{"willDisappear", "didDisappear"}));
    window->setRootViewController(nullptr);
    EXPECT_EQ(next->window, nullptr);
    EXPECT_EQ(window->rootControllerHost(), nullptr);
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(WindowTest, SafeAreaAndSizeFollowTheScreen) {
    auto window = Window::make();
    auto strip = Window::make(gfx::Rect{0, 100, 390, 200});
    auto bottom = Window::make(gfx::Rect{0, 800, 390, 44});
    auto root = std::make_shared<FakeRoot>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    strip->setHidden(false);
    window->layoutIfNeeded();
    EXPECT_EQ(window->safeAreaInsets(), (gfx::EdgeInsets{47, 0, 34, 0}));
    EXPECT_EQ(strip->safeAreaInsets(), gfx::EdgeInsets{});
    EXPECT_EQ(bottom->safeAreaInsets(), (gfx::EdgeInsets{0, 0, 34, 0}));
    root->log.clear();

    ui::Device::setOrientation(ui::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(root->log, (std::vector<std::string>{"transition 844x390"}));
    EXPECT_EQ(root->frameAtTransition, (gfx::Rect{0, 0, 390, 844}));  // told before the frame changes
    EXPECT_EQ(window->frame(), (gfx::Rect{0, 0, 844, 390}));
    EXPECT_EQ(window->safeAreaInsets(), (gfx::EdgeInsets{0, 47, 21, 47}));
    EXPECT_EQ(strip->frame(), (gfx::Rect{0, 100, 390, 200}));  // not full-screen: keeps its frame
    window->layoutIfNeeded();
    EXPECT_EQ(root->view->frame(), (gfx::Rect{0, 0, 844, 390}));

    // A root controller that allows only portrait keeps the interface upright.
    ui::Device::setOrientation(ui::DeviceOrientation::Portrait);
    root->mask = ui::InterfaceOrientationMask::Portrait;
    ui::Device::setOrientation(ui::DeviceOrientation::LandscapeRight);
    EXPECT_EQ(window->frame(), (gfx::Rect{0, 0, 390, 844}));

    // A new profile resizes full-screen windows and takes their scale.
    ui::DeviceProfile::select("phone-375");
    EXPECT_EQ(window->frame(), (gfx::Rect{0, 0, 375, 667}));
    EXPECT_EQ(window->safeAreaInsets(), (gfx::EdgeInsets{20, 0, 0, 0}));
    EXPECT_EQ(window->contentScaleFactor(), 2);
}

TEST_F(WindowTest, WindowsShowTheSystemAppearanceUnlessTheyChoseTheirOwn) {
    auto window = Window::make();
    auto chosen = Window::make();
    chosen->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Light);
    auto child = ui::make<ui::View>(gfx::Rect{0, 0, 10, 10});
    window->addSubview(child);
    EXPECT_FALSE(child->traitCollection().isDark());

    Window::setSystemUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    EXPECT_TRUE(child->traitCollection().isDark());
    EXPECT_TRUE(Window::make()->traitCollection().isDark());  // new windows too
    chosen->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Light);
    Window::setSystemUserInterfaceStyle(ui::UserInterfaceStyle::Light);
    Window::setSystemUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    EXPECT_FALSE(chosen->traitCollection().isDark());
    EXPECT_TRUE(window->traitCollection().isDark());
}

TEST_F(WindowTest, WindowsJoinTheSceneTheyAreShownIn) {
    auto& app = ui::Application::shared();
    app.registerSceneDelegate("Default Configuration", [] { return std::make_shared<ui::WindowSceneDelegate>(); });
    app.launch(std::make_shared<ui::ApplicationDelegate>());
    auto scene = app.mainScene();
    ASSERT_TRUE(scene);
    auto window = Window::make(scene);
    EXPECT_EQ(window->frame(), scene->coordinateSpaceBounds());
    auto loose = Window::make();
    window->makeKeyAndVisible();
    loose->setHidden(false);
    EXPECT_EQ(loose->windowScene(), scene);
    EXPECT_EQ(scene->windows().size(), 2u);
    EXPECT_EQ(scene->keyWindow(), window);
    app.terminate();
}

}  // namespace
