#include "platform/ui/application.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/dispatch.h"
#include "platform/base/notification_center.h"
#include "platform/ui/screen.h"

namespace fs = std::filesystem;

namespace {

using ui::Application;
using ui::ApplicationState;
using ui::SceneActivationState;

// Everything the delegates hear and the notifications posted, in one list.
struct Journal {
    std::vector<std::string> lines;
    std::vector<std::vector<ui::URLContext>> openedContexts;
    std::vector<std::string> connectURLs;
};

class RecordingSceneDelegate : public ui::WindowSceneDelegate {
public:
    explicit RecordingSceneDelegate(Journal& j) : j_(j) {}
    void willConnectToSession(ui::WindowScene&, const ui::SceneSession& session,
                              const ui::SceneConnectionOptions& options) override {
        j_.lines.push_back("scene willConnect " + session.configuration.name);
        for (const auto& c : options.urlContexts) j_.connectURLs.push_back(c.url);
    }
    void sceneDidBecomeActive(ui::WindowScene& s) override {
        EXPECT_EQ(s.activationState(), SceneActivationState::ForegroundActive);
        j_.lines.push_back("sceneDidBecomeActive");
    }
    void sceneWillResignActive(ui::WindowScene&) override { j_.lines.push_back("sceneWillResignActive"); }
    void sceneWillEnterForeground(ui::WindowScene&) override { j_.lines.push_back("sceneWillEnterForeground"); }
    void sceneDidEnterBackground(ui::WindowScene& s) override {
        EXPECT_EQ(s.activationState(), SceneActivationState::Background);
        j_.lines.push_back("sceneDidEnterBackground");
    }
    void sceneDidDisconnect(ui::WindowScene&) override { j_.lines.push_back("sceneDidDisconnect"); }
    void openURLContexts(ui::WindowScene&, const std::vector<ui::URLContext>& contexts) override {
        j_.openedContexts.push_back(contexts);
    }

private:
    Journal& j_;
};

class RecordingAppDelegate : public ui::ApplicationDelegate {
public:
    explicit RecordingAppDelegate(Journal& j) : j_(j) {}
    bool didFinishLaunching(Application&, const base::Value& options) override {
        j_.lines.push_back("didFinishLaunching");
        if (auto* url = options.find(ui::kLaunchOptionsURLKey)) j_.lines.push_back("launch url " + url->stringValue());
        return true;
    }
    ui::SceneConfiguration configurationForConnecting(Application& app, const ui::SceneSession& s) override {
        j_.lines.push_back("configurationForConnecting");
        return ui::ApplicationDelegate::configurationForConnecting(app, s);
    }
    unsigned supportedInterfaceOrientations(Application&, ui::Window*) override { return mask; }
    void applicationDidBecomeActive(Application&) override { j_.lines.push_back("app didBecomeActive"); }
    void applicationWillResignActive(Application&) override { j_.lines.push_back("app willResignActive"); }
    void applicationDidEnterBackground(Application&) override { j_.lines.push_back("app didEnterBackground"); }
    void applicationWillEnterForeground(Application&) override { j_.lines.push_back("app willEnterForeground"); }
    void applicationWillTerminate(Application&) override { j_.lines.push_back("app willTerminate"); }
    void applicationDidReceiveMemoryWarning(Application&) override { j_.lines.push_back("app memoryWarning"); }

    unsigned mask = ui::InterfaceOrientationMask::All;

private:
    Journal& j_;
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::MainLoop::markCurrentThreadAsMain();
        ui::DeviceProfile::select("phone-390");
        auto& centre = base::NotificationCenter::defaultCenter();
        for (const char* name : {ui::kApplicationDidFinishLaunching, ui::kApplicationDidBecomeActive,
                                 ui::kApplicationWillResignActive, ui::kApplicationDidEnterBackground,
                                 ui::kApplicationWillEnterForeground, ui::kApplicationWillTerminate,
                                 ui::kApplicationDidReceiveMemoryWarning}) {
            tokens.push_back(centre.addObserver(name, nullptr, [this](const base::Notification& n) {
                journal.lines.push_back("N " + n.name);
            }));
        }
        Application::shared().registerSceneDelegate(
            "Default Configuration", [this] { return std::make_shared<RecordingSceneDelegate>(journal); });
    }
    void TearDown() override {
        Application::shared().terminate();
        Application::shared().setExternalURLHandler({});
        base::MainLoop::drain();
        ui::DeviceProfile::selectDefault();
    }
    std::shared_ptr<RecordingAppDelegate> launch(ui::LaunchOptions options = {}) {
        auto d = std::make_shared<RecordingAppDelegate>(journal);
        EXPECT_TRUE(Application::shared().launch(d, options));
        return d;
    }
    std::vector<std::string> take() { return std::exchange(journal.lines, {}); }

    Journal journal;
    std::vector<base::ObserverToken> tokens;
};

using Lines = std::vector<std::string>;

TEST_F(ApplicationTest, LifeCycleCallsAndNotificationsInOrder) {
    auto& app = Application::shared();
    launch({{{"zirazerededu://open", "x.share"}}});
    EXPECT_EQ(take(), (Lines{"didFinishLaunching", "launch url zirazerededu://open",
                             "N UIApplicationDidFinishLaunchingNotification", "configurationForConnecting",
                             "scene willConnect Default Configuration", "sceneWillEnterForeground",
                             "sceneDidBecomeActive", "app didBecomeActive",
                             "N UIApplicationDidBecomeActiveNotification"}));
    EXPECT_EQ(journal.connectURLs, Lines{"zirazerededu://open"});
    ASSERT_EQ(app.connectedScenes().size(), 1u);
    EXPECT_EQ(app.state(), ApplicationState::Active);
    EXPECT_EQ(app.mainScene()->activationState(), SceneActivationState::ForegroundActive);
    EXPECT_FALSE(app.launch(std::make_shared<ui::ApplicationDelegate>()));  // once

    app.setState(ApplicationState::Background);
    EXPECT_EQ(take(), (Lines{"sceneWillResignActive", "app willResignActive",
                             "N UIApplicationWillResignActiveNotification", "sceneDidEnterBackground",
                             "app didEnterBackground", "N UIApplicationDidEnterBackgroundNotification"}));
    EXPECT_EQ(app.mainScene()->activationState(), SceneActivationState::Background);

    app.setState(ApplicationState::Active);
    EXPECT_EQ(take(), (Lines{"sceneWillEnterForeground", "app willEnterForeground",
                             "N UIApplicationWillEnterForegroundNotification", "sceneDidBecomeActive",
                             "app didBecomeActive", "N UIApplicationDidBecomeActiveNotification"}));

    app.setState(ApplicationState::Inactive);
    EXPECT_EQ(take(), (Lines{"sceneWillResignActive", "app willResignActive",
                             "N UIApplicationWillResignActiveNotification"}));
    EXPECT_EQ(app.mainScene()->activationState(), SceneActivationState::ForegroundInactive);
    app.setState(ApplicationState::Inactive);
    EXPECT_TRUE(take().empty());

    app.didReceiveMemoryWarning();
    EXPECT_EQ(take(), (Lines{"app memoryWarning", "N UIApplicationDidReceiveMemoryWarningNotification"}));

    app.terminate();
    EXPECT_EQ(take(), (Lines{"sceneDidEnterBackground", "app didEnterBackground",
                             "N UIApplicationDidEnterBackgroundNotification", "app willTerminate",
                             "N UIApplicationWillTerminateNotification", "sceneDidDisconnect"}));
    EXPECT_TRUE(app.connectedScenes().empty());
    EXPECT_FALSE(app.isLaunched());
}

TEST_F(ApplicationTest, OwnSchemeGoesToTheSceneOtherSchemesToTheDesktopHandler) {
    auto& app = Application::shared();
    launch();
    std::vector<std::string> handed;
    bool handlerAnswer = true;
    app.setExternalURLHandler([&](const std::string& url) {
        handed.push_back(url);
        return handlerAnswer;
    });

    struct Case {
        const char* url;
        bool toScene;
        bool toHandler;
        bool opened;
    };
    const Case cases[] = {
        {"zirazerededu://share?files=1", true, false, true},
        {"ZiraZeredEdu:inbox", true, false, true},
        {"https://example.com/a?q=$(rm -rf ~);`id`", false, true, true},
        {"mailto:someone@example.com?subject=Hi", false, true, true},
        {"App-Prefs:root=Wallpaper", false, false, false},
        {Application::kOpenSettingsURLString, false, false, false},
        {"file:///etc/passwd", false, false, false},
        {"not a url", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        journal.openedContexts.clear();
        handed.clear();
        int completions = 0;
        bool opened = !c.opened;
        app.openURL(c.url, [&](bool ok) {
            ++completions;
            opened = ok;
        });
        EXPECT_EQ(completions, 0);  // the platform completes later, on the main queue
        base::MainLoop::drain();
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(app.canOpenURL(c.url), c.opened);
        ASSERT_EQ(journal.openedContexts.size(), c.toScene ? 1u : 0u);
        if (c.toScene) {
            ASSERT_EQ(journal.openedContexts[0].size(), 1u);
            EXPECT_EQ(journal.openedContexts[0][0].url, c.url);
        }
        EXPECT_EQ(handed, c.toHandler ? Lines{c.url} : Lines{});
    }

    // A handler that could not open reports so; without a handler nothing opens and the request is kept.
    handlerAnswer = false;
    bool opened = true;
    app.openURL("https://example.com", [&](bool ok) { opened = ok; });
    base::MainLoop::drain();
    EXPECT_FALSE(opened);
    app.setExternalURLHandler({});
    opened = true;
    app.openURL("https://example.org", [&](bool ok) { opened = ok; });
    base::MainLoop::drain();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(app.canOpenURL("https://example.org"));
    EXPECT_EQ(app.externalURLRequests(), Lines{"https://example.org"});
}

TEST_F(ApplicationTest, IncomingURLsWaitForTheSceneOrGoStraightToIt) {
    auto& app = Application::shared();
    app.handleIncomingURL({"zirazerededu://cold", "x.share"});
    app.handleIncomingURL({"https://elsewhere.example", ""});  // not ours: ignored
    launch();
    EXPECT_EQ(journal.connectURLs, Lines{"zirazerededu://cold"});
    EXPECT_TRUE(journal.openedContexts.empty());  // a cold start hands the URL over only at connection

    app.handleIncomingURL({"zirazerededu://warm", "x.share"});
    ASSERT_EQ(journal.openedContexts.size(), 1u);
    EXPECT_EQ(journal.openedContexts[0][0].url, "zirazerededu://warm");
    EXPECT_EQ(journal.openedContexts[0][0].sourceApplication, "x.share");
}

TEST_F(ApplicationTest, SchemesAreReadAsTheAddressGrammarSays) {
    EXPECT_EQ(Application::schemeOf("HTTPS://x"), "https");
    EXPECT_EQ(Application::schemeOf("App-Prefs:root=Wallpaper"), "app-prefs");
    EXPECT_EQ(Application::schemeOf("x-y.z+1:rest"), "x-y.z+1");
    EXPECT_EQ(Application::schemeOf("-https://x"), "");
    EXPECT_EQ(Application::schemeOf("1abc:x"), "");
    EXPECT_EQ(Application::schemeOf("no scheme"), "");
    EXPECT_EQ(Application::schemeOf(":x"), "");
    EXPECT_EQ(Application::ownURLSchemes(), Lines{"zirazerededu"});
}

TEST_F(ApplicationTest, PhoneOrientationMaskKeepsTheInterfaceUpright) {
    auto d = launch();
    d->mask = ui::InterfaceOrientationMask::Portrait | ui::InterfaceOrientationMask::PortraitUpsideDown;  // 6
    ui::Device::setOrientation(ui::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(ui::Device::orientation(), ui::DeviceOrientation::LandscapeLeft);  // the device turned...
    EXPECT_EQ(ui::Screen::main().bounds(), (gfx::Rect{0, 0, 390, 844}));        // ...the interface did not
    ui::Device::setOrientation(ui::DeviceOrientation::PortraitUpsideDown);
    EXPECT_EQ(ui::Screen::main().interfaceOrientation(), ui::InterfaceOrientation::PortraitUpsideDown);
    ui::Device::setOrientation(ui::DeviceOrientation::Portrait);

    Application::shared().terminate();
    ui::DeviceProfile::select("tablet-1024");
    EXPECT_EQ(Application::defaultSupportedInterfaceOrientations(), ui::InterfaceOrientationMask::All);
    ui::DeviceProfile::select("phone-375");
    EXPECT_EQ(Application::defaultSupportedInterfaceOrientations(), ui::InterfaceOrientationMask::AllButUpsideDown);
}

// The desktop opener gets the address as one argument of the program, never through a shell.
class DesktopOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-opener-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        program = dir / "fake-open";
        std::ofstream script(program);
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" >> '" << (dir / "calls").string() << "'\n";
        script.close();
        fs::permissions(program, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string calls() {
        std::ifstream in(dir / "calls");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir, program;
};

TEST_F(DesktopOpenerTest, PassesTheAddressAsOneArgument) {
    const std::string url = "https://example.com/?q=$(touch " + (dir / "pwned").string() + ");`id`|x&y 'z'";
    int status = -1;
    ASSERT_TRUE(ui::openURLWithDesktop(url, program.string(), &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(calls(), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(DesktopOpenerTest, RefusesWhatIsNotAWebOrMailAddress) {
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "App-Prefs:root=Wallpaper", "https:no-host",
                            "https://a\nb", "-https://x", ""}) {
        SCOPED_TRACE(url);
        int status = -1;
        EXPECT_FALSE(ui::openURLWithDesktop(url, program.string(), &status));
    }
    EXPECT_FALSE(ui::openURLWithDesktop("https://example.com/" + std::string(40000, 'a'), program.string(), nullptr));
    EXPECT_FALSE(fs::exists(dir / "calls"));
    EXPECT_FALSE(ui::openURLWithDesktop("https://example.com", (dir / "missing").string(), nullptr));
}

}  // namespace
