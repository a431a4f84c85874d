// The window manager: start-up, launch overlay, toasts, loading overlay, geometry, tracking.
#include <gtest/gtest.h>

#include <cmath>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/base_view_controller.h"
#include "app/home_split_view_controller.h"
#include "app/shell/launch_view_controller.h"
#include "app/testing/app_fixture.h"
#include "app/shell/window_manager.h"
#include "platform/gfx/named_image.h"
#include "platform/services/tracking.h"
#include "platform/ui/blur_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/spinner.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/window.h"
#include "toolkit/save_function.h"
#include "toolkit/user_default_store.h"
#include "widgets/icon_info.h"
#include "widgets/moment_info.h"

namespace {

using vl::testing::AppTest;
using vl::testing::boundsOfPixelsNot;
using vl::ToastPosition;
using vl::WindowManager;

constexpr gfx::RGBA8 kWhite{255, 255, 255, 255};

// Paints the phone's root screen white so that the dark toast and overlays stand out in snapshots.
// A plain white home screen, so that only what the window manager lays over it shows.
void whiteRoot() {
    const auto& root = WindowManager::sharedInstance().collageVC->view();
    root->setBackgroundColor(gfx::Color::whiteColor());
    for (const auto& subview : root->subviews()) subview->setHidden(true);
}

TEST_F(AppTest, StartUpInstallsTheRootAndTheLaunchOverlayUntilTheFirstLayout) {
    struct Case {
        const char* device;
        bool tablet;
        gfx::EdgeInsets insets;
    };
    const Case cases[] = {{"phone-390", false, {47, 0, 34, 0}}, {"tablet-1024", true, {24, 0, 20, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        decideTracking();
        auto& h = launch(c.device);
        WindowManager& m = WindowManager::sharedInstance();
        ASSERT_TRUE(m.window);
        EXPECT_EQ(h.window(), m.window);  // the launch placeholder is gone
        // Laid over the root until the window's first layout pass.
        ASSERT_TRUE(m.launchVC);
        EXPECT_EQ(m.launchVC->viewIfLoaded()->superview(), m.window.get());
        EXPECT_EQ(m.window->subviews().back().get(), m.launchVC->viewIfLoaded());
        auto overlay = h.snapshot();  // lays out and draws: the overlay closes in that pass
        EXPECT_FALSE(m.launchVC);
        EXPECT_EQ(m.safeInsets(), c.insets);  // recorded by the overlay's layout
        h.runUntilIdle();
        auto root = h.snapshot();
        // The launch colour is gone; the root screen's black shows.
        EXPECT_EQ(root->pixelAt(5, int(root->pixelSize().height) - 5), (gfx::RGBA8{0, 0, 0, 255}));
        if (c.tablet) {
            ASSERT_TRUE(m.splitVC);
            EXPECT_FALSE(m.collageNav);
            EXPECT_EQ(m.window->rootViewController(), m.splitVC);
            EXPECT_EQ(m.splitVC->primaryColumnWidth(), 180);
            EXPECT_EQ(m.splitVC->displayMode(), ui::SplitViewController::DisplayMode::OneBesideSecondary);
            EXPECT_EQ(m.splitVC->detailController->viewControllers().size(), 5u);
            EXPECT_EQ(m.splitVC->detailController->selectedIndex(), 1);
            EXPECT_TRUE(m.splitVC->detailController->isTabBarHidden());
            EXPECT_EQ(m.splitVC->leftBodyView->frame(), (gfx::Rect{0, 0, 180, 1366}));
        } else {
            ASSERT_TRUE(m.collageNav);
            EXPECT_FALSE(m.splitVC);
            EXPECT_EQ(m.window->rootViewController(), m.collageNav);
            EXPECT_EQ(m.collageNav->topViewController(), m.collageVC.get());
            EXPECT_TRUE(m.collageNav->isNavigationBarHidden());
        }
        harness_.reset();
        WindowManager::sharedInstance().resetForTesting();
    }
}

TEST_F(AppTest, TheLaunchOverlayShowsTheLaunchPictureOnTheLaunchColour) {
    decideTracking();
    auto& h = launch("phone-375");
    WindowManager& m = WindowManager::sharedInstance();
    // Render the overlay alone, as it looks before it closes.
    auto overlay = m.launchVC;
    overlay->closeBlock = nullptr;
    auto picture = h.snapshot();
    const gfx::Size px = picture->pixelSize();
    EXPECT_EQ(picture->pixelAt(4, 4), (gfx::RGBA8{26, 26, 26, 255}));
    // The 240-point picture is centred: its frame of accent green spans 240 pt around the middle.
    auto box = boundsOfPixelsNot(*picture, gfx::RGBA8{26, 26, 26, 255});
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->width(), 480, 2);
    EXPECT_NEAR(box->height(), 480, 2);
    EXPECT_NEAR(box->midX(), px.width / 2, 1);
    EXPECT_NEAR(box->midY(), px.height / 2, 1);
}

TEST_F(AppTest, ImpactFeedbackIsStoredAsYesOnlyWhenAbsent) {
    decideTracking();
    launch("phone-390");
    EXPECT_EQ(vl::UserDefaultStore::objectForKey(vl::kStoreKeyImpactFeedback), base::Value(true));
    harness_.reset();
    WindowManager::sharedInstance().resetForTesting();

    vl::UserDefaultStore::setObject(base::Value(false), vl::kStoreKeyImpactFeedback);
    launch("phone-390");  // a restart
    EXPECT_EQ(vl::UserDefaultStore::objectForKey(vl::kStoreKeyImpactFeedback), base::Value(false));

    EXPECT_TRUE(WindowManager::specificToolbar());
    (void)base::UserDefaults::standard().setBool(vl::kStoreKeySimplifyToolbar, true);
    EXPECT_FALSE(WindowManager::specificToolbar());
}

// ---- Toasts ------------------------------------------------------------------------------------

struct ToastCase {
    const char* device;
    ToastPosition position;
    const char* message;
    bool wraps;
};

TEST_F(AppTest, ToastsSitWhereTheirPositionSaysAndWrapWithinTheWidth) {
    const std::string longMessage =
        "Fail to save image, try again. The photo library did not take the picture; check the folder and its space.";
    const ToastCase cases[] = {
        {"phone-390", ToastPosition::Center, "Saved", false},
        {"phone-390", ToastPosition::Top, "Saved", false},
        {"phone-390", ToastPosition::Bottom, "Saved", false},
        {"phone-390", ToastPosition::Bottom, longMessage.c_str(), true},
        {"phone-375", ToastPosition::Top, longMessage.c_str(), true},
        {"phone-375", ToastPosition::Bottom, "Saved", false},
        {"phone-320", ToastPosition::Center, longMessage.c_str(), true},
        {"phone-320", ToastPosition::Bottom, "Saved", false},
        {"phone-320", ToastPosition::Top, "Saved", false},
    };
    std::map<std::string, double> oneLineHeight;
    for (const ToastCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device << " position " << long(c.position) << " " << c.message);
        decideTracking();
        auto& h = launch(c.device);
        h.runUntilIdle();
        whiteRoot();
        WindowManager& m = WindowManager::sharedInstance();
        m.showToastViewWithIcon(nullptr, c.message, c.position, 2);
        auto picture = h.snapshot();
        const double scale = ui::Screen::main().scale();
        const gfx::Rect screen = ui::Screen::main().bounds();
        auto box = boundsOfPixelsNot(*picture, kWhite);
        ASSERT_TRUE(box);
        const gfx::Rect toast{box->x() / scale, box->y() / scale, box->width() / scale, box->height() / scale};
        const double px = 1 / scale;
        EXPECT_NEAR(toast.midX(), screen.width() / 2, px);
        switch (c.position) {
            case ToastPosition::Center: EXPECT_NEAR(toast.midY(), screen.height() / 2, px); break;
            case ToastPosition::Top: EXPECT_NEAR(toast.minY(), ui::DeviceProfile::current().safeAreaPortrait.top + 64, px); break;
            case ToastPosition::Bottom:
                EXPECT_NEAR(toast.maxY(), screen.height() - 100 - ui::DeviceProfile::current().safeAreaPortrait.bottom, px);
                break;
        }
        // The widest label is the screen width less 80; the popup adds 15 on each side.
        EXPECT_LE(toast.width(), screen.width() - 80 + 30 + px);
        if (c.wraps) {
            EXPECT_GT(toast.width(), (screen.width() - 80) * 0.8 + 30);
            EXPECT_GT(toast.height(), 2 * oneLineHeight[c.device] - 30);
        } else {
            oneLineHeight[c.device] = toast.height();
            EXPECT_LT(toast.width(), 100);
        }
        // The text inside is white.
        bool whiteText = false;
        for (int y = int(box->y()) + 3; y < int(box->maxY()) - 3 && !whiteText; ++y) {
            for (int x = int(box->x()) + 3; x < int(box->maxX()) - 3 && !whiteText; ++x) {
                whiteText = picture->pixelAt(x, y) == kWhite;
            }
        }
        EXPECT_TRUE(whiteText);
        harness_.reset();
        WindowManager::sharedInstance().resetForTesting();
    }
    // The toast text is 14 points on a screen narrower than 375 points and 16 points otherwise.
    EXPECT_LT(oneLineHeight["phone-320"], oneLineHeight["phone-375"] - 1);
    EXPECT_NEAR(oneLineHeight["phone-375"], oneLineHeight["phone-390"], 0.5);
}

TEST_F(AppTest, AnEarlierToastsTimerEndsTheToastThatReplacedIt) {
    decideTracking();
    auto& h = launch("phone-390");
    h.runUntilIdle();
    WindowManager& m = WindowManager::sharedInstance();
    m.showToastViewWithIcon(nullptr, "First", ToastPosition::Center, 2);
    h.advance(1);
    m.showToastViewWithIcon(nullptr, "Second", ToastPosition::Bottom, 2);
    EXPECT_EQ(h.findText("First"), nullptr);
    EXPECT_NE(h.findText("Second"), nullptr);
    h.advance(0.9);
    EXPECT_NE(h.findText("Second"), nullptr);
    h.advance(0.2);  // the first toast's 2 seconds are over
    EXPECT_EQ(h.findText("Second"), nullptr);
    EXPECT_FALSE(m.toastPopupView);
    h.advance(1);    // the second timer finds nothing to remove
    EXPECT_FALSE(m.toastPopupView);
}

TEST_F(AppTest, AToastWithThePictureShowsItAboveTheText) {
    decideTracking();
    auto& h = launch("phone-390");
    h.runUntilIdle();
    whiteRoot();
    WindowManager& m = WindowManager::sharedInstance();
    const std::string message = "network error, try again";
    m.showToastViewWithIcon(gfx::imageNamed("fail"), message, ToastPosition::Center, 1.5);
    auto picture = h.snapshot();
    auto box = boundsOfPixelsNot(*picture, kWhite);
    ASSERT_TRUE(box);
    // 15 + 30 (picture) + 15 above the text, and 15 below it.
    const double textHeight = m.toastLabel->frame().height();
    EXPECT_NEAR(box->height() / 3, 15 + 30 + 15 + textHeight + 15, 1.0 / 3);
    // The picture's white ring sits in the band 15 to 45 points from the top, at x = L / 2 of the
    // popup as the toast places it.
    const double left = box->x() / 3;
    const double iconX = left + (390 - 80) / 2.0 + 15;
    EXPECT_EQ(picture->pixelAt(int(iconX * 3), int((box->y() / 3 + 30) * 3)), kWhite);
    h.advance(1.6);
    EXPECT_EQ(h.findText(message), nullptr);
}

TEST_F(AppTest, AFailedSaveShowsItsToastOnceTheHooksAreInstalled) {
    decideTracking();
    auto& h = launch("phone-390");
    h.runUntilIdle();
    vl::installRegistries();
    bool reported = true;
    vl::PublicFunction::saveWithImage(nullptr, [&](bool success) { reported = success; });
    h.runUntilIdle(1);
    EXPECT_FALSE(reported);
    WindowManager& m = WindowManager::sharedInstance();
    ASSERT_TRUE(m.toastPopupView);
    EXPECT_NE(h.findText(vl::PublicFunction::kSaveFailedMessage), nullptr);
    EXPECT_TRUE(m.toastIconView && m.toastIconView->image());  // the failure picture
    h.advance(2.1);
    EXPECT_EQ(h.findText(vl::PublicFunction::kSaveFailedMessage), nullptr);
    vl::PublicFunction::setToastHandler({});
}

// ---- Loading overlay ---------------------------------------------------------------------------

TEST_F(AppTest, TheLoadingOverlayIsModalAndSmallerOnNarrowPhones) {
    struct Case {
        const char* device;
        double radius, stroke, blurSide;
    };
    const Case cases[] = {{"phone-390", 16, 4, 100}, {"phone-320", 12.8, 3.2, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        decideTracking();
        auto& h = launch(c.device);
        h.runUntilIdle();
        whiteRoot();
        WindowManager& m = WindowManager::sharedInstance();
        m.showLoadingView();
        EXPECT_EQ(m.loadingAnimatedView->radius(), c.radius);
        EXPECT_EQ(m.loadingAnimatedView->lineWidth(), c.stroke);
        auto picture = h.snapshot();
        const double scale = ui::Screen::main().scale();
        const gfx::Rect screen = ui::Screen::main().bounds();
        // The popup is 100 points square in the middle; its blur keeps the size it was built at,
        // so on a narrow phone an 80-point dark square sits in its top-left corner.
        auto dark = boundsOfPixelsNot(*picture, kWhite);
        ASSERT_TRUE(dark);
        EXPECT_NEAR(dark->width() / scale, c.blurSide, 1);
        EXPECT_NEAR(dark->x() / scale, screen.width() / 2 - 50, 1);
        EXPECT_NEAR(dark->y() / scale, screen.height() / 2 - 50, 1);
        // The spinner's green ring: its span is the radius plus half the stroke on each side.
        int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
        for (int y = 0; y < int(picture->pixelSize().height); ++y) {
            for (int x = 0; x < int(picture->pixelSize().width); ++x) {
                gfx::RGBA8 p = picture->pixelAt(x, y);
                if (p.g > 120 && p.r < 80 && p.g - p.b > 40) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
            }
        }
        ASSERT_GE(maxX, 0);
        const double span = std::max(maxX - minX + 1, maxY - minY + 1) / scale;
        EXPECT_NEAR(span, 2 * c.radius + c.stroke, 1.5);
        // Touches on the screen go to the mask, not to the screen under it.
        ui::View* hit = ui::Window::hitTestScreen({20, 20}, nullptr);
        EXPECT_EQ(hit, m.loadingMaskView.get());
        m.hideLoadingView();
        EXPECT_TRUE(m.loadingMaskView->isHidden());
        EXPECT_NE(ui::Window::hitTestScreen({20, 20}, nullptr), m.loadingMaskView.get());
        auto kept = m.loadingPopupView;
        m.showLoadingView();
        EXPECT_EQ(m.loadingPopupView, kept);  // built once and reused
        harness_.reset();
        WindowManager::sharedInstance().resetForTesting();
    }
}

// ---- Geometry ------------------------------------------------------------------------------------

TEST_F(AppTest, GeometryRecordsAreTheDevicesRowsAndAreKept) {
    struct Case {
        const char* device;
        long iconWidth, momentWidth;
    };
    const Case cases[] = {{"phone-390", 390, 390}, {"phone-320", 320, 320}, {"tablet-1024", 1024, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        decideTracking();
        launch(c.device);
        WindowManager& m = WindowManager::sharedInstance();
        auto icon = m.iconInfo();
        auto moment = m.momentInfo();
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->deviceWidth, c.iconWidth);
        EXPECT_EQ(moment->deviceWidth, c.momentWidth);
        ui::Screen::main().setInterfaceOrientation(ui::InterfaceOrientation::LandscapeRight);
        EXPECT_EQ(m.iconInfo(), icon);
        EXPECT_EQ(m.momentInfo(), moment);
        ui::Screen::main().setInterfaceOrientation(ui::InterfaceOrientation::Portrait);
        harness_.reset();
        WindowManager::sharedInstance().resetForTesting();
    }
}

// ---- Tracking ------------------------------------------------------------------------------------

TEST_F(AppTest, TrackingIsAskedEvery3SecondsUntilTheUserAnswers) {
    auto& h = launch("phone-390");
    WindowManager& m = WindowManager::sharedInstance();
    // The first request comes while the scene is still connecting, before the application is
    // active: the platform shows nothing then, and the retry 3 seconds later shows the prompt.
    EXPECT_EQ(m.trackingRequestCount(), 1u);
    EXPECT_FALSE(services::TrackingManager::isPromptShown());
    h.advance(2.9);
    EXPECT_EQ(m.trackingRequestCount(), 1u);
    h.advance(0.2);
    EXPECT_EQ(m.trackingRequestCount(), 2u);
    EXPECT_TRUE(services::TrackingManager::isPromptShown());
    h.advance(3);
    EXPECT_EQ(m.trackingRequestCount(), 3u);  // asks again; the one prompt stays
    ui::View* allow = h.findText(services::kTrackingDenyTitle);
    ASSERT_NE(allow, nullptr);
    h.tap(*allow);
    h.advance(10);
    EXPECT_EQ(m.trackingRequestCount(), 3u);
    EXPECT_EQ(services::TrackingManager::trackingAuthorizationStatus(), services::TrackingAuthorizationStatus::Denied);
    EXPECT_TRUE(h.runUntilIdle());  // nothing keeps asking

    // Decided at the next start: never asked.
    harness_.reset();
    WindowManager::sharedInstance().resetForTesting();
    launch("tablet-1024");
    EXPECT_EQ(WindowManager::sharedInstance().trackingRequestCount(), 0u);
    EXPECT_FALSE(services::TrackingManager::isPromptShown());
}

}  // namespace
