// One instance per user: a second start of the program brings back the running instance's main
// window in its normal size and ends with 0; what a killed instance left behind does not block
// the next start; the window manager sees the real program's window titles exactly as written,
// in the language of the program's locale.
// Runs on an X server of its own.
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/CSingleInstance.h"
#include "app/GlobalHotkeys.h"
#include "app/RecordingChoices.h"
#include "app/RecordingController.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::UsePrivateXdgFolders(dir_.Path());
        testsupport::UsePrivateRuntimeDir(dir_.Path());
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
    AppShell shell;
    CMainDlg& mainDlg = shell.Window();
    QObject::connect(&instance, &CSingleInstance::ShowRequested, &shell,
                     [&shell] { shell.Execute(AppCommand::ShowMain); });
    shell.Start();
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

// The program's visible windows whose title (_NET_WM_NAME, as the window manager shows it) is
// exactly `title`. Found by window class, not by the legacy WM_NAME, which Xlib writes in the
// locale's encoding and which is unreadable when the locale the program runs in is not
// installed on the test machine.
QStringList ProgramWindowsTitled(const QString& title) {
    const QString ids = Output(QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--class"), QStringLiteral("^[Ss]onaverk$")});
    const QString expected = QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"%1\"").arg(title);
    QStringList found;
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (Output(QStringLiteral("xprop"),
                   {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME")}) == expected)
            found << id;
    }
    return found;
}

// A locale of the program's environment and the titles its windows get under it.
struct LocaleTitles {
    const char* name;
    std::vector<std::pair<QString, QString>> environment; // empty value: unset
    QString mainTitle;
    QString closeTitle;
};

void PrintTo(const LocaleTitles& locale, std::ostream* out) {
    *out << locale.name;
}

class ProgramTitleTest : public SingleInstanceTest,
                         public ::testing::WithParamInterface<LocaleTitles> {};

// The X11 titles of the real program's windows are their own texts, with nothing appended, in
// the language the locale of its environment asks for.
TEST_P(ProgramTitleTest, DialogTitleOnTheDisplayIsExactlyItsOwn) {
    const LocaleTitles& locale = GetParam();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : locale.environment) {
        if (value.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, value);
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(SONAVERK_EXE), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The main window is the large window of that title (the floating window shares it).
    QString mainId;
    const bool shown = QTest::qWaitFor(
        [&] {
            for (const QString& id : ProgramWindowsTitled(locale.mainTitle)) {
                const QString geometry =
                    Output(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id});
                if (geometry.contains(QStringLiteral("Geometry: 1020x670"))) {
                    mainId = id;
                }
            }
            return !mainId.isEmpty();
        },
        30000);
    if (!shown) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(shown) << "the main window titled " << locale.mainTitle.toStdString()
                       << " did not appear";

    // Its close button (the right end of the caption) asks with the close prompt.
    const bool asked = QTest::qWaitFor(
        [&] {
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("mousemove"), QStringLiteral("--window"), mainId,
                               QStringLiteral("1000"), QStringLiteral("22"),
                               QStringLiteral("click"), QStringLiteral("1")});
            return !ProgramWindowsTitled(locale.closeTitle).isEmpty();
        },
        30000);
    program.kill();
    program.waitForFinished();
    EXPECT_TRUE(asked) << "the close prompt titled " << locale.closeTitle.toStdString()
                       << " did not appear";
}

const QString kChineseMain = QStringLiteral("岚音语音聊天录音软件");
const QString kChineseClose = QStringLiteral("退出提醒");
const QString kEnglishMain = QStringLiteral("Sonaverk Voice Chat Recorder");
const QString kEnglishClose = QStringLiteral("Close Sonaverk");
const QString kLcAll = QStringLiteral("LC_ALL");
const QString kLcMessages = QStringLiteral("LC_MESSAGES");
const QString kLang = QStringLiteral("LANG");

INSTANTIATE_TEST_SUITE_P(
    Locales, ProgramTitleTest,
    ::testing::Values(
        LocaleTitles{"Chinese",
                     {{kLcAll, {}}, {kLcMessages, {}}, {kLang, QStringLiteral("zh_CN.UTF-8")}},
                     kChineseMain,
                     kChineseClose},
        LocaleTitles{"English",
                     {{kLcAll, {}}, {kLcMessages, {}}, {kLang, QStringLiteral("en_US.UTF-8")}},
                     kEnglishMain,
                     kEnglishClose},
        // A locale that names no language keeps the program's own texts.
        LocaleTitles{"NoLanguage",
                     {{kLcAll, {}}, {kLcMessages, {}}, {kLang, QStringLiteral("C.UTF-8")}},
                     kChineseMain,
                     kChineseClose},
        // LC_MESSAGES decides over LANG.
        LocaleTitles{"ChineseMessagesOverGerman",
                     {{kLcAll, {}},
                      {kLcMessages, QStringLiteral("zh_TW.UTF-8")},
                      {kLang, QStringLiteral("de_DE.UTF-8")}},
                     kChineseMain,
                     kChineseClose}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
