// Desktop notifications of a running main window, received by a stand-in notification daemon
// on the test's private session bus: a hotkey another X client holds at start-up is told once
// and marked in the settings dialog; while the window is hidden a scheduled recording that
// cannot start is told; a click on a notification brings the window back; "notify" 0 in
// config.ini keeps them all back.
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/GlobalHotkeys.h"
#include "app/HotKeyRegistrar.h"
#include "app/RecordingChoices.h"
#include "app/RecordingController.h"
#include "common/CFileIni.h"
#include "tasks/CTriggerTask.h"
#include "tasks/TaskText.h"
#include "tests/app/NotificationStandIn.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/TempDir.h"
#include "tests/tasks/TaskTestSupport.h"
#include "windows/SDlgOther.h"
#include "windows/SDlgTip.h"
#include "windows/SHotKeyCtrl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A one-time task on 2024-05-01 at `time`, recording both sources for ten minutes.
RecordTask OnceTask(const wchar_t* time) {
    return tasktest::MakeTask(std::wstring(L"task ") + time, L"2024-05-01", time);
}

class NotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::UsePrivateXdgFolders(dir_.Path());
        SDlgTip::ClearAnswers();
        ASSERT_TRUE(daemon_.Registered());
    }
    void TearDown() override {
        SDlgOther::SetTestDriver({});
        SDlgTip::ClearAnswers();
    }

    static void StoreNotify(int value) {
        CSettingsStore::EnsureDataFolder();
        CFileIni ini;
        ini.SetFile(CSettingsStore::SettingsFile().toStdWString());
        ini.SetSection(L"Settings");
        ini.SetInt(L"notify", value);
    }

    testsupport::TempDir dir_;
    NotificationStandIn daemon_;
};

TEST_F(NotificationTest, AHotkeyTakenAtStartUpIsToldOnceAndMarkedInTheSettingsDialog) {
    HotKeyRegistrar otherProgram; // another X client holding Ctrl+F1
    ASSERT_TRUE(otherProgram.Register(0, HotkeyModifier::Control, 0x70));

    AppShell shell;
    shell.Start();
    CMainDlg& dlg = shell.Window();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon_.Notifications().size() == 1; }, 10000));
    QTest::qWait(500);
    ASSERT_EQ(daemon_.Notifications().size(), 1u) << "told once";
    const NotificationStandIn::Received& told = daemon_.Notifications().front();
    EXPECT_EQ(told.appName, QStringLiteral("岚音语音聊天录音软件"));
    EXPECT_EQ(told.summary, QStringLiteral("热键设置失败"));
    EXPECT_TRUE(told.body.contains(QStringLiteral("开始/停止录制热键（Ctrl+F1）")))
        << told.body.toStdString();
    EXPECT_FALSE(told.body.contains(QStringLiteral("Ctrl+F2")));
    EXPECT_TRUE(told.body.contains(QStringLiteral("更多设置")));
    EXPECT_TRUE(told.actions.contains(QStringLiteral("default")));

    // The settings dialog marks the taken combination, and only that one.
    bool startMarked = false;
    bool pauseMarked = true;
    SDlgOther::SetTestDriver([&](SDlgOther& dialog) {
        startMarked =
            dialog.findChild<SHotKeyCtrl*>(QStringLiteral("hk_start"))->property("taken").toBool();
        pauseMarked =
            dialog.findChild<SHotKeyCtrl*>(QStringLiteral("hk_pause"))->property("taken").toBool();
        QTest::mouseClick(dialog.findChild<QAbstractButton*>(QStringLiteral("btn_close")),
                          Qt::LeftButton);
    });
    shell.ApplyMoreSettings();
    EXPECT_TRUE(startMarked);
    EXPECT_FALSE(pauseMarked);

    // A click on the notification brings the hidden window back.
    dlg.hide();
    daemon_.Invoke(told.id, QStringLiteral("default"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isVisible(); }, 10000));
    // Another program's notification id does not.
    dlg.hide();
    daemon_.Invoke(told.id + 100, QStringLiteral("default"));
    QTest::qWait(500);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(NotificationTest, AScheduledRecordingThatCannotStartIsToldWhileTheWindowIsHidden) {
    // Three one-time tasks a minute apart, each coming due while a recording by hand runs.
    ASSERT_TRUE(CSettingsStore::EnsureDataFolder());
    {
        CTriggerTask writer;
        writer.LoadTasks(CSettingsStore::TaskFile().toStdWString());
        for (const wchar_t* time : {L"10:00:00", L"10:01:00", L"10:02:00"}) {
            ASSERT_TRUE(writer.AddTask(OnceTask(time)));
        }
    }
    AppShell shell;
    shell.Start();
    CMainDlg& dlg = shell.Window();
    dlg.show();
    QTest::qWait(300);
    ASSERT_TRUE(daemon_.Notifications().empty()) << "every hotkey registered";
    // The scheduler's pass for the task's second, then the window's answer.
    auto arrive = [&shell](int secondOfDay) {
        ASSERT_TRUE(shell.TaskStore().RunSchedulerPass(secondOfDay, L"2024-05-01"));
        shell.Controller().StartRequestedTask();
    };

    // A recording by hand runs when a task comes due: the task is in conflict.
    shell.Hotkeys().Press(0);
    ASSERT_TRUE(shell.Controller().IsRecording());
    arrive(10 * 3600);
    QTest::qWait(300);
    EXPECT_TRUE(daemon_.Notifications().empty()) << "the window shows it";

    dlg.hide();
    arrive(10 * 3600 + 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon_.Notifications().size() == 1; }, 10000));
    EXPECT_EQ(daemon_.Notifications().front().summary, QStringLiteral("定时录制未能开始"));

    // Minimised counts as hidden.
    dlg.showMinimized();
    arrive(10 * 3600 + 120);
    EXPECT_TRUE(QTest::qWaitFor([&] { return daemon_.Notifications().size() == 2; }, 10000));

    SDlgTip::QueueAnswer(SDlgTip::IdCancel);
    shell.Controller().Stop();
    // The end's report lists the last file and offers it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.Controller().EndAwaited(); }, 10000));
}

TEST_F(NotificationTest, NotifyZeroInTheSettingsFileKeepsThemBack) {
    StoreNotify(0);
    {
        CTriggerTask writer;
        writer.LoadTasks(CSettingsStore::TaskFile().toStdWString());
        ASSERT_TRUE(writer.AddTask(OnceTask(L"10:00:00")));
    }
    HotKeyRegistrar otherProgram;
    ASSERT_TRUE(otherProgram.Register(0, HotkeyModifier::Control, 0x70));
    AppShell shell;
    shell.Start();
    CMainDlg& dlg = shell.Window();
    shell.Hotkeys().Press(0);
    ASSERT_TRUE(shell.Controller().IsRecording());
    dlg.hide();
    ASSERT_TRUE(shell.TaskStore().RunSchedulerPass(10 * 3600, L"2024-05-01"));
    shell.Controller().StartRequestedTask();
    QTest::qWait(1000);
    EXPECT_TRUE(daemon_.Notifications().empty());
    SDlgTip::QueueAnswer(SDlgTip::IdCancel);
    shell.Controller().Stop();
    // The end's report lists the last file and offers it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.Controller().EndAwaited(); }, 10000));
}

} // namespace

int main(int argc, char** argv) {
    testsupport::PrivateXServer server;
    testsupport::PrivateSessionBus bus;
    if (!server.Running() || !bus.Running()) {
        fprintf(stderr, "Notification tests: Xvfb or dbus-daemon did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
