// The silence watch's and the call detection's tests run the program on a private X server and
// a private session bus, where a stand-in notification daemon receives what it tells.
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/PrivateXServer.h"

#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testsupport::PrivateXServer server;
    testsupport::PrivateSessionBus bus;
    if (!server.Running() || !bus.Running()) {
        fprintf(stderr, "Call tests: Xvfb or dbus-daemon did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
