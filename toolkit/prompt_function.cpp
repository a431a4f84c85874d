/*
 * Turns permission prompts and plain messages into alert requests for the installed presenter, and
 * a tap into a haptic or a sound. Nothing here waits for an answer: what a button does travels
 * with it as its action.
 */
#include "toolkit/prompt_function.h"

#include "app/shell/sd_iphone_version.h"
#include "platform/base/localization.h"
#include "platform/services/feedback.h"
#include "platform/ui/application.h"
#include "toolkit/presenters.h"
#include "toolkit/user_default_store.h"

namespace vl::PublicFunction {

namespace {

// Title and message are localization keys, looked up at each call, so a language change shows in
// the next alert.
void showAuthorizationAlert(const char* title, const char* message) {
    presentAlert(base::localized(title), base::localized(message),
                 {{base::localized("Settings"), true,
                   [] {
                       ui::Application& app = ui::Application::shared();
                       if (app.canOpenURL(ui::Application::kOpenSettingsURLString))
                           app.openURL(ui::Application::kOpenSettingsURLString);
                   }},
                  {base::localized("Cancel"), false, nullptr}});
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
    // Unlike the permission alerts, the caller's text goes through as it is; only the button is
    // localized.
    presentAlert(title, message, {{base::localized("OK"), false, nullptr}});
}

void vibrateAction() {
    // A setting that was never stored counts as off.
    if (!UserDefaultStore::objectForKey("StoreKey_ImpactFeedback").boolValue(false)) return;
    if (SDiPhoneVersion::iPhone6SLater()) {
        services::Feedback::impact(services::ImpactStyle::Heavy);
    } else {
        services::Sound::play(services::kSystemSoundVibrate);
    }
}

}  // namespace vl::PublicFunction
