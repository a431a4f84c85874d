#pragma once
// The main queue on Qt's event loop, for the host's programs (internal to platform/host).
#include <QObject>
#include <QTimer>

#include <cmath>
#include <functional>

#include "platform/base/dispatch.h"

namespace host {

// Runs the main queue on Qt's event loop: work posted from any thread wakes the loop, and the next
// delayed call re-arms a single-shot timer.
class MainQueuePump : public QObject {
public:
    explicit MainQueuePump(std::function<void()> afterDrain) : afterDrain_(std::move(afterDrain)) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { pump(); });
        base::MainLoop::setWakeHandler([this] {
            QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
        });
        pump();
    }
    ~MainQueuePump() override { base::MainLoop::setWakeHandler(nullptr); }

private:
    void pump() {
        double next = base::MainLoop::drain();
        if (afterDrain_) afterDrain_();
        if (next < 0) {
            timer_.stop();
            return;
        }
        timer_.start(static_cast<int>(std::ceil(next * 1000.0)));
    }
    QTimer timer_;
    std::function<void()> afterDrain_;
};

}  // namespace host
