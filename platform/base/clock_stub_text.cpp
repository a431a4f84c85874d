// TEMPORARY stand-in for clock.cpp so that this branch links on its own; it is deleted when the
// real clock is merged. Manual mode keeps a monotonic and a wall value that advance together.
#include "platform/base/clock.h"

#include <chrono>
#include <mutex>

namespace base {

namespace {

std::mutex gMutex;
bool gManual = false;
double gManualNow = 0;
double gManualWall = 0;

double systemNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double systemWallNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - 978307200.0;
}

}  // namespace

double Clock::now() {
    std::lock_guard lock(gMutex);
    return gManual ? gManualNow : systemNow();
}

double Clock::wallNow() {
    std::lock_guard lock(gMutex);
    return gManual ? gManualWall : systemWallNow();
}

void Clock::setManual(bool manual) { setManual(manual, systemWallNow()); }

void Clock::setManual(bool manual, double wallStart) {
    std::lock_guard lock(gMutex);
    if (manual && !gManual) gManualNow = systemNow();
    if (manual) gManualWall = wallStart;
    gManual = manual;
}

bool Clock::isManual() {
    std::lock_guard lock(gMutex);
    return gManual;
}

void Clock::advance(double seconds) {
    std::lock_guard lock(gMutex);
    if (!gManual) return;
    gManualNow += seconds;
    gManualWall += seconds;
}

void Clock::setWallNow(double sinceReferenceDate) {
    std::lock_guard lock(gMutex);
    gManualWall = sinceReferenceDate;
}

}  // namespace base
