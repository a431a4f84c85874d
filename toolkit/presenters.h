#pragma once
// The registry through which the toolkit shows its toasts and alerts. The toolkit sits below the
// screens that draw them, so start-up installs the presenters (the window manager's toast, the
// application's alert view); until then a toast or an alert is only logged.
//
// Handlers are installed and called on the main thread; the toast handler may be read from any
// thread.

#include <functional>
#include <string>
#include <vector>

namespace vl::PublicFunction {

// A toast: icon picture name (empty for none), message, position 0 centre / 1 top / 2 bottom,
// duration in seconds. Called on the main queue.
using ToastHandler =
    std::function<void(const std::string& icon, const std::string& message, int position, double duration)>;
void setToastHandler(ToastHandler handler);
// Shows a toast through the installed handler, or logs the message under `logTag`.
void presentToast(const std::string& icon, const std::string& message, int position, double duration,
                  const std::string& logTag);

// One button of an alert, in order from the top (or the left).
struct AlertButton {
    std::string title;
    bool highlighted = false;       // the accent (confirming) style
    std::function<void()> action;   // run when pressed, before the alert leaves; may be empty
};
// An alert: title and message as shown (already localised), its buttons.
using AlertHandler =
    std::function<void(const std::string& title, const std::string& message, const std::vector<AlertButton>& buttons)>;
void setAlertHandler(AlertHandler handler);
// Shows an alert through the installed handler, or logs its title and message.
void presentAlert(const std::string& title, const std::string& message, const std::vector<AlertButton>& buttons);

}  // namespace vl::PublicFunction
