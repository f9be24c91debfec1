// One instance per user: a second start of the program brings back the running instance's main
// window in its normal size and ends with 0; what a killed instance left behind does not block
// the next start. Runs on an X server of its own.
#include "app/CMainDlg.h"
#include "app/CSingleInstance.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::UsePrivateXdgFolders(dir_.Path());
        const auto runtime = dir_ / "runtime";
        std::filesystem::create_directories(runtime);
        chmod(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }

    // Starts the program and waits for it to end, serving this process's events meanwhile.
    static std::pair<int, QProcess::ExitStatus> RunProgram() {
        QProcess program;
        program.start(QStringLiteral(SONAVERK_EXE), {});
        EXPECT_TRUE(program.waitForStarted(10000));
        const bool ended =
            QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 30000);
        EXPECT_TRUE(ended) << "the second start did not end";
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        return {program.exitCode(), program.exitStatus()};
    }

    testsupport::TempDir dir_;
};

TEST_F(SingleInstanceTest, SecondStartBringsBackTheMainWindowAndEndsWithZero) {
    CSingleInstance instance;
    ASSERT_TRUE(instance.TryBecomePrimary());
    CMainDlg mainDlg;
    QObject::connect(&instance, &CSingleInstance::ShowRequested, &mainDlg, &CMainDlg::BringToFront);
    mainDlg.OnInitDialog();
    mainDlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainDlg));

    // Hidden to the tray.
    mainDlg.hide();
    ASSERT_FALSE(mainDlg.isVisible());
    auto [code, status] = RunProgram();
    EXPECT_EQ(status, QProcess::NormalExit);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainDlg.isVisible(); }, 5000));
    EXPECT_EQ(mainDlg.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized),
              Qt::WindowNoState);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&mainDlg));

    // Minimised, or maximised: back in its normal size.
    for (const Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized}) {
        mainDlg.setWindowState(state);
        QApplication::processEvents();
        std::tie(code, status) = RunProgram();
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return mainDlg.isVisible() && mainDlg.windowState() == Qt::WindowNoState; },
            5000))
            << "from state " << state;
    }
}

TEST_F(SingleInstanceTest, KilledInstanceDoesNotBlockTheNextStart) {
    QProcess first;
    first.start(QStringLiteral(SONAVERK_EXE), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    CSingleInstance probe;
    const QString socket = probe.SocketPath();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 30000))
        << "the first instance never listened";
    EXPECT_FALSE(probe.TryBecomePrimary()) << "the first instance runs";

    first.kill(); // no clean-up: lock file and socket stay behind
    first.waitForFinished();
    ASSERT_TRUE(QFileInfo::exists(socket));

    CSingleInstance next;
    EXPECT_TRUE(next.TryBecomePrimary());
    // And it serves later starts itself.
    int shown = 0;
    QObject::connect(&next, &CSingleInstance::ShowRequested, [&] { ++shown; });
    const auto [code, status] = RunProgram();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown, 1);
}

} // namespace

int main(int argc, char** argv) {
    testsupport::PrivateXServer server;
    if (!server.Running()) {
        fprintf(stderr, "Single-instance tests: Xvfb did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
