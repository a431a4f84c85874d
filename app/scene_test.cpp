// Start-up and scene: the URL hand-over of shared photos, the orientations, the command line.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>

#include "app/app_delegate.h"
#include "app/application_setup.h"
#include "app/scene_delegate.h"
#include "app/shared_photo_inbox.h"
#include "app/testing/app_fixture.h"
#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/base/paths.h"
#include "platform/base/settings.h"
#include "platform/ui/application.h"
#include "toolkit/app_group.h"

namespace fs = std::filesystem;

namespace {

using vl::testing::AppTest;

class SceneTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        decideTracking();
        container_ = base::paths::groupContainerDirectory();
        ASSERT_TRUE(base::files::createDirectories(container_, 0700));
        for (const char* name : {"a.jpg", "b.png"}) std::ofstream(container_ / name) << "x";
        observer_ = base::NotificationCenter::defaultCenter().addObserver(
            vl::kNotificationShareExtension, nullptr, [this](const base::Notification& n) {
                posted_.push_back(n.objectValue);
            });
        base::log::setSink([this](base::log::Level level, std::string_view text) {
            if (level == base::log::Level::Warning) warnings_.emplace_back(text);
        });
    }
    void TearDown() override {
        base::log::setSink({});
        observer_.reset();
        AppTest::TearDown();
    }
    void fillInbox(base::Value names) { ASSERT_TRUE(vl::SharedPhotoInbox::suite()->set(vl::kSharedPhotoInboxKey, names)); }
    bool inboxPresent() { return !vl::SharedPhotoInbox::suite()->object(vl::kSharedPhotoInboxKey).isNull(); }
    // An address handed to the running application, as a second start or the desktop does.
    void open(std::vector<std::string> urls, host::testing::Harness& h) {
        std::vector<ui::URLContext> contexts;
        for (auto& u : urls) contexts.push_back({u, ""});
        auto scene = ui::Application::shared().mainScene();
        ASSERT_TRUE(scene);
        scene->delegate()->openURLContexts(*scene, contexts);
        h.runUntilIdle(1);
    }

    fs::path container_;
    base::ObserverToken observer_;
    std::vector<base::Value> posted_;
    std::vector<std::string> warnings_;
};

base::Value names(std::initializer_list<const char*> list) {
    base::Value::Array a;
    for (const char* n : list) a.emplace_back(n);
    return base::Value(std::move(a));
}

TEST_F(SceneTest, AnOpeningThroughTheSchemeAnnouncesTheInboxOnceAndRefusesHostileNames) {
    auto& h = launch("phone-390");
    fs::create_symlink("/etc/passwd", container_ / "out.jpg");
    fillInbox(names({"a.jpg", "../x", "a/b", "", "..", "out.jpg", "b.png"}));
    open({"zirazerededu://share"}, h);
    ASSERT_EQ(posted_.size(), 1u);
    EXPECT_EQ(posted_[0], names({"a.jpg", "b.png"}));
    EXPECT_FALSE(inboxPresent());
    // One warning for each refused name; the home screen then says that the Grid editor, which
    // would open them, is not part of this build yet.
    const auto refusals = std::count_if(warnings_.begin(), warnings_.end(),
                                        [](const std::string& w) { return w.find("opens nothing") == std::string::npos; });
    EXPECT_EQ(refusals, 5);
    // The key is gone: opening again without a new share posts nothing.
    open({"zirazerededu://share"}, h);
    EXPECT_EQ(posted_.size(), 1u);

    // Through the application as an outside hand-over arrives (a second start, the desktop).
    fillInbox(names({"b.png"}));
    ui::Application::shared().handleIncomingURL({"zirazerededu://again", ""});
    h.runUntilIdle(1);
    ASSERT_EQ(posted_.size(), 2u);
    EXPECT_EQ(posted_[1], names({"b.png"}));
}

TEST_F(SceneTest, TheSchemeTestIsASubstringOfOneContextAndTheKeyGoesInEveryCase) {
    auto& h = launch("phone-390");
    struct Case {
        std::vector<std::string> urls;
        base::Value inbox;
        bool posts, removes;
    };
    const Case cases[] = {
        {{"https://example.org/?back=zirazerededu://x"}, names({"a.jpg"}), true, true},  // anywhere in the text
        {{"zirazerededu-other://x"}, names({"a.jpg"}), false, false},                     // no "zirazerededu:"
        {{"https://example.org/", "zirazerededu://share"}, names({"a.jpg"}), false, false},  // only one looked at
        {{"zirazerededu://share"}, names({}), false, true},                               // empty: removed, silent
        {{"zirazerededu://share"}, base::Value("a.jpg"), false, true},                    // not a list
        {{"zirazerededu://share"}, names({"../etc/passwd"}), false, true},                // nothing acceptable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urls.front());
        posted_.clear();
        fillInbox(c.inbox);
        open(c.urls, h);
        EXPECT_EQ(posted_.size(), c.posts ? 1u : 0u);
        EXPECT_EQ(inboxPresent(), !c.removes);
        (void)vl::SharedPhotoInbox::suite()->remove(vl::kSharedPhotoInboxKey);
    }
}

TEST_F(SceneTest, ACleanStartLeavesTheInboxToTheRootScreen) {
    fillInbox(names({"a.jpg"}));
    // Given before the launch, the address is one of the launch's connection options: nothing is
    // announced, and the home screen takes the inbox itself when it first appears.
    ui::Application::shared().handleIncomingURL({"zirazerededu://share", ""});
    auto& h = launch("phone-390");
    h.runUntilIdle(1);
    EXPECT_TRUE(posted_.empty());
    EXPECT_FALSE(inboxPresent());
}

TEST_F(SceneTest, OrientationsAndOwnAddresses) {
    vl::AppDelegate delegate;
    auto& app = ui::Application::shared();
    struct Case {
        const char* device;
        unsigned mask;
    };
    for (const Case& c : {Case{"phone-390", 6u}, Case{"tablet-1024", 30u}, Case{"phone-320", 6u}}) {
        SCOPED_TRACE(c.device);
        ASSERT_TRUE(ui::DeviceProfile::select(c.device));
        EXPECT_EQ(delegate.supportedInterfaceOrientations(app, nullptr), c.mask);
    }
    EXPECT_TRUE(delegate.openURL(app, "zirazerededu://share", {}));
    EXPECT_FALSE(delegate.openURL(app, "zirazerededu:share", {}));
    EXPECT_EQ(delegate.configurationForConnecting(app, ui::SceneSession{}).name, "Default Configuration");
}

TEST(CommandLine, AddressesAreOurSchemesOutsideOptionValues) {
    const char* argv[] = {"vistaloom", "--device", "zirazerededu://not-an-address", "zirazerededu://share?x=1",
                          "-platform", "offscreen", "https://example.org", "--library=/p", "ZIRAZEREDEDU://upper", nullptr};
    EXPECT_EQ(vl::urlArguments(9, argv), (std::vector<std::string>{"zirazerededu://share?x=1", "ZIRAZEREDEDU://upper"}));
    EXPECT_FALSE(vl::isScriptedRun(9, argv));
    const char* scripted[] = {"vistaloom", "--snapshot=a.png", nullptr};
    EXPECT_TRUE(vl::isScriptedRun(2, scripted));
}

}  // namespace
