// Desktop tests run on an X server of their own (xcb, not offscreen): they move the real
// pointer and press real keys with xdotool, which must not reach the windows of other tests
// running at the same time.
#include "tests/support/PrivateXServer.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testsupport::PrivateXServer server;
    if (!server.Running()) {
        fprintf(stderr, "Desktop tests: Xvfb did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
