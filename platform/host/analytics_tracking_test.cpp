// Tracking permission and the local analytics and crash client.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/dispatch.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "platform/services/analytics.h"
#include "platform/services/permission_prompt.h"
#include "platform/services/tracking.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"

namespace fs = std::filesystem;
using services::TrackingAuthorizationStatus;
using services::TrackingManager;

namespace {

// The folder testRoot() made, if it did.
fs::path& madeRoot() {
    static fs::path made;
    return made;
}

// One folder for the whole program: the analytics client is configured once per process and keeps
// the crash folder it was configured with. It goes when every test has run.
const fs::path& testRoot() {
    // The lambda runs on the first call only. mkdtemp replaces the six X characters in place, so
    // pattern holds the real folder name afterwards, and the override and madeRoot() both get that
    // name.
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "vl-services-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        base::paths::setOverrideRoot(pattern);
        madeRoot() = pattern;
        return fs::path(pattern);
    }();
    return root;
}

// GoogleTest calls TearDown once after the last test. It asks madeRoot() and not testRoot(),
// because testRoot() would create a folder just to delete it when no test had needed one. The
// error_code overload keeps a failed removal from throwing.
class RemoveTestRoot : public ::testing::Environment {
public:
    void TearDown() override {
        if (madeRoot().empty()) return;
        base::paths::setOverrideRoot({});
        std::error_code ec;
        fs::remove_all(madeRoot(), ec);
    }
};
// The registration happens during static initialisation, before the tests run, and GoogleTest
// takes ownership of the object. The variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const kRemoveTestRoot = ::testing::AddGlobalTestEnvironment(new RemoveTestRoot);

class AnalyticsTrackingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // testRoot() has to come first: it sets the override root that configDirectory() is then
        // resolved under. Removing permissions.json puts every test back to NotDetermined, and a
        // missing file is no error.
        testRoot();
        fs::remove(base::paths::configDirectory() / "permissions.json");
    }
};

TEST_F(AnalyticsTrackingTest, ThePromptAsksUntilAnsweredAndTheAnswerIsKept) {
    host::testing::Harness h("phone-390");
    EXPECT_EQ(TrackingManager::trackingAuthorizationStatus(), TrackingAuthorizationStatus::NotDetermined);
    // The callbacks capture this vector by reference, so it has to live until the last of them has
    // run.
    std::vector<TrackingAuthorizationStatus> answers;
    TrackingManager::requestTrackingAuthorization([&](TrackingAuthorizationStatus s) { answers.push_back(s); });
    TrackingManager::requestTrackingAuthorization([&](TrackingAuthorizationStatus s) { answers.push_back(s); });
    h.runUntilIdle();
    EXPECT_TRUE(answers.empty());  // both wait for the one prompt
    ASSERT_TRUE(TrackingManager::isPromptShown());
    ui::View* allow = h.findText(services::kTrackingAllowTitle);
    ASSERT_NE(allow, nullptr);
    ASSERT_NE(h.findText(services::kTrackingDenyTitle), nullptr);
    // Worded for a desktop application that keeps its records on this computer.
    EXPECT_NE(h.findText("Allow Vistaloom to keep usage records on this computer?"), nullptr);
    EXPECT_NE(h.findText("Don\u2019t Allow"), nullptr);
    EXPECT_EQ(services::PermissionPrompt::title(services::PermissionKind::Tracking),
              "Allow Vistaloom to keep usage records on this computer?");
    h.tap(*allow);
    h.runUntilIdle();
    EXPECT_FALSE(TrackingManager::isPromptShown());
    EXPECT_EQ(h.findText(services::kTrackingAllowTitle), nullptr);
    // One tap answers both waiting requests, so two entries appear here and the third request
    // below brings the count to three.
    EXPECT_EQ(answers, (std::vector{TrackingAuthorizationStatus::Authorized, TrackingAuthorizationStatus::Authorized}));
    EXPECT_EQ(TrackingManager::trackingAuthorizationStatus(), TrackingAuthorizationStatus::Authorized);

    // Decided: a later request shows nothing and answers at once.
    TrackingManager::requestTrackingAuthorization([&](TrackingAuthorizationStatus s) { answers.push_back(s); });
    h.runUntilIdle();
    EXPECT_FALSE(TrackingManager::isPromptShown());
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers.back(), TrackingAuthorizationStatus::Authorized);
}

TEST_F(AnalyticsTrackingTest, NoPromptWhileInactiveAndAnUnansweredPromptEndsWithTheApplication) {
    {
        host::testing::Harness h("phone-390");
        ui::Application::shared().setState(ui::ApplicationState::Background);
        // Starts as Authorized so that finding NotDetermined later proves the callback ran, and
        // did not merely leave the variable alone.
        TrackingAuthorizationStatus got = TrackingAuthorizationStatus::Authorized;
        TrackingManager::requestTrackingAuthorization([&](TrackingAuthorizationStatus s) { got = s; });
        h.runUntilIdle();
        EXPECT_FALSE(TrackingManager::isPromptShown());
        EXPECT_EQ(got, TrackingAuthorizationStatus::NotDetermined);

        ui::Application::shared().setState(ui::ApplicationState::Active);
        // An empty callback is accepted. The prompt is left open on purpose, and the closing brace
        // destroys the harness with it still showing; the status stays NotDetermined, so the
        // second harness can ask again.
        TrackingManager::requestTrackingAuthorization({});
        EXPECT_TRUE(TrackingManager::isPromptShown());
    }
    EXPECT_FALSE(TrackingManager::isPromptShown());
    EXPECT_EQ(TrackingManager::trackingAuthorizationStatus(), TrackingAuthorizationStatus::NotDetermined);
    host::testing::Harness h("phone-390");
    TrackingManager::requestTrackingAuthorization({});
    EXPECT_TRUE(TrackingManager::answerPrompt(false));
    EXPECT_EQ(TrackingManager::trackingAuthorizationStatus(), TrackingAuthorizationStatus::Denied);
}

TEST_F(AnalyticsTrackingTest, EventsAreRecordedLocallyAsDelimitedRecords) {
    // Drops records left by earlier tests, so the count of three is exact, and makes the client
    // create the folder itself before its mode is checked below.
    fs::remove_all(services::Analytics::eventsFile().parent_path());
    services::Analytics::configure();
    ASSERT_TRUE(services::Analytics::isConfigured());
    services::Analytics::logEvent("Grid", {{"layout", "2"}, {"count", "9"}});
    const std::string longTitle = std::string(118, 'a') + "\xE5\x9B\xBE\xE7\x89\x87";  // the first CJK character straddles byte 127
    services::Analytics::logEvent("Layout-" + longTitle);
    std::map<std::string, std::string> many;
    // The keys k100 to k119 have equal length, so the map's text order is also their numeric
    // order. Of these 20 parameters 16 are kept, and each 300-byte value is expected to shrink to
    // 255.
    for (int i = 0; i < 20; ++i) many["k" + std::to_string(100 + i)] = std::string(300, 'v');
    services::Analytics::logEvent("Many", many);

    const auto events = services::Analytics::recordedEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "Grid");
    EXPECT_EQ(events[0].parameters, (std::map<std::string, std::string>{{"count", "9"}, {"layout", "2"}}));
    EXPECT_EQ(events[0].appVersion, "3.1.0");
    // Cut at 127 bytes without splitting the last character.
    EXPECT_EQ(events[1].name, ("Layout-" + longTitle).substr(0, 125));
    EXPECT_EQ(events[2].parameters.size(), 16u);
    EXPECT_EQ(events[2].parameters.begin()->second.size(), 255u);

    struct stat st {};
    ASSERT_EQ(::stat(services::Analytics::eventsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(services::Analytics::eventsFile().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A damaged tail loses only itself.
    std::ofstream(services::Analytics::eventsFile(), std::ios::app | std::ios::binary) << "\x7f\x01";
    // The temporary stream closed at the end of its statement, so both stray bytes are on disk
    // before the file is read again.
    EXPECT_EQ(services::Analytics::recordedEvents().size(), 3u);
}

TEST_F(AnalyticsTrackingTest, ACrashLeavesAReportAndStillEndsTheProcess) {
    services::Analytics::configure();
    // Emptied after configure() so that the one report expected below can only come from the
    // child.
    fs::remove_all(services::Analytics::crashesDirectory());
    ASSERT_TRUE(base::files::createDirectories(services::Analytics::crashesDirectory(), 0700));
    // The child inherits the signal handling of this process and aborts at once, so it never
    // returns into the test runner. The parent stays alive to inspect the result.
    const pid_t child = ::fork();
    if (child == 0) {
        ::abort();
    }
    int status = 0;
    // waitpid returns once the child has ended, so the report is looked for only after the writer
    // is gone. WIFSIGNALED then tells death by a signal from an ordinary exit, which shows that
    // reporting did not swallow the abort.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const auto reports = services::Analytics::crashReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].signal, SIGABRT);
    EXPECT_EQ(reports[0].process, int(child));
    EXPECT_EQ(reports[0].appVersion, "3.1.0");
    EXPECT_FALSE(reports[0].frames.empty());
    EXPECT_GT(reports[0].time, 1700000000);
}

}  // namespace
