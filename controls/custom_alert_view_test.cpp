// The alert view on a real screen (the harness): its geometry, the one-at-a-time queue in its own
// window, the handlers, tap dismissal of sheets, and where it shows when no scene is active.
#include "controls/custom_alert_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/window_manager.h"
#include "app/shell/view_frame.h"
#include "platform/host/harness.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/make.h"
#include "platform/ui/window.h"

namespace {

using vl::CustomAlertView;

class AlertTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The queue is class-wide: leave nothing behind for the next test.
        auto queue = CustomAlertView::sharedQueue();
        for (const auto& alert : queue) alert->dismissWithAnimation(false);
        EXPECT_TRUE(CustomAlertView::sharedQueue().empty());
        EXPECT_FALSE(CustomAlertView::isAnimating());
        EXPECT_FALSE(CustomAlertView::currentAlertView());
        // The alert's screen records the safe insets in the process-wide window manager.
        vl::WindowManager::sharedInstance().resetForTesting();
    }

    static std::shared_ptr<CustomAlertView> alert(const std::string& title, std::vector<std::string>* log = nullptr) {
        auto a = CustomAlertView::alertViewWithImage(nullptr, title, "Message of " + title);
        a->addButtonWithTitle("OK " + title, true, [log, title](CustomAlertView&) {
            if (log) log->push_back("ok " + title);
        });
        a->addButtonWithTitle("Cancel", false, nullptr);
        return a;
    }
};

TEST_F(AlertTest, GeometryOfAlertsAndSheets) {
    struct Case {
        const char* device;
        bool sheet;
        int buttons;
        bool texts;
        double width, height;
    };
    const Case cases[] = {
        {"phone-390", false, 2, false, 350, 30 + 2 * (50 + 10) + 20},
        {"tablet-1024", false, 2, false, 414, 170},
        {"phone-390", true, 3, false, 390, 3 * 60 + 10 + 60 + 34 + 15},
        {"tablet-1024", true, 1, false, 1024, 60 + 10 + 60 + 20 + 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + (c.sheet ? " sheet" : " alert"));
        host::testing::Harness h(c.device);
        auto a = c.sheet ? CustomAlertView::actionSheetView() : CustomAlertView::alertViewWithImage(nullptr, "", "");
        for (int i = 0; i < c.buttons; ++i) a->addButtonWithTitle("B" + std::to_string(i), false, nullptr);
        a->show();
        h.advance(1);
        ASSERT_TRUE(a->containerView());
        const gfx::Rect f = a->containerView()->frame();
        EXPECT_DOUBLE_EQ(f.width(), c.width);
        EXPECT_DOUBLE_EQ(f.height(), c.height);
        const gfx::Size screen = a->alertWindow()->bounds().size;
        if (c.sheet) {
            EXPECT_DOUBLE_EQ(f.maxY(), screen.height + 15);  // the lower rounded corners lie below the edge
            EXPECT_EQ(a->buttonArray().back()->frame(), gfx::Rect(0, (c.buttons - 1) * 60.0, c.width, 60));
            EXPECT_EQ(a->lineArray().size(), std::size_t(c.buttons - 1));
        } else {
            EXPECT_EQ(f.center(), gfx::Point(screen.width / 2, screen.height / 2));
        }
        a->dismissWithAnimation(false);
    }

    // A message-only alert has no title label; its message starts at y = 30.
    host::testing::Harness h("phone-390");
    auto a = CustomAlertView::alertViewWithImage(nullptr, "", "Only a message");
    a->addButtonWithTitle("OK", false, nullptr);
    a->show();
    EXPECT_FALSE(a->titleLabel());
    ASSERT_TRUE(a->messageLabel());
    EXPECT_DOUBLE_EQ(vl::frame::y(a->messageLabel()), 30);
    EXPECT_DOUBLE_EQ(vl::frame::width(a->messageLabel()), 310);
}

TEST_F(AlertTest, AlertsComeOneAtATimeInTheirOwnWindow) {
    host::testing::Harness h("phone-390");
    auto below = ui::make<ui::Button>(gfx::Rect{0, 0, 390, 844});
    int belowTaps = 0;
    below->addTarget([&](ui::Control&, const ui::Event*) { ++belowTaps; }, ui::ControlEvents::TouchUpInside);
    h.window()->addSubview(below);

    std::vector<std::string> log;
    auto first = alert("First", &log);
    auto second = alert("Second", &log);
    first->show();
    second->show();  // the first is still entering: the second waits
    h.advance(1);
    EXPECT_TRUE(h.findText("First"));
    EXPECT_FALSE(h.findText("Second"));
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(CustomAlertView::sharedQueue().size(), 2u);

    // The alert's own window, above the main one, dimmed, takes every touch.
    const auto& window = first->alertWindow();
    ASSERT_TRUE(window);
    EXPECT_NE(window, h.window());
    EXPECT_EQ(window->windowLevel(), ui::Window::LevelAlert);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(h.snapshot()->pixelAt(30, 30), (gfx::RGBA8{178, 178, 178, 255}));  // white under black at 0.3
    h.tap({20, 20});
    EXPECT_EQ(belowTaps, 0);

    // Answering the first brings the second on screen once the first has left.
    h.tap(*h.findText("OK First"));
    EXPECT_EQ(log, (std::vector<std::string>{"ok First"}));
    EXPECT_TRUE(second->alertWindow() == nullptr);
    h.advance(1);
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(first->alertWindow());
    EXPECT_FALSE(h.findText("First"));
    EXPECT_TRUE(h.findText("Second"));
    EXPECT_TRUE(second->isVisible());

    h.tap(*h.findText("Cancel"));  // no handler: it only closes
    h.advance(1);
    EXPECT_FALSE(h.findText("Second"));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(CustomAlertView::sharedQueue().empty());
    h.tap({20, 20});
    EXPECT_EQ(belowTaps, 1);  // the main window has its touches back
}

TEST_F(AlertTest, ANewAlertReplacesAShownOneWithoutItsHandlers) {
    host::testing::Harness h("phone-390");
    std::vector<std::string> log;
    auto first = alert("First", &log);
    int firstDismissed = 0;
    first->didDismissHandler = [&](CustomAlertView&) { ++firstDismissed; };
    first->cancelBlock = [&](CustomAlertView&) { log.push_back("cancel First"); };
    first->show();
    h.advance(1);
    auto second = alert("Second", &log);
    second->show();  // the first is fully on screen: it is dismissed
    h.advance(1);
    EXPECT_FALSE(h.findText("First"));
    EXPECT_TRUE(h.findText("Second"));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(firstDismissed, 1);

    // An action that shows another alert: it comes on screen after this one has left.
    auto third = alert("Third", &log);
    second->alertItems[0].action = [&](CustomAlertView&) { third->show(); };
    h.tap(*h.findText("OK Second"));
    EXPECT_FALSE(third->isVisible());
    h.advance(1);
    EXPECT_FALSE(h.findText("Second"));
    EXPECT_TRUE(h.findText("Third"));
}

TEST_F(AlertTest, SheetTapOutsideCancelsOnceAndButtonsRunOnlyTheirAction) {
    host::testing::Harness h("phone-390");
    std::vector<std::string> log;
    auto makeSheet = [&] {
        auto sheet = CustomAlertView::actionSheetView();
        sheet->addButtonWithTitle("Save frame", false, [&](CustomAlertView&) { log.push_back("save"); });
        sheet->show();
        sheet->setAllowTapDismiss(true);
        sheet->cancelBlock = [&](CustomAlertView&) { log.push_back("cancel"); };
        return sheet;
    };
    auto sheet = makeSheet();
    h.advance(1);
    h.tap({195, 200});  // the dimmed area
    h.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"cancel"}));
    EXPECT_FALSE(sheet->isVisible());

    sheet = makeSheet();
    h.advance(1);
    ASSERT_TRUE(h.findText("Save frame"));
    h.tap(*h.findText("Save frame"));
    h.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"cancel", "save"}));

    sheet = makeSheet();
    h.advance(1);
    h.tap(*h.findText("Cancel"));  // the Cancel strip
    h.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"cancel", "save", "cancel"}));
    EXPECT_TRUE(CustomAlertView::sharedQueue().empty());
}

TEST_F(AlertTest, WithoutAnActiveSceneItShowsOverTheMainWindowOrWaits) {
    host::testing::Harness h("phone-390");
    ui::Application::shared().setState(ui::ApplicationState::Background);
    auto main = h.window();

    std::vector<std::string> log;
    auto over = alert("Over", &log);
    over->show();
    h.advance(1);
    ASSERT_TRUE(over->isVisible());
    EXPECT_TRUE(h.findText("Over"));
    h.tap(*h.findText("OK Over"));
    h.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"ok Over"}));

    // No window at all: the alert waits, not marked visible, and later alerts are not blocked.
    main->setHidden(true);
    auto waiting = alert("Waiting", &log);
    waiting->show();
    EXPECT_FALSE(waiting->isVisible());
    EXPECT_FALSE(CustomAlertView::currentAlertView());
    EXPECT_FALSE(CustomAlertView::isAnimating());
    EXPECT_EQ(CustomAlertView::sharedQueue().size(), 1u);

    // Once there is something to show over, it comes on screen.
    main->makeKeyAndVisible();
    h.advance(1);
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_TRUE(h.findText("Waiting"));
    h.tap(*h.findText("OK Waiting"));
    h.advance(1);
    EXPECT_EQ(log.back(), "ok Waiting");

    // A scene that becomes active again gets its alerts in its own window as before.
    ui::Application::shared().setState(ui::ApplicationState::Active);
    auto again = alert("Again", &log);
    again->show();
    h.advance(1);
    EXPECT_TRUE(h.findText("Again"));
}

}  // namespace
