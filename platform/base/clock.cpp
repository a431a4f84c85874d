#include "platform/base/clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

#include "platform/base/dispatch.h"

namespace base {

namespace {

// Seconds between the Unix epoch and the reference date 2001-01-01 00:00:00 UTC.
constexpr double kReferenceDateFromUnix = 978307200.0;

std::atomic<bool> gManual{false};
std::atomic<double> gManualNow{0};
// Real time = steady seconds + offset; the offset keeps now() from running backwards when manual
// mode ends after the manual clock was advanced past real time.
std::atomic<double> gRealOffset{0};
// Manual wall time = manual now + offset.
std::atomic<double> gWallOffset{0};
std::mutex gModeMutex;

double steadySeconds() {
    static const auto origin = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

double realNow() { return steadySeconds() + gRealOffset.load(); }

double realWallNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
           kReferenceDateFromUnix;
}

}  // namespace

double Clock::now() { return gManual.load() ? gManualNow.load() : realNow(); }

double Clock::wallNow() { return gManual.load() ? gManualNow.load() + gWallOffset.load() : realWallNow(); }

void Clock::setManual(bool manual) {
    {
        std::lock_guard lock(gModeMutex);
        if (manual == gManual.load()) return;
        if (manual) {
            const double t = realNow();
            gManualNow.store(t);
            gWallOffset.store(realWallNow() - t);
            gManual.store(true);
        } else {
            const double manualNow = gManualNow.load();
            const double real = realNow();
            if (manualNow > real) gRealOffset.store(gRealOffset.load() + (manualNow - real));
            gManual.store(false);
        }
    }
    detail::clockModeChanged();
}

void Clock::setManual(bool manual, double wallStart) {
    setManual(manual);
    if (manual) setWallNow(wallStart);
}

bool Clock::isManual() { return gManual.load(); }

void Clock::advance(double seconds) {
    if (!gManual.load() || !(seconds >= 0) || std::isinf(seconds)) return;
    detail::advanceManualClock(gManualNow.load() + seconds);
}

void Clock::setWallNow(double sinceReferenceDate) {
    std::lock_guard lock(gModeMutex);
    if (!gManual.load() || !std::isfinite(sinceReferenceDate)) return;
    gWallOffset.store(sinceReferenceDate - gManualNow.load());
}

namespace detail {

void setManualTime(double t) {
    std::lock_guard lock(gModeMutex);
    if (!gManual.load()) return;
    // Keep the wall time moving together with now().
    if (t > gManualNow.load()) gManualNow.store(t);
}

}  // namespace detail

}  // namespace base
