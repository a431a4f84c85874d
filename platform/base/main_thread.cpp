#include "platform/base/main_thread.h"

#include <cstdlib>
#include <string>

#include "platform/base/dispatch.h"
#include "platform/base/log.h"

namespace base {

void assertMainThread(const char* subject, const char* what) {
#ifndef NDEBUG
    if (!DispatchQueue::isMainThread()) {
        log::error(std::string(subject) + " used off the main thread: " + what);
        std::abort();
    }
#else
    (void)subject;
    (void)what;
#endif
}

}  // namespace base
