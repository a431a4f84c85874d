#include "platform/host/desktop.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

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

}  // namespace

int runDesktopApplication(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Vistaloom");
    DeviceWindow window;
    window.setTitle("Vistaloom");
    window.resize(390, 844);
    window.show();
    return QGuiApplication::exec();
}

}  // namespace host
