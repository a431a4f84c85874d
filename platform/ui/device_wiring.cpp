#include "platform/ui/device_wiring.h"

#include "platform/base/bundle.h"
#include "platform/base/locale.h"
#include "platform/gfx/image_renderer.h"
#include "platform/ui/device.h"
#include "platform/ui/screen.h"

namespace ui {

void applyDeviceProfile(const DeviceProfile& profile) {
    base::Bundle::setScreenScale(profile.scale);
    gfx::ImageRenderer::setDefaultScale(profile.scale);
    if (!profile.preferredLanguages.empty()) base::Locale::setPreferredLanguages(profile.preferredLanguages);
    Screen::main().applyProfile(profile);
}

void installDeviceWiring() { DeviceProfile::setSelectionHook(applyDeviceProfile); }

}  // namespace ui
