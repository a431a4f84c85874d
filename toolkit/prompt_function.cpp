#include "toolkit/prompt_function.h"

#include "controls/custom_alert_view.h"
#include "platform/base/localization.h"
#include "platform/services/feedback.h"
#include "platform/ui/application.h"
#include "app/shell/sd_iphone_version.h"
#include "toolkit/user_default_store.h"

namespace vl::PublicFunction {

namespace {

void showAuthorizationAlert(const char* title, const char* message) {
    auto alert = CustomAlertView::alertViewWithImage(nullptr, base::localized(title), base::localized(message));
    alert->addButtonWithTitle(base::localized("Settings"), true, [](CustomAlertView&) {
        ui::Application& app = ui::Application::shared();
        if (app.canOpenURL(ui::Application::kOpenSettingsURLString)) app.openURL(ui::Application::kOpenSettingsURLString);
    });
    alert->addButtonWithTitle(base::localized("Cancel"), false, nullptr);
    alert->show();
}

}  // namespace

void showPhotoAuthorization() {
    showAuthorizationAlert("Allow Photos",
                           "Vistaloom Pro does not have access to your photos. You can enable access in Settings");
}

void showCameraAuthorization() {
    showAuthorizationAlert(
        "Allow Camera", "Vistaloom Pro is currently not allowed to access your camera. You can enable access in Settings");
}

void showAlertWithTitle(const std::string& title, const std::string& message) {
    auto alert = CustomAlertView::alertViewWithImage(nullptr, title, message);
    alert->addButtonWithTitle(base::localized("OK"), false, nullptr);
    alert->show();
}

void vibrateAction() {
    if (!UserDefaultStore::objectForKey("StoreKey_ImpactFeedback").boolValue(false)) return;
    if (SDiPhoneVersion::iPhone6SLater()) {
        services::Feedback::impact(services::ImpactStyle::Heavy);
    } else {
        services::Sound::play(services::kSystemSoundVibrate);
    }
}

}  // namespace vl::PublicFunction
