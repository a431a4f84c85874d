// The toolkit's permission and plain alerts as the application's alert view, on a real screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/application_setup.h"
#include "controls/custom_alert_view.h"
#include "platform/base/locale.h"
#include "platform/host/harness.h"
#include "platform/ui/application.h"
#include "toolkit/presenters.h"
#include "toolkit/prompt_function.h"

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
    vl::installRegistries();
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
    pf::setAlertHandler({});
    pf::setToastHandler({});
}

}  // namespace
