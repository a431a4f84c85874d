#include "controls/tap_feedback.h"

#include "app/shell/sd_iphone_version.h"
#include "platform/base/settings.h"
#include "platform/services/feedback.h"

namespace vl {

void tapFeedback() {
    if (!base::UserDefaults::standard().object("StoreKey_ImpactFeedback").boolValue(false)) return;
    if (SDiPhoneVersion::iPhone6SLater()) {
        services::Feedback::impact(services::ImpactStyle::Heavy);
    } else {
        services::Sound::play(services::kSystemSoundVibrate);
    }
}

}  // namespace vl
