// The settings screen on a real window: the table's height and scrolling, back or close by the
// stack, the Version row from a fixture bundle, the switch (stored value, one notification, the
// preview's size, the editors' setting), the rows' actions and the feedback mail. Writes
// "settings.png" into the folder the test runs in (the build folder under ctest).
#include "app/settings_view_controller.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/shell/base_navigation_controller.h"
#include "app/shell/window_manager.h"
#include "app/web_view_controller.h"
#include "controls/custom_blur_button.h"
#include "controls/main_menu_view.h"
#include "platform/base/bundle.h"
#include "platform/base/dispatch.h"
#include "platform/base/notification_center.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/host/harness.h"
#include "platform/services/mail_composer.h"
#include "platform/services/web_page.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/window.h"

namespace fs = std::filesystem;

namespace {

using host::testing::Harness;
using vl::SettingsViewController;

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_ / "home");
        vl::WindowManager::sharedInstance().resetForTesting();
        // The tracking question answered, so that no prompt covers the screen if the application's
        // own scene connects.
        (void)base::UserDefaults::atPath(base::paths::configDirectory() / "permissions.json").set("tracking", base::Value(2));
        // A bundle with the version 2.4, build 17.
        fs::create_directories(root_ / "bundle");
        std::ofstream(root_ / "bundle" / "Info.json")
            << R"({"CFBundleShortVersionString": "2.4", "CFBundleVersion": "17",)"
            << R"( "VLHomePageURL": "about.html", "VLFeedbackAddress": "feedback@example.org"})";
        bundle_ = base::Bundle::atPath(root_ / "bundle");
    }
    void TearDown() override {
        ui::Application::shared().setExternalURLHandler(nullptr);
        vl::WindowManager::sharedInstance().resetForTesting();
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }

    // The screen pushed onto a stack (back button), or as the root of a presented stack (close).
    std::shared_ptr<SettingsViewController> open(Harness& h, bool pushed) {
        auto home = ui::makeController<vl::BaseViewController>();
        nav_ = ui::makeController<vl::BaseNavigationController>(home);
        h.window()->setRootViewController(nav_);
        h.runUntilIdle();
        auto settings = ui::makeController<SettingsViewController>();
        settings->bundle = bundle_;
        if (pushed) {
            nav_->pushViewController(settings, false);
        } else {
            sheet_ = ui::makeController<vl::BaseNavigationController>(settings);
            nav_->presentViewController(sheet_, false);
        }
        h.runUntilIdle();
        return settings;
    }

    ui::TableViewCellPtr row(SettingsViewController& s, long r) {
        s.tableView()->layoutIfNeeded();
        return s.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(r, 1));
    }

    fs::path root_;
    std::shared_ptr<const base::Bundle> bundle_;
    std::shared_ptr<vl::BaseNavigationController> nav_, sheet_;
};

TEST_F(Settings, TableHeightAndScrolling) {
    Harness h("phone-390");
    auto s = open(h, true);
    const double top = s->safeTop() + 44 + 15;
    EXPECT_EQ(s->tableView()->frame(), gfx::Rect(0, top, 390, 346));
    EXPECT_FALSE(s->tableView()->isScrollEnabled());

    // A shorter screen: the table takes the space there is and scrolls.
    h.window()->setFrame({0, 0, 390, 380});
    h.window()->layoutIfNeeded();
    EXPECT_EQ(s->tableView()->frame(), gfx::Rect(0, top, 390, 380 - top));
    EXPECT_TRUE(s->tableView()->isScrollEnabled());
}

TEST_F(Settings, BackWhenPushedCloseWhenPresented) {
    Harness h("phone-390");
    auto pushed = open(h, true);
    ASSERT_TRUE(pushed->backButton());
    EXPECT_FALSE(pushed->closeButton());
    EXPECT_EQ(pushed->backButton()->center(), gfx::Point(24, pushed->safeTop() + 22));
    h.tap(*pushed->backButton());
    h.runUntilIdle();
    EXPECT_EQ(nav_->viewControllers().size(), 1u);

    auto presented = open(h, false);
    ASSERT_TRUE(presented->closeButton());
    EXPECT_FALSE(presented->backButton());
    EXPECT_EQ(presented->closeButton()->center(), gfx::Point(390 - 24, presented->safeTop() + 22));
    h.tap(*presented->closeButton());
    h.runUntilIdle();
    EXPECT_EQ(nav_->presentedViewController(), nullptr);
}

TEST_F(Settings, VersionRowFromTheBundle) {
    Harness h("phone-390");
    auto s = open(h, true);
    const gfx::AttributedString& text = s->versionAttributedString();
    EXPECT_EQ(text.string(), "Version  (2.4.17)");
    const gfx::TextAttributes word = text.attributesAt(0), version = text.attributesAt(9);
    EXPECT_EQ(word.font, s->titleFont());
    EXPECT_EQ(word.foregroundColor, gfx::Color::whiteColor());
    EXPECT_EQ(version.font, s->detailFont());
    EXPECT_EQ(version.foregroundColor, gfx::Color::p3(105, 105, 105));
    auto cell = std::dynamic_pointer_cast<vl::SettingCell>(row(*s, 3));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->cellTitleLabel()->attributedText(), text);
    EXPECT_TRUE(cell->badgeView()->isHidden());
    EXPECT_TRUE(cell->accessoryImageView()->isHidden());

    // Tapping it does nothing: no screen, no selection.
    h.tap(*cell);
    h.runUntilIdle();
    EXPECT_EQ(nav_->viewControllers().size(), 2u);
    EXPECT_EQ(nav_->presentedViewController(), nullptr);
    EXPECT_FALSE(s->tableView()->indexPathForSelectedRow());
}

TEST_F(Settings, SwitchStoresPostsAndResizesThePreview) {
    Harness h("phone-390");
    auto s = open(h, true);
    int posts = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        vl::kNotificationSimplifyToolbar, nullptr, [&](const base::Notification& n) {
            EXPECT_EQ(n.object, nullptr);
            EXPECT_TRUE(s->specificSwitch()->isEnabled() == false);  // observers run inside the action
            ++posts;
        });
    EXPECT_FALSE(s->specificSwitch()->isOn());
    EXPECT_FALSE(s->speBadgeView()->isHidden());
    EXPECT_EQ(s->menuView()->frame(), gfx::Rect(20, 48, 225, 54));

    struct Case { bool on; gfx::Rect preview; };
    const Case cases[] = {{true, {20, 48, 180, 44}}, {false, {20, 48, 225, 54}}};
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on);
        h.tap(*s->specificSwitch());
        h.runUntilIdle();
        EXPECT_EQ(s->specificSwitch()->isOn(), c.on);
        EXPECT_EQ(posts, ++expected);
        EXPECT_EQ(base::UserDefaults::standard().object(vl::kStoreKeySimplifyToolbar), base::Value(c.on));
        EXPECT_EQ(vl::WindowManager::specificToolbar(), !c.on);
        EXPECT_EQ(s->menuView()->frame(), c.preview);
        EXPECT_TRUE(s->specificSwitch()->isEnabled());
        EXPECT_TRUE(s->speBadgeView()->isHidden());
    }

    // The badge comes back on the next opening; the stored style is read when the screen is built.
    h.tap(*s->specificSwitch());
    h.runUntilIdle();
    auto again = open(h, true);
    EXPECT_FALSE(again->speBadgeView()->isHidden());
    EXPECT_TRUE(again->specificSwitch()->isOn());
    EXPECT_EQ(again->menuView()->frame(), gfx::Rect(20, 48, 180, 44));
    ASSERT_TRUE(base::UserDefaults::standard().setBool(vl::kStoreKeySimplifyBadge, true));
    EXPECT_TRUE(open(h, true)->speBadgeView()->isHidden());
}

TEST_F(Settings, AboutAndPrivacyOpenThePageInApp) {
    Harness h("phone-390");
    auto s = open(h, true);
    for (long r : {0L, 1L}) {
        SCOPED_TRACE(r);
        h.tap(*row(*s, r));
        h.runUntilIdle();
        ASSERT_EQ(nav_->viewControllers().size(), 3u);
        auto page = std::dynamic_pointer_cast<vl::WebViewController>(nav_->viewControllers().back());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->webURL(), "about.html");
        EXPECT_EQ(page->navigationTitle(), r == 0 ? "About" : "Privacy");
        EXPECT_FALSE(page->wkWebView()->document().blocks.empty());
        nav_->popViewControllerAnimated(false);
        h.runUntilIdle();
    }
}

TEST_F(Settings, FeedbackMail) {
    Harness h("phone-390");
    auto s = open(h, true);
    // Nothing handles mail addresses: the row is silent.
    h.tap(*row(*s, 2));
    h.runUntilIdle();
    EXPECT_EQ(s->presentedViewController(), nullptr);
    EXPECT_EQ(nav_->presentedViewController(), nullptr);

    ui::Application::shared().setExternalURLHandler([](const std::string&) { return true; });
    h.tap(*row(*s, 2));
    h.runUntilIdle();
    auto* composer = dynamic_cast<services::MailComposeController*>(nav_->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->subject(), "Feedback");
    EXPECT_EQ(composer->toRecipients(), std::vector<std::string>{"feedback@example.org"});
    EXPECT_EQ(composer->messageBody(), "\n\n\n\nVersion 2.4 (Build 17)\nDevice: iPhone 13\nSystem: iOS 17.5");

    // Any result dismisses the composer.
    composer->cancel();
    h.runUntilIdle();
    EXPECT_EQ(nav_->presentedViewController(), nullptr);
}

TEST_F(Settings, UnknownModelIsWrittenAsItsIdentifier) {
    EXPECT_EQ(SettingsViewController::feedbackBody("2.4 (Build 17)", "iPhone99,1", "18.0"),
              "\n\n\n\nVersion 2.4 (Build 17)\nDevice: iPhone99,1\nSystem: iOS 18.0");
}

TEST_F(Settings, WritesAPicture) {
    Harness h("phone-390");
    open(h, true);
    h.window()->setBackgroundColor(gfx::Color::black());
    h.runUntilIdle();
    ASSERT_TRUE(h.snapshotToPNG((fs::current_path() / "settings.png").string()));
    EXPECT_TRUE(h.findText("Simplify tool bars"));
    EXPECT_TRUE(h.findText("Feedback"));
}

}  // namespace
