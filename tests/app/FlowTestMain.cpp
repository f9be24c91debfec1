// The recording-flow tests drive the real main window on the test environment's display (Xvfb)
// with a PulseAudio server of each test's own.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int FlowChildMain(int argc, char** argv); // FlowTestCrash.cpp

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    if (argc > 1 && std::string(argv[1]) == "--flow-child") {
        return FlowChildMain(argc, argv);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
