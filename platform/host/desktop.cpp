#include "platform/host/desktop.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <cmath>

#include "platform/base/dispatch.h"

namespace host {

namespace {

// The device screen; blank until the application installs its screens.
class DeviceWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
    }
};

// Runs the main queue on Qt's event loop: work posted from any thread wakes the loop, and the next
// delayed call re-arms a single-shot timer.
class MainQueuePump : public QObject {
public:
    MainQueuePump() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { pump(); });
        base::MainLoop::markCurrentThreadAsMain();
        base::MainLoop::setWakeHandler([this] {
            QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
        });
        pump();
    }
    ~MainQueuePump() override { base::MainLoop::setWakeHandler(nullptr); }

private:
    void pump() {
        double next = base::MainLoop::drain();
        if (next < 0) {
            timer_.stop();
            return;
        }
        timer_.start(static_cast<int>(std::ceil(next * 1000.0)));
    }
    QTimer timer_;
};

}  // namespace

int runDesktopApplication(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Vistaloom");
    MainQueuePump pump;
    DeviceWindow window;
    window.setTitle("Vistaloom");
    window.resize(390, 844);
    window.show();
    return QGuiApplication::exec();
}

}  // namespace host
