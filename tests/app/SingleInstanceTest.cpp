// One instance per user: a second start of the program brings back the running instance's main
// window in its normal size and ends with 0; what a killed instance left behind does not block
// the next start; the window manager sees the real program's window titles exactly as written.
// Runs on an X server of its own.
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
#include <string>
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

// Standard output of a helper program (xdotool, xprop), trimmed; empty when it fails.
QString Output(const QString& program, const QStringList& arguments) {
    QProcess helper;
    helper.start(program, arguments);
    if (!helper.waitForFinished(10000) || helper.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
}

// The title the window manager shows for the first window whose name contains `text`.
QString WindowManagerTitle(const QString& text) {
    const QString ids = Output(QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--name"), text});
    if (ids.isEmpty()) {
        return {};
    }
    const QString id = ids.split(QLatin1Char('\n')).first();
    return Output(QStringLiteral("xprop"),
                  {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME")});
}

// The X11 titles of the real program's windows are their own texts, with nothing appended.
TEST_F(SingleInstanceTest, DialogTitleOnTheDisplayIsExactlyItsOwn) {
    QProcess program;
    program.start(QStringLiteral(SONAVERK_EXE), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const std::string mainTitle = "_NET_WM_NAME(UTF8_STRING) = \"岚音语音聊天录音软件\"";
    // The main window is the large window of that name (the floating window shares it).
    QString mainId;
    const bool shown = QTest::qWaitFor(
        [&] {
            const QString ids =
                Output(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--name"), QStringLiteral("^岚音语音聊天录音软件$")});
            for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QString geometry =
                    Output(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id});
                if (geometry.contains(QStringLiteral("Geometry: 1020x670"))) {
                    mainId = id;
                }
            }
            return !mainId.isEmpty();
        },
        30000);
    ASSERT_TRUE(shown) << "the main window did not appear";
    EXPECT_EQ(Output(QStringLiteral("xprop"),
                     {QStringLiteral("-id"), mainId, QStringLiteral("_NET_WM_NAME")})
                  .toStdString(),
              mainTitle);

    // Its close button (the right end of the caption) asks with the close prompt.
    QString closeTitle;
    const bool asked = QTest::qWaitFor(
        [&] {
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("mousemove"), QStringLiteral("--window"), mainId,
                               QStringLiteral("1000"), QStringLiteral("22"),
                               QStringLiteral("click"), QStringLiteral("1")});
            closeTitle = WindowManagerTitle(QStringLiteral("退出提醒"));
            return !closeTitle.isEmpty();
        },
        30000);
    program.kill();
    program.waitForFinished();
    ASSERT_TRUE(asked) << "the close prompt did not appear";
    EXPECT_EQ(closeTitle.toStdString(), "_NET_WM_NAME(UTF8_STRING) = \"退出提醒\"");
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
