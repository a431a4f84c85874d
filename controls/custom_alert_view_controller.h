#pragma once
// CustomAlertViewController: the root controller of an alert's window; the alert is its view.

#include <memory>

#include "app/shell/base_view_controller.h"
#include "controls/custom_alert_view.h"

namespace vl {

class CustomAlertViewController : public BaseViewController {
public:
    std::shared_ptr<CustomAlertView> alertView;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // All four orientations on a tablet, portrait and upside-down portrait elsewhere.
    unsigned supportedInterfaceOrientations() const override;
};

}  // namespace vl
