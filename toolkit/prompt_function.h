#pragma once
// The small interactions of the public function set: the permission alerts, a plain alert, and the
// tap feedback of buttons. Every question goes through the toolkit's alert presenter
// (toolkit/presenters.h), which start-up fills with the application's own alert view.
//
// Main thread only.

#include <string>

namespace vl::PublicFunction {

// "Allow Photos": photo access is off; "Settings" opens the application's settings page when the
// platform can open it (otherwise it only closes), "Cancel" closes.
void showPhotoAuthorization();
// The same for the camera ("Allow Camera").
void showCameraAuthorization();
// An alert with the title and message as given and one "OK" button that closes it.
void showAlertWithTitle(const std::string& title, const std::string& message);
// Tap feedback when "StoreKey_ImpactFeedback" is on: a heavy impact on phones with a haptic engine
// (iPhone 6s generation on), the vibration sound on every other device.
void vibrateAction();

}  // namespace vl::PublicFunction
