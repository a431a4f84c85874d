// The permission and plain alerts on a real screen, and the tap feedback.
#include "toolkit/prompt_function.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/custom_alert_view.h"
#include "platform/base/locale.h"
#include "platform/base/paths.h"
#include "platform/host/harness.h"
#include "platform/services/feedback.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "toolkit/user_default_store.h"

namespace fs = std::filesystem;
namespace pf = vl::PublicFunction;
using vl::CustomAlertView;

namespace {

TEST(Prompts, ThroughTheApplicationsAlertWithTheirButtons) {
    struct Case {
        const char* name;
        std::function<void()> show;
        std::string title, message;
        std::vector<std::string> buttons;  // in order
        std::vector<bool> highlighted;
        const char* language;
    };
    const Case cases[] = {
        {"photos", pf::showPhotoAuthorization, "Allow Photos",
         "Vistaloom Pro does not have access to your photos. You can enable access in Settings", {"Settings", "Cancel"},
         {true, false}, "en-US"},
        {"camera", pf::showCameraAuthorization, "Allow Camera",
         "Vistaloom Pro is currently not allowed to access your camera. You can enable access in Settings",
         {"Settings", "Cancel"}, {true, false}, "en-US"},
        {"photos in Chinese", pf::showPhotoAuthorization, "Allow Photos",
         "Vistaloom Pro does not have access to your photos. You can enable access in Settings", {"设置", "取消"},
         {true, false}, "zh-Hans-CN"},
        {"plain", [] { pf::showAlertWithTitle("Export failed", "The picture is too large"); }, "Export failed",
         "The picture is too large", {"OK"}, {false}, "en-US"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::testing::Harness h("phone-390");
        base::Locale::setPreferredLanguages({c.language});
        c.show();
        h.advance(1);
        auto alert = CustomAlertView::currentAlertView();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, c.title);
        EXPECT_EQ(alert->message, c.message);
        EXPECT_FALSE(alert->image);
        ASSERT_EQ(alert->alertItems.size(), c.buttons.size());
        for (std::size_t i = 0; i < c.buttons.size(); ++i) {
            EXPECT_EQ(alert->alertItems[i].title, c.buttons[i]);
            EXPECT_EQ(alert->alertItems[i].highlighted, c.highlighted[i]);
        }
        EXPECT_TRUE(h.findText(c.title));

        // The first button closes the alert. The settings page is no address this platform can
        // open, so "Settings" opens nothing.
        ASSERT_TRUE(h.findText(c.buttons.front()));
        h.tap(*h.findText(c.buttons.front()));
        h.advance(1);
        EXPECT_FALSE(h.findText(c.title));
        EXPECT_TRUE(CustomAlertView::sharedQueue().empty());
        EXPECT_TRUE(ui::Application::shared().externalURLRequests().empty());
    }
    base::Locale::setPreferredLanguages({});
}

class FeedbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl-feedback-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        base::paths::setOverrideRoot(root_);
        services::Feedback::clearRecordedEvents();
    }
    void TearDown() override {
        services::Feedback::clearRecordedEvents();
        ui::DeviceProfile::selectDefault();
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
        SCOPED_TRACE(std::string(c.profile) + " " + c.setting.toJSON());
        ASSERT_TRUE(ui::DeviceProfile::select(c.profile));
        vl::UserDefaultStore::setObject(c.setting, "StoreKey_ImpactFeedback");
        services::Feedback::clearRecordedEvents();
        pf::vibrateAction();
        const auto events = services::Feedback::recordedEvents();
        ASSERT_EQ(events.size(), std::size_t(c.events));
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
