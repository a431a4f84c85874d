// Test main for the UI library: fonts and text layout need a GUI application object
// (offscreen platform).
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "platform/ui/device_wiring.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    // Tests choose their device as the host does: a selected profile reaches the screen.
    ui::installDeviceWiring();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
