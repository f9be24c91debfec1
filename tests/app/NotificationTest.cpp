// Desktop notifications of a running main window, received by a stand-in notification daemon
// on the test's private session bus: a hotkey another X client holds at start-up is told once
// and marked in the settings dialog; while the window is hidden a scheduled recording that
// cannot start is told; a click on a notification brings the window back; "notify" 0 in
// config.ini keeps them all back.
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/HotKeyRegistrar.h"
#include "common/CFileIni.h"
#include "tests/app/NotificationStandIn.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/TempDir.h"
#include "windows/SDlgOther.h"
#include "windows/SDlgTip.h"
#include "windows/SHotKeyCtrl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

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

    CMainDlg dlg;
    dlg.OnInitDialog();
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
    dlg.ApplyMoreSettings();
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
    CMainDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    QTest::qWait(300);
    ASSERT_TRUE(daemon_.Notifications().empty()) << "every hotkey registered";

    // A recording by hand runs when a task comes due: the task is in conflict.
    dlg.OnHotKey(0);
    ASSERT_TRUE(dlg.IsRecording());
    dlg.OnTaskStart();
    QTest::qWait(300);
    EXPECT_TRUE(daemon_.Notifications().empty()) << "the window shows it";

    dlg.hide();
    dlg.OnTaskStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon_.Notifications().size() == 1; }, 10000));
    EXPECT_EQ(daemon_.Notifications().front().summary, QStringLiteral("定时录制未能开始"));

    // Minimised counts as hidden.
    dlg.showMinimized();
    dlg.OnTaskStart();
    EXPECT_TRUE(QTest::qWaitFor([&] { return daemon_.Notifications().size() == 2; }, 10000));

    SDlgTip::QueueAnswer(SDlgTip::IdCancel);
    dlg.StopRecording();
}

TEST_F(NotificationTest, NotifyZeroInTheSettingsFileKeepsThemBack) {
    StoreNotify(0);
    HotKeyRegistrar otherProgram;
    ASSERT_TRUE(otherProgram.Register(0, HotkeyModifier::Control, 0x70));
    CMainDlg dlg;
    dlg.OnInitDialog();
    dlg.OnHotKey(0);
    ASSERT_TRUE(dlg.IsRecording());
    dlg.hide();
    dlg.OnTaskStart();
    QTest::qWait(1000);
    EXPECT_TRUE(daemon_.Notifications().empty());
    SDlgTip::QueueAnswer(SDlgTip::IdCancel);
    dlg.StopRecording();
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
