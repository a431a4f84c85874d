#include "platform/ui/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/dispatch.h"
#include "platform/ui/animator.h"
#include "platform/ui/button.h"
#include "platform/ui/device.h"
#include "platform/ui/make.h"
#include "platform/ui/touch_dispatch.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace {

using Strings = std::vector<std::string>;

class PreviewController : public ui::ViewController {
public:
    int appeared = 0, disappeared = 0;
    void viewDidLoad() override { view()->setBackgroundColor(gfx::Color::srgb255(0, 0, 255)); }
    void viewDidAppear(bool) override { ++appeared; }
    void viewDidDisappear(bool) override { ++disappeared; }
};

class Delegate : public ui::ContextMenuInteractionDelegate {
public:
    Strings log;
    gfx::Size previewSize{200, 100};
    std::shared_ptr<PreviewController> preview;

    ui::ContextMenuConfigurationPtr configurationForMenuAtLocation(ui::ContextMenuInteraction&, gfx::Point) override {
        auto remove = ui::Action::make("Delete", nullptr, "DeleteIdentifier", [this](ui::Action& a) {
            log.push_back("run " + a.identifier() + (ui::MenuPresentation::current() ? " (menu up)" : " (menu gone)"));
        });
        remove->setAttributes(ui::MenuElementAttributes::Destructive);
        auto replace = ui::Action::make("Replace", nullptr, "EditIdentifier", [this](ui::Action&) { log.push_back("run replace"); });
        return ui::ContextMenuConfiguration::make(
            "item",
            [this] {
                preview = ui::makeController<PreviewController>();
                preview->setPreferredContentSize(previewSize);
                return preview;
            },
            [=](const std::vector<ui::MenuElementPtr>&) { return ui::Menu::make("", {remove, replace}); });
    }
    void willPerformPreviewAction(ui::ContextMenuInteraction&, const ui::ContextMenuConfiguration& c,
                                  ui::ViewController* p) override {
        log.push_back("commit " + c.identifier() + (p == preview.get() ? " with preview" : ""));
    }
    void willEndForConfiguration(ui::ContextMenuInteraction&, const ui::ContextMenuConfiguration&) override {
        log.push_back("end");
    }
};

class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        base::Clock::setManual(true);
        ui::DeviceProfile::select("phone-390");
        window = ui::Window::make();
        window->setBackgroundColor(gfx::Color::whiteColor());
        window->makeKeyAndVisible();
        item = ui::make<ui::View>(gfx::Rect{95, 150, 200, 200});
        item->setBackgroundColor(gfx::Color::srgb255(255, 0, 0));
        window->addSubview(item);
        delegate = std::make_shared<Delegate>();
        ui::ContextMenuInteraction::make(delegate)->attach(*item);
        window->layoutIfNeeded();
    }
    void TearDown() override {
        ui::MenuPresentation::dismissCurrent(false);
        ui::TouchDispatcher::shared().cancelAllTouches();
        ui::Animator::completeAllNow();
        base::MainLoop::drain();
        window->setHidden(true);
        window.reset();
        base::MainLoop::drain();
        base::Clock::setManual(false);
    }
    void advance(double s) {
        base::Clock::advance(s);
        base::MainLoop::drain();
    }
    void tap(gfx::Point p) {
        auto& t = ui::TouchDispatcher::shared();
        t.touchDown(1, p);
        advance(0.05);
        t.touchUp(1, p);
        advance(0.01);
    }
    void longPress(gfx::Point p) {
        auto& t = ui::TouchDispatcher::shared();
        t.touchDown(1, p);
        advance(ui::kContextMenuPressDuration + 0.1);
        t.touchUp(1, p);
        advance(ui::kMenuAnimationDuration + 0.1);  // the menu has grown in
    }
    gfx::Point centre(const gfx::Rect& r) { return {r.midX(), r.midY()}; }

    std::shared_ptr<ui::Window> window;
    ui::ViewPtr item;
    std::shared_ptr<Delegate> delegate;
};

TEST_F(Menus, LongPressLiftsThePreviewWithTheMenuBelowAndAnActionRunsAfterDismissing) {
    longPress({195, 250});
    ui::MenuPresentation* menu = ui::MenuPresentation::current();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isContextMenu());
    EXPECT_EQ(menu->visibleTitles(), (Strings{"Delete", "Replace"}));
    // The preview takes its controller's preferred size, centred where the item was; the list
    // follows below it.
    const gfx::Rect preview = menu->previewView()->convertRectTo(menu->previewView()->bounds(), nullptr);
    EXPECT_EQ(preview.size, gfx::Size(200, 100));
    EXPECT_NEAR(preview.midX(), 195, 0.5);
    EXPECT_NEAR(preview.midY(), 250, 0.5);
    const gfx::Rect list = menu->menuView()->frame();
    EXPECT_NEAR(list.minY(), preview.maxY() + 12, 0.5);
    EXPECT_EQ(delegate->preview->appeared, 1);

    // What shows: the preview's blue where the item's red was, the white window dimmed around it.
    gfx::ImagePtr shot = window->snapshotImage(1);
    ASSERT_TRUE(shot);
    const gfx::RGBA8 inPreview = shot->pixelAt(195, 250);
    EXPECT_LT(inPreview.r, 60);
    EXPECT_GT(inPreview.b, 150);
    const gfx::RGBA8 corner = shot->pixelAt(20, 800);
    EXPECT_LT(corner.r, 235);  // dimmed
    EXPECT_GT(corner.r, 150);  // but not dark

    tap(centre(menu->frameForElementTitled("Delete")));
    EXPECT_EQ(delegate->log, (Strings{"end", "run DeleteIdentifier (menu gone)"}));
    EXPECT_EQ(ui::MenuPresentation::current(), nullptr);
    advance(ui::kMenuAnimationDuration + 0.1);
    for (const auto& v : window->subviews()) EXPECT_TRUE(v == item) << "the overlay stayed";
    EXPECT_EQ(delegate->preview->disappeared, 1);
}

TEST_F(Menus, TapOutsideDismissesWithoutRunningAndATapOnThePreviewCommits) {
    longPress({195, 250});
    ASSERT_NE(ui::MenuPresentation::current(), nullptr);
    tap({30, 60});
    EXPECT_EQ(ui::MenuPresentation::current(), nullptr);
    EXPECT_EQ(delegate->log, (Strings{"end"}));
    advance(1);

    delegate->log.clear();
    longPress({195, 250});
    ASSERT_NE(ui::MenuPresentation::current(), nullptr);
    tap({195, 250});
    EXPECT_EQ(delegate->log, (Strings{"commit item with preview", "end"}));
    EXPECT_EQ(ui::MenuPresentation::current(), nullptr);
}

TEST_F(Menus, ALargePreviewIsFittedAndTheListGoesAboveAnItemLowOnTheScreen) {
    delegate->previewSize = {4000, 3000};
    item->setFrame({95, 650, 200, 150});
    longPress({195, 725});
    ui::MenuPresentation* menu = ui::MenuPresentation::current();
    ASSERT_NE(menu, nullptr);
    const gfx::Rect preview = menu->previewView()->frame();
    const gfx::Rect safe = window->safeAreaRect().insetBy(16, 16);
    EXPECT_TRUE(safe.contains(preview)) << preview.x() << "," << preview.y() << " " << preview.width() << "x" << preview.height();
    EXPECT_NEAR(preview.width() / preview.height(), 4.0 / 3.0, 0.02);
    EXPECT_TRUE(safe.contains(menu->menuView()->frame()));
    EXPECT_FALSE(preview.intersects(menu->menuView()->frame().insetBy(0.5, 0.5)));
}

TEST_F(Menus, ButtonDropDownWithStatesDisabledActionsAndASubmenu) {
    Strings ran;
    auto button = ui::make<ui::Button>(gfx::Rect{20, 100, 120, 44});
    button->setTitle("Sort");
    window->addSubview(button);
    auto byDate = ui::Action::make("Date", nullptr, "date", [&](ui::Action&) { ran.push_back("date"); });
    byDate->setState(ui::MenuElementState::On);
    auto byName = ui::Action::make("Name", nullptr, "name", [&](ui::Action&) { ran.push_back("name"); });
    byName->setAttributes(ui::MenuElementAttributes::Disabled);
    auto hidden = ui::Action::make("Hidden", nullptr, "hidden");
    hidden->setAttributes(ui::MenuElementAttributes::Hidden);
    auto small = ui::Action::make("Small", nullptr, "small", [&](ui::Action&) { ran.push_back("small"); });
    auto size = ui::Menu::make("Size", {small});
    ui::attachMenu(button, ui::Menu::make("", {ui::Menu::make("", {byDate, byName, hidden}, ui::MenuOptions::DisplayInline), size}));
    EXPECT_TRUE(ui::attachedMenu(*button));

    tap({80, 122});
    advance(0.5);
    ui::MenuPresentation* menu = ui::MenuPresentation::current();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->isContextMenu());
    EXPECT_EQ(menu->visibleTitles(), (Strings{"Date", "Name", "Size"}));
    EXPECT_NEAR(menu->menuView()->frame().minY(), 144 + 8, 0.5);  // below the button

    tap(centre(menu->frameForElementTitled("Name")));  // disabled: nothing happens
    EXPECT_EQ(ui::MenuPresentation::current(), menu);
    tap(centre(menu->frameForElementTitled("Size")));
    EXPECT_EQ(menu->visibleTitles(), (Strings{"Size", "Small"}));
    tap(centre(menu->frameForElementTitled("Size")));  // the back row
    EXPECT_EQ(menu->visibleTitles(), (Strings{"Date", "Name", "Size"}));
    tap(centre(menu->frameForElementTitled("Size")));
    tap(centre(menu->frameForElementTitled("Small")));
    EXPECT_EQ(ran, (Strings{"small"}));
    EXPECT_EQ(ui::MenuPresentation::current(), nullptr);

    ui::attachMenu(button, nullptr);
    advance(1);
    tap({80, 122});
    EXPECT_EQ(ui::MenuPresentation::current(), nullptr);
}

}  // namespace
