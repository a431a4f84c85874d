// Test main for the feature folders and app/: screens lay out text and draw, which needs a GUI
// application object (offscreen platform).
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "app/shell/picture_table.h"
#include "platform/ui/device_wiring.h"

int main(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Tests choose their device as the host does: a selected profile reaches the screen.
    ui::installDeviceWiring();
    // The application's drawn pictures answer gfx::imageNamed() as they do in the program.
    vl::installPictureTable();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
