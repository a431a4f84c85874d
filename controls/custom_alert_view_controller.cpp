#include "controls/custom_alert_view_controller.h"

#include "platform/ui/device.h"
#include "app/shell/sd_iphone_version.h"

namespace vl {

void CustomAlertViewController::loadView() {
    if (alertView)
        setView(alertView);
    else
        BaseViewController::loadView();
}

void CustomAlertViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The base paints screens black; the alert lets its window's dimming show through.
    view()->setBackgroundColor(std::nullopt);
    if (alertView) alertView->setup();
}

void CustomAlertViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    if (alertView) alertView->placeContainer();
}

unsigned CustomAlertViewController::supportedInterfaceOrientations() const {
    if (SDiPhoneVersion::iPad()) return ui::InterfaceOrientationMask::All;
    return ui::InterfaceOrientationMask::Portrait | ui::InterfaceOrientationMask::PortraitUpsideDown;
}

}  // namespace vl
