// Hotkey tests run on an X server of their own: their key grabs and key presses must not meet
// the grabs of other tests (a main window grabs Ctrl+F1 to Ctrl+F3) running at the same time.
#include "tests/support/PrivateXServer.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testsupport::PrivateXServer server;
    if (!server.Running()) {
        fprintf(stderr, "HotKey tests: Xvfb did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
