// The in-app web page on a real window: the loading bar's width and its single-precision threshold,
// the layout after a size change, and the back button.
#include "app/web_view_controller.h"

#include <gtest/gtest.h>

#include "app/shell/base_navigation_controller.h"
#include "app/testing/app_fixture.h"
#include "app/shell/view_frame.h"
#include "app/shell/window_manager.h"
#include "controls/custom_blur_button.h"
#include "platform/host/harness.h"
#include "platform/services/web_page.h"
#include "platform/ui/device.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace {

using host::testing::Harness;

class WebPage : public vl::testing::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        decideTracking();
    }
};

struct Pushed {
    std::shared_ptr<vl::BaseNavigationController> nav;
    std::shared_ptr<vl::WebViewController> page;
};

// Puts the page second in a stack over a plain root, so that there is a screen to go back to. The
// forced layout loads the view and starts the page's load, but nothing here waits for the load to
// end, so callers get the page with its bar still showing.
Pushed pushPage(Harness& h, const std::string& url) {
    Pushed p;
    p.nav = ui::makeController<vl::BaseNavigationController>(ui::makeController<vl::BaseViewController>());
    h.window()->setRootViewController(p.nav);
    h.runUntilIdle();
    p.page = ui::makeController<vl::WebViewController>(url, "About");
    EXPECT_DOUBLE_EQ(p.page->progress(), 0.2);  // nothing happens before the view loads
    p.nav->pushViewController(p.page, false);
    h.window()->layoutIfNeeded();
    return p;
}

TEST_F(WebPage, BarFollowsTheEstimateWithASinglePrecisionThreshold) {
    Harness h("phone-390");
    Pushed p = pushPage(h, "about.html");
    auto& page = *p.page;
    const double top = vl::WindowManager::sharedInstance().safeTop() + 44;
    // The load has begun (the engine reports 0.1 at once): the bar lies under the title bar.
    EXPECT_EQ(page.progressView()->frame(), gfx::Rect(0, top, 390 * page.progress(), 2));
    EXPECT_FALSE(page.progressView()->isHidden());
    EXPECT_EQ(page.wkWebView()->frame(), gfx::Rect(0, top, 390, 844 - top));
    EXPECT_TRUE(h.findText("About"));

    // The cases run in order on one page. 0.98 as a float is slightly above 0.98 as a double, so
    // the double leaves the bar visible and the widened float, exactly at the limit, hides it. 0.3
    // after 0.99 shows that a lower estimate brings the bar back.
    struct Case { double estimate; bool hidden; };
    const Case cases[] = {{0.5, false}, {0.98, false}, {double(0.98f), true}, {0.99, true}, {0.3, false}, {1.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.estimate);
        page.observeEstimatedProgress(c.estimate);
        EXPECT_EQ(page.progressView()->isHidden(), c.hidden);
        EXPECT_DOUBLE_EQ(page.progress(), c.estimate);
        // The width follows the estimate even while the bar is hidden: 0.99 gives 386.1 points.
        EXPECT_DOUBLE_EQ(page.progressView()->frame().width(), 390 * c.estimate);
    }

    // The page's own load ends with the bar hidden; a failed one shows no alert of ours.
    h.advance(1);
    h.runUntilIdle();
    EXPECT_TRUE(page.progressView()->isHidden());
    // The last case already left the bar hidden, so it is the web view's own estimate that shows
    // the load has ended.
    EXPECT_EQ(page.wkWebView()->estimatedProgress(), 1.0);
}

TEST_F(WebPage, LaysOutAgainAfterASizeChange) {
    Harness h("tablet-1024");
    Pushed p = pushPage(h, "about.html");
    // Reported before the turn and not again after it: the bar must go from 512 points to 683,
    // half of 1366, using the stored fraction alone.
    p.page->observeEstimatedProgress(0.5);
    ui::Screen::main().setInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft);
    // The page shuts its layout after one pass, so the new frames checked below also show that the
    // size change opened it again.
    h.window()->layoutIfNeeded();
    const double w = p.page->view()->bounds().width();
    ASSERT_EQ(w, 1366);
    const double top = p.page->safeTop() + 44;
    EXPECT_EQ(p.page->progressView()->frame(), gfx::Rect(0, top, 683, 2));
    EXPECT_EQ(p.page->titleLabel()->frame(), gfx::Rect(0, p.page->safeTop(), 1366, 44));
    EXPECT_EQ(p.page->wkWebView()->frame(), gfx::Rect(0, top, 1366, 1024 - top));
    // 24 is the 5-point margin plus half of the 38-point button; 22 is half of the 44-point title
    // row.
    EXPECT_EQ(p.page->backButton()->center(), gfx::Point(24, p.page->safeTop() + 22));
}

TEST_F(WebPage, BackAndCloseLeaveThePage) {
    Harness h("phone-390");
    Pushed p = pushPage(h, "about.html");
    h.runUntilIdle();
    h.tap(*p.page->backButton());
    h.runUntilIdle();
    EXPECT_EQ(p.nav->viewControllers().size(), 1u);

    // closeAction: a pop in a stack, a dismissal at a presented stack's root.
    p.nav->pushViewController(p.page, false);
    h.runUntilIdle();
    // A null sender is allowed, as there is then no control to disable. With two screens in the
    // stack this takes the pop branch.
    p.page->closeAction(nullptr);
    h.runUntilIdle();
    EXPECT_EQ(p.nav->viewControllers().size(), 1u);

    auto page = ui::makeController<vl::WebViewController>("privacy.html", "Privacy");
    auto sheet = ui::makeController<vl::BaseNavigationController>(page);
    p.nav->presentViewController(sheet, false);
    h.runUntilIdle();
    ASSERT_EQ(p.nav->presentedViewController(), sheet.get());
    // Here the page is the root of its own stack, so there is nothing to pop and the whole sheet
    // goes. The back button exists by now because presenting the sheet loaded the page's view.
    page->closeAction(page->backButton()->customButton().get());
    h.runUntilIdle();
    EXPECT_EQ(p.nav->presentedViewController(), nullptr);
    EXPECT_FALSE(page->backButton()->customButton()->isEnabled());
}

}  // namespace
