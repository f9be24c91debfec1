// Test programs whose windows need a real X server (xcb, not offscreen) run on one of their
// own: key grabs, key presses and pointer moves made with xdotool must not reach the windows
// of other tests running at the same time (a main window grabs Ctrl+F1 to Ctrl+F3).
#include "tests/support/PrivateXServer.h"

#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testsupport::PrivateXServer server;
    if (!server.Running()) {
        std::fprintf(stderr, "%s: Xvfb did not start\n", argv[0]);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
