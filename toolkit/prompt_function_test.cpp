// The permission and plain alerts on a real screen, and the tap feedback.
#include "toolkit/prompt_function.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/locale.h"
#include "platform/base/paths.h"
#include "platform/services/feedback.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "toolkit/presenters.h"
#include "toolkit/user_default_store.h"

namespace fs = std::filesystem;
namespace pf = vl::PublicFunction;

namespace {

// Replaces the presenter with one that records each request, so the test sees the texts and
// buttons exactly as a screen would get them.
TEST(Prompts, ReachThePresenterWithTheirButtonsAndOnlyLogWithoutOne) {
    struct Shown {
        std::string title, message;
        std::vector<pf::AlertButton> buttons;
    };
    std::vector<Shown> shown;
    pf::setAlertHandler([&](const std::string& title, const std::string& message,
                            const std::vector<pf::AlertButton>& buttons) { shown.push_back({title, message, buttons}); });
    // Chinese is preferred only while the camera alert is built. Its buttons come out translated
    // while its title stays the English key, and the reset lets the next alert expect "OK".
    base::Locale::setPreferredLanguages({"zh-Hans-CN"});
    pf::showCameraAuthorization();
    base::Locale::setPreferredLanguages({});
    pf::showAlertWithTitle("Export failed", "The picture is too large");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Allow Camera");
    ASSERT_EQ(shown[0].buttons.size(), 2u);
    EXPECT_EQ(shown[0].buttons[0].title, "设置");
    EXPECT_TRUE(shown[0].buttons[0].highlighted);
    // A std::function is true when it holds something to call: "Settings" carries an action, while
    // "Cancel" has none and just closes.
    EXPECT_TRUE(shown[0].buttons[0].action);
    EXPECT_EQ(shown[0].buttons[1].title, "取消");
    EXPECT_FALSE(shown[0].buttons[1].action);
    EXPECT_EQ(shown[1].message, "The picture is too large");
    ASSERT_EQ(shown[1].buttons.size(), 1u);
    EXPECT_EQ(shown[1].buttons[0].title, "OK");

    // Without a presenter the alert is only logged.
    pf::setAlertHandler({});
    pf::showPhotoAuthorization();
    // Still the two alerts from before: the third did not reach the recorder.
    EXPECT_EQ(shown.size(), 2u);
}

class FeedbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-feedback-XXXXXX").string();
        // mkdtemp writes the unique name over the XXXXXX in place, so the string must be writable
        // and holds the real path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Gives each test its own root folder, which must be set before the test stores its
        // setting.
        base::paths::setOverrideRoot(root_);
        services::Feedback::clearRecordedEvents();
    }
    void TearDown() override {
        services::Feedback::clearRecordedEvents();
        ui::DeviceProfile::selectDefault();
        // The override is lifted before the folder it points to is deleted.
        base::paths::setOverrideRoot({});
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(FeedbackTest, ImpactOnNewerPhonesVibrationSoundElsewhereNothingWhenOff) {
    using Kind = services::FeedbackEvent::Kind;
    struct Case {
        const char* profile;
        base::Value setting;  // null: absent
        int events;
        Kind kind;
    };
    // The first four rows choose the kind of feedback by device. The last three have the setting
    // off or absent and expect no event, so their kind is not read.
    const Case cases[] = {
        {"phone-390", base::Value(true), 1, Kind::Impact},    // iPhone14,5
        {"phone-320", base::Value(true), 1, Kind::Impact},    // iPhone8,4, of the 6s generation
        {"tablet-1024", base::Value(true), 1, Kind::Sound},   // no haptic engine
        {"simulator-390", base::Value(true), 1, Kind::Sound},
        {"phone-390", base::Value(false), 0, Kind::Impact},
        {"phone-390", base::Value(), 0, Kind::Impact},
        {"tablet-1024", base::Value(false), 0, Kind::Sound},
    };
    for (const Case& c : cases) {
        // Names the device and the setting in any failure, since all the rows share the same
        // checks.
        SCOPED_TRACE(std::string(c.profile) + " " + c.setting.toJSON());
        ASSERT_TRUE(ui::DeviceProfile::select(c.profile));
        vl::UserDefaultStore::setObject(c.setting, "StoreKey_ImpactFeedback");
        // Events pile up across calls; without this the second row would count two instead of one.
        services::Feedback::clearRecordedEvents();
        pf::vibrateAction();
        const auto events = services::Feedback::recordedEvents();
        ASSERT_EQ(events.size(), std::size_t(c.events));
        // With no event there is no first element to look at.
        if (events.empty()) continue;
        EXPECT_EQ(events[0].kind, c.kind);
        if (c.kind == Kind::Impact) {
            EXPECT_EQ(events[0].style, services::ImpactStyle::Heavy);
        } else {
            EXPECT_EQ(events[0].soundID, 4095u);
        }
    }
}

}  // namespace
