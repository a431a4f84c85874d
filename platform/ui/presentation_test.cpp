#include "platform/ui/presentation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/ui/animator.h"
#include "platform/ui/device.h"
#include "platform/ui/make.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/touch_dispatch.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace {

using Log = std::vector<std::string>;
using Style = ui::ModalPresentationStyle;

class Probe : public ui::ViewController {
public:
    Probe(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
    void viewWillTransitionToSize(gfx::Size size, ui::TransitionCoordinator& coordinator) override {
        note("size " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)));
        ViewController::viewWillTransitionToSize(size, coordinator);
    }
    void note(const std::string& what) const { log_->push_back(name_ + "." + what); }

private:
    Log* log_;
    std::string name_;
};

class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        base::Clock::setManual(true);
        base::MainLoop::drain();
        useDevice("phone-390");
    }
    void TearDown() override {
        ui::Animator::completeAllNow();
        base::MainLoop::drain();
        window.reset();
        base::MainLoop::drain();
        base::Clock::setManual(false);
        ui::Device::setOrientation(ui::DeviceOrientation::Portrait);
        ui::DeviceProfile::selectDefault();
    }
    void useDevice(const char* profile) {
        window.reset();
        ui::DeviceProfile::select(profile);
        root = ui::makeController<Probe>(&log, "root");
        window = ui::Window::make();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        log.clear();
    }
    void advance(double seconds) {
        base::Clock::advance(seconds);
        base::MainLoop::drain();
    }
    std::shared_ptr<Probe> modal(Style style, const char* name = "modal") {
        auto m = ui::makeController<Probe>(&log, name);
        m->setModalPresentationStyle(style);
        return m;
    }
    // The presented view's frame in window coordinates.
    gfx::Rect onScreen(ui::ViewController& c) const { return c.view()->convertRectTo(c.view()->bounds(), nullptr); }

    Log log;
    std::shared_ptr<Probe> root;
    std::shared_ptr<ui::Window> window;
};

TEST_F(PresentationTest, FullScreenTakesThePresentingViewOutOfTheWindowAndBringsItBack) {
    auto m = modal(Style::FullScreen);
    root->present(m, true, [&] { log.push_back("presented"); });
    EXPECT_EQ(log, (Log{"root.willDisappear", "modal.willAppear"}));
    EXPECT_EQ(root->view()->window(), window.get());   // still shown while the sheet slides up
    EXPECT_EQ(root->presentedViewController(), m.get());
    EXPECT_EQ(m->presentingViewController(), root.get());
    EXPECT_TRUE(m->isBeingPresented());
    advance(ui::kPresentationDuration);
    EXPECT_EQ(log, (Log{"root.willDisappear", "modal.willAppear", "root.didDisappear", "modal.didAppear", "presented"}));
    EXPECT_FALSE(m->isBeingPresented());
    EXPECT_EQ(root->view()->window(), nullptr);
    EXPECT_EQ(m->view()->window(), window.get());
    EXPECT_EQ(onScreen(*m), window->bounds());

    log.clear();
    m->dismiss(true, [&] { log.push_back("dismissed"); });
    EXPECT_EQ(root->view()->window(), window.get());   // back before the sheet slides down
    EXPECT_EQ(root->view()->frame(), window->bounds());
    EXPECT_EQ(log, (Log{"modal.willDisappear", "root.willAppear"}));
    advance(ui::kPresentationDuration);
    EXPECT_EQ(log, (Log{"modal.willDisappear", "root.willAppear", "modal.didDisappear", "root.didAppear", "dismissed"}));
    EXPECT_EQ(m->view()->window(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(m->presentingViewController(), nullptr);

    // Unanimated, everything has happened when the call returns.
    log.clear();
    root->present(m, false, [&] { log.push_back("presented"); });
    EXPECT_EQ(log, (Log{"root.willDisappear", "modal.willAppear", "root.didDisappear", "modal.didAppear", "presented"}));
    log.clear();
    root->dismiss(false, [&] { log.push_back("dismissed"); });
    EXPECT_EQ(log, (Log{"modal.willDisappear", "root.willAppear", "modal.didDisappear", "root.didAppear", "dismissed"}));
}

TEST_F(PresentationTest, StylesPlaceThePresentedViewAndKeepOrCoverThePresenter) {
    struct Case {
        const char* device;
        Style style;
        gfx::Rect frame;
        bool presenterStays;
    };
    // Phone: safe top 47 pt. Tablet: 1024 x 1366, a centred 540 x 620 sheet.
    const Case cases[] = {
        {"phone-390", Style::FullScreen, {0, 0, 390, 844}, false},
        {"phone-390", Style::PageSheet, {0, 57, 390, 787}, true},
        {"phone-390", Style::Automatic, {0, 57, 390, 787}, true},
        {"phone-390", Style::FormSheet, {0, 57, 390, 787}, true},
        {"phone-390", Style::Popover, {0, 57, 390, 787}, true},
        {"phone-390", Style::OverFullScreen, {0, 0, 390, 844}, true},
        {"tablet-1024", Style::PageSheet, {242, 373, 540, 620}, true},
        {"tablet-1024", Style::FormSheet, {242, 373, 540, 620}, true},
        {"tablet-1024", Style::FullScreen, {0, 0, 1024, 1366}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.device) + " style " + std::to_string(int(k.style)));
        useDevice(k.device);
        auto m = modal(k.style);
        bool done = false;
        root->present(m, true, [&] { done = true; });
        advance(ui::kPresentationDuration);
        EXPECT_TRUE(done);
        EXPECT_EQ(onScreen(*m), k.frame);
        EXPECT_EQ(root->view()->window() != nullptr, k.presenterStays);
        const Log expected = k.presenterStays ? Log{"modal.willAppear", "modal.didAppear"}
                                              : Log{"root.willDisappear", "modal.willAppear", "root.didDisappear", "modal.didAppear"};
        EXPECT_EQ(log, expected);
        done = false;
        root->dismiss(true, [&] { done = true; });
        advance(ui::kPresentationDuration);
        EXPECT_TRUE(done);
        EXPECT_EQ(m->view()->window(), nullptr);
        EXPECT_EQ(root->view()->window(), window.get());
    }
}

TEST_F(PresentationTest, TabletPopoverSitsBesideItsAnchorAndATapOutsideDismissesIt) {
    useDevice("tablet-1024");
    auto anchor = ui::make<ui::View>(gfx::Rect{100, 100, 40, 40});
    root->view()->addSubview(anchor);
    struct Case {
        gfx::Rect anchorFrame;
        unsigned arrows;
        gfx::Rect frame;
        unsigned arrow;
    };
    const Case cases[] = {
        // Below the anchor, pushed inside the 10 pt margin.
        {{100, 100, 40, 40}, ui::PopoverArrowDirection::Any, {10, 153, 300, 200}, ui::PopoverArrowDirection::Up},
        // No room below: above it.
        {{500, 1250, 40, 40}, ui::PopoverArrowDirection::Any, {370, 1037, 300, 200}, ui::PopoverArrowDirection::Down},
        // Only sideways allowed.
        {{500, 600, 40, 40}, ui::PopoverArrowDirection::Left, {553, 520, 300, 200}, ui::PopoverArrowDirection::Left},
    };
    ui::TouchDispatcher touches;
    touches.setRootView(window);
    for (const auto& k : cases) {
        anchor->setFrame(k.anchorFrame);
        auto m = modal(Style::Popover);
        m->setPreferredContentSize({300, 200});
        m->popoverPresentationController()->setSourceView(anchor);
        m->popoverPresentationController()->setPermittedArrowDirections(k.arrows);
        root->present(m, true);
        advance(ui::kPopoverFadeDuration);
        EXPECT_EQ(onScreen(*m), k.frame);
        EXPECT_EQ(m->popoverPresentationController()->arrowDirection(), k.arrow);
        // A tap inside stays; one outside closes it.
        const gfx::Point inside = k.frame.center();
        touches.touchDown(1, inside);
        touches.touchUp(1, inside);
        advance(ui::kPopoverFadeDuration);
        EXPECT_EQ(root->presentedViewController(), m.get());
        touches.touchDown(1, {1000, 20});
        touches.touchUp(1, {1000, 20});
        advance(ui::kPopoverFadeDuration);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(m->view()->window(), nullptr);
    }
    // The popover controller exists only for that style.
    EXPECT_EQ(modal(Style::PageSheet)->popoverPresentationController(), nullptr);
}

TEST_F(PresentationTest, OverAndCurrentContextCoverTheContextControllersView) {
    auto context = ui::makeController<Probe>(&log, "ctx");
    root->addChildViewController(context);
    context->view()->setFrame({0, 100, 390, 300});
    root->view()->addSubview(context->view());
    context->didMoveToParentViewController(root.get());
    context->setDefinesPresentationContext(true);
    auto inner = ui::makeController<Probe>(&log, "inner");   // presents on behalf of its context
    context->addChildViewController(inner);
    context->view()->addSubview(inner->view());
    inner->didMoveToParentViewController(context.get());
    log.clear();

    auto over = modal(Style::OverCurrentContext, "over");
    inner->present(over, false);
    EXPECT_EQ(context->presentedViewController(), over.get());
    EXPECT_EQ(over->presentingViewController(), context.get());
    EXPECT_EQ(onScreen(*over), (gfx::Rect{0, 100, 390, 300}));
    EXPECT_EQ(log, (Log{"over.willAppear", "over.didAppear"}));
    EXPECT_EQ(context->view()->window(), window.get());
    inner->dismiss(false);
    EXPECT_EQ(over->view()->window(), nullptr);

    log.clear();
    auto cover = modal(Style::CurrentContext, "cover");
    inner->present(cover, false);
    EXPECT_EQ(onScreen(*cover), (gfx::Rect{0, 100, 390, 300}));
    EXPECT_EQ(context->view()->window(), nullptr);
    EXPECT_EQ(root->view()->window(), window.get());
    EXPECT_EQ(log, (Log{"ctx.willDisappear", "inner.willDisappear", "cover.willAppear", "ctx.didDisappear",
                        "inner.didDisappear", "cover.didAppear"}));
    log.clear();
    cover->dismiss(false);
    EXPECT_EQ(context->view()->window(), window.get());
    EXPECT_EQ(context->view()->frame(), (gfx::Rect{0, 100, 390, 300}));
    EXPECT_EQ(log, (Log{"cover.willDisappear", "ctx.willAppear", "inner.willAppear", "cover.didDisappear", "ctx.didAppear",
                        "inner.didAppear"}));
}

TEST_F(PresentationTest, RefusedPresentationsStillRunTheirCompletion) {
    auto first = modal(Style::FullScreen, "first");
    root->present(first, false);
    log.clear();
    int completions = 0;
    auto second = modal(Style::FullScreen, "second");
    root->present(second, true, [&] { ++completions; });   // the root presents already
    auto loose = ui::makeController<Probe>(&log, "loose");
    loose->present(modal(Style::FullScreen), true, [&] { ++completions; });   // in no window
    first->present(first, true, [&] { ++completions; });                      // itself
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(second->presentingViewController(), nullptr);
    EXPECT_TRUE(log.empty());
    // Nothing to dismiss: the completion runs at once.
    root->dismiss(false);
    loose->dismiss(true, [&] { ++completions; });
    EXPECT_EQ(completions, 4);
}

TEST_F(PresentationTest, DismissingFromInsideAPresentedStackEndsItAndEverythingAboveIt) {
    auto inner = ui::makeController<Probe>(&log, "inner");
    auto stack = ui::makeController<ui::NavigationController>(inner);
    stack->setModalPresentationStyle(Style::FullScreen);
    root->present(stack, false);
    EXPECT_EQ(inner->presentingViewController(), root.get());   // through its parent
    auto sheet = modal(Style::PageSheet, "sheet");
    inner->present(sheet, false);
    EXPECT_EQ(sheet->presentingViewController(), stack.get());   // the top of the chain presents
    EXPECT_EQ(root->presentedViewController(), stack.get());
    log.clear();

    bool done = false;
    root->dismiss(true, [&] { done = true; });   // ends the sheet at once and slides the stack away
    EXPECT_EQ(sheet->view()->window(), nullptr);
    advance(ui::kPresentationDuration);
    EXPECT_TRUE(done);
    EXPECT_EQ(log, (Log{"sheet.willDisappear", "sheet.didDisappear", "inner.willDisappear", "root.willAppear",
                        "inner.didDisappear", "root.didAppear"}));
    EXPECT_EQ(stack->view()->window(), nullptr);
    EXPECT_EQ(root->view()->window(), window.get());

    // A controller of a presented stack closes the stack.
    root->present(stack, false);
    inner->dismiss(false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(PresentationTest, PresentedSheetHearsOfATurnAndFollowsTheNewWindowSize) {
    auto m = modal(Style::PageSheet);
    root->present(m, false);
    log.clear();
    ui::Device::setOrientation(ui::DeviceOrientation::LandscapeLeft);
    // Landscape: no top inset, so the sheet starts 10 pt down.
    EXPECT_EQ(log, (Log{"root.size 844x390", "modal.size 844x380"}));
    window->layoutIfNeeded();
    base::MainLoop::drain();
    EXPECT_EQ(onScreen(*m), (gfx::Rect{0, 10, 844, 380}));
}

TEST_F(PresentationTest, ReplacedOrDestroyedPresenterTakesItsPresentationsAlong) {
    auto m = modal(Style::FullScreen);
    auto sheet = modal(Style::PageSheet, "sheet");
    root->present(m, false);
    m->present(sheet, false);
    log.clear();
    bool done = false;
    m->dismiss(true, [&] { done = true; });   // still sliding when the root is replaced
    auto other = ui::makeController<Probe>(&log, "other");
    window->setRootViewController(other);
    window->layoutIfNeeded();
    EXPECT_EQ(m->view()->window(), nullptr);
    EXPECT_EQ(sheet->view()->window(), nullptr);
    EXPECT_EQ(root->view()->window(), nullptr);   // the old root's view is not put back
    EXPECT_EQ(window->subviews().size(), 1u);
    EXPECT_EQ(window->subviews().front(), other->view());
    EXPECT_EQ(m->appearanceState(), ui::ViewController::AppearanceState::Disappeared);
    EXPECT_EQ(sheet->appearanceState(), ui::ViewController::AppearanceState::Disappeared);
    advance(ui::kPresentationDuration);
    EXPECT_TRUE(done);

    // A presenter that goes away while presenting takes the presented view off the window.
    auto lost = modal(Style::OverFullScreen, "lost");
    other->present(lost, false);
    ASSERT_EQ(lost->view()->window(), window.get());
    window->setRootViewController(nullptr);
    other.reset();
    EXPECT_EQ(lost->view()->window(), nullptr);
    EXPECT_EQ(lost->presentingViewController(), nullptr);
}

}  // namespace
