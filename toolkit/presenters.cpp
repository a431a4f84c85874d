/*
 * Keeps one toast handler and one alert handler for the whole program and passes each request to
 * the one installed, or logs a warning when there is none. Installing and reading share one mutex,
 * but a handler runs after it is released.
 */
#include "toolkit/presenters.h"

#include <mutex>

#include "platform/base/log.h"

namespace vl::PublicFunction {

namespace {

struct Presenters {
    std::mutex mutex;
    ToastHandler toast;
    AlertHandler alert;
};

Presenters& presenters() {
    // Never deleted, so it can still be used while other statics are destroyed at exit.
    static auto* p = new Presenters();
    return *p;
}

}  // namespace

void setToastHandler(ToastHandler handler) {
    std::lock_guard lock(presenters().mutex);
    presenters().toast = std::move(handler);
}

void presentToast(const std::string& icon, const std::string& message, int position, double duration,
                  const std::string& logTag) {
    ToastHandler toast;
    {
        std::lock_guard lock(presenters().mutex);
        // Calling a copy outside the lock lets a handler present or install again without
        // deadlocking.
        toast = presenters().toast;
    }
    if (toast) {
        toast(icon, message, position, duration);
    } else {
        base::log::warning(logTag + ": " + message);
    }
}

void setAlertHandler(AlertHandler handler) {
    std::lock_guard lock(presenters().mutex);
    presenters().alert = std::move(handler);
}

void presentAlert(const std::string& title, const std::string& message, const std::vector<AlertButton>& buttons) {
    AlertHandler alert;
    {
        std::lock_guard lock(presenters().mutex);
        alert = presenters().alert;
    }
    if (alert) {
        alert(title, message, buttons);
    } else {
        base::log::warning("alert: " + title + (message.empty() ? "" : ": " + message));
    }
}

}  // namespace vl::PublicFunction
