#include <QApplication>
#include <gtest/gtest.h>

// Widgets need an application object; the offscreen platform renders without
// a display. The session bus points nowhere, so no test reaches a desktop's
// panel; tests that need a bus start their own.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvora-test-bus");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
