// Closing and exiting, the history across a restart and across a killed process, and showing a
// finished file in the file manager.
#include "tests/app/FlowTestFixture.h"

#include "app/CSettingsStore.h"
#include "app/FileReveal.h"
#include "library/RecordingTexts.h"
#include "windows/SDlgClose.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>
#include <csignal>

using namespace flowtest;

namespace {

class FlowCloseTest : public FlowWindowTest {};

// Stands in for the desktop's file manager on the session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        (void)startupId;
        shown += uris;
    }
};

// Receives what the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

} // namespace

TEST_F(FlowCloseTest, ClosePromptDecidesAndItsChoiceIsRememberedAcrossARestart) {
    OpenWindow();
    // Caption close button of the prompt: nothing happens.
    SDlgClose::QueueAnswer(SDlgClose::IdClose, true, 1);
    Click("btn_close");
    EXPECT_TRUE(window->Window().isVisible());

    // "最小化程序" without remembering: hidden, and the next close asks again.
    const int asked = SDlgClose::ShownCount();
    SDlgClose::QueueAnswer(SDlgClose::IdOk, false, 0);
    Click("btn_close");
    EXPECT_FALSE(window->Window().isVisible());
    EXPECT_EQ(SDlgClose::ShownCount(), asked + 1);
    window->Window().show();
    SDlgClose::QueueAnswer(SDlgClose::IdOk, true, 1); // "退出程序" + "记住我的选择"
    Click("btn_close");
    EXPECT_EQ(SDlgClose::ShownCount(), asked + 2);
    EXPECT_FALSE(window->Window().isVisible());
    CloseWindow();

    // The next start exits at once on close, without asking.
    OpenWindow();
    Click("btn_close");
    EXPECT_EQ(SDlgClose::ShownCount(), asked + 2);
    EXPECT_FALSE(window->Window().isVisible());
}

// A process that lists files, then is killed: the list is there on the next start.
TEST_F(FlowCloseTest, HistorySurvivesAKilledProcess) {
    const std::filesystem::path folder = dir / "files";
    std::filesystem::create_directories(folder);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--flow-child"), Q(folder)});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForReadyRead(30000)) << "the child never listed its files";
    EXPECT_EQ(child.readLine().trimmed(), QByteArray("listed"));
    kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished();

    OpenWindow();
    ASSERT_EQ(List().Count(), 2);
    EXPECT_EQ(List().EntryAt(0).path, Q(folder / "second.wav"));
    EXPECT_EQ(List().EntryAt(1).path, Q(folder / "first.wav"));
    EXPECT_EQ(List().EntryAt(0).durationText, QStringLiteral("00:00:01"));
}

TEST_F(FlowCloseTest, RevealAsksTheFileManagerAndFallsBackToTheFolder) {
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-fm"));
    if (!bus.isConnected()) {
        GTEST_SKIP() << "no session bus";
    }
    OpenWindow();
    const QString file = Q(dir / "export.wav");
    WriteToneWav(dir / "export.wav", 440.0, 0.1);

    FakeFileManager manager;
    ASSERT_TRUE(bus.registerObject(QLatin1String(FileReveal::kPath), &manager,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QLatin1String(FileReveal::kService)));
    window->Window().RevealFile(file);
    ASSERT_TRUE(WaitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(file).toString()});
    bus.unregisterService(QLatin1String(FileReveal::kService));
    bus.unregisterObject(QLatin1String(FileReveal::kPath));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-fm"));

    // No file manager on the bus: the folder opens.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    window->Window().RevealFile(file);
    EXPECT_TRUE(WaitUntil([&] { return !catcher.opened.isEmpty(); }));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_FALSE(catcher.opened.isEmpty());
    EXPECT_EQ(catcher.opened.front(), QUrl::fromLocalFile(Q(dir.Path())));
}

// The child of HistorySurvivesAKilledProcess: opens the main window in the same data folder,
// lists two finished files as the engine reports them, says so, and waits to be killed.
int FlowChildMain(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::filesystem::path folder = argv[2];
    testsupport::UsePrivateXdgFolders(folder.parent_path());
    WriteToneWav(folder / "first.wav", 440.0, 1.0);
    WriteToneWav(folder / "second.wav", 440.0, 1.0);
    AppShell window;
    window.Start();
    window.Controller().OnFileFinished(Q(folder / "first.wav"), 1.2);
    window.Controller().OnFileFinished(Q(folder / "second.wav"), 1.9);
    std::fputs("listed\n", stdout);
    std::fflush(stdout);
    return QApplication::exec();
}

#include "FlowTestClose.moc"
