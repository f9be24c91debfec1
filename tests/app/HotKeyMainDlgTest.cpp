// The hotkeys of a running main window, pressed with xdotool on the test's own X server: start,
// pause and stop a real recording, show and hide the floating window; and the report of a
// combination another program holds after the settings dialog.
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/GlobalHotkeys.h"
#include "app/HotKeyRegistrar.h"
#include "app/RecordingChoices.h"
#include "app/RecordingController.h"
#include "common/CFileIni.h"
#include "library/MainAdapter.h"
#include "library/RecordingMarks.h"
#include "tests/support/ChapterProbe.h"
#include "tests/support/TempDir.h"
#include "windows/SDlgFlow.h"
#include "windows/SDlgOther.h"
#include "windows/SDlgTip.h"
#include "windows/SHotKeyCtrl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Blocks until xdotool exits and returns true only for exit code 0, so a missing xdotool counts as
// failure. Success means the key was sent, not that the window has reacted: the test's event loop
// does not run during the call, so the effect has to be awaited afterwards.
bool Press(const QString& keys) {
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

// Keeps processing events while it polls, which the window needs because it runs on the test's own
// thread. Returns as soon as the condition holds, or false after 20 seconds.
template <typename T> bool WaitFor(T condition) {
    return QTest::qWaitFor(condition, 20000);
}

// Each test gets a new shell over its own empty settings and export folders. The queued answers of
// SDlgTip and the driver of SDlgOther are static and outlive a test, so the fixture resets them.
class HotKeyMainDlgTest : public ::testing::Test {
protected:
    // The folders have to be redirected before the shell is constructed and started, or it would
    // work with the settings of the user running the tests.
    void SetUp() override {
        testsupport::UsePrivateXdgFolders(dir_.Path());
        SDlgTip::ClearAnswers();
        dlg_ = std::make_unique<AppShell>();
        dlg_->Start();
        dlg_->Window().show();
    }
    // A failed ASSERT can leave a queued answer unused; without this it would answer a prompt of
    // the next test.
    void TearDown() override {
        SDlgTip::ClearAnswers();
        SDlgOther::SetTestDriver({});
    }

    QString StateText() const {
        return dlg_->Window().findChild<QLabel*>(QStringLiteral("txt_state"))->text();
    }
    // Reads the file through a CFileIni of its own, so it shows what was really written and not
    // the table in memory. An absent key comes back as an empty string.
    std::wstring Stored(const std::wstring& key) const {
        CFileIni ini;
        ini.SetFile(CSettingsStore::SettingsFile().toStdWString());
        ini.SetSection(L"Settings");
        std::wstring value;
        ini.GetString(key, value);
        return value;
    }

    // Declared before the shell so that it is destroyed after it: the folder still exists while
    // the shell shuts down.
    testsupport::TempDir dir_;
    std::unique_ptr<AppShell> dlg_;
};

// The steps build on each other. The state label names the next action, so it reads "开始" both when
// idle and when paused, and "暂停" only while recording.
TEST_F(HotKeyMainDlgTest, HotkeysStartPauseAndStopARecordingAndToggleTheFloatingWindow) {
    SDlgFlow* flow = dlg_->FlowWindow();
    ASSERT_NE(flow, nullptr);
    auto* start = dlg_->Window().findChild<QAbstractButton*>(QStringLiteral("btn_start"));
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(StateText(), QStringLiteral("开始"));
    ASSERT_TRUE(flow->isVisible()); // "flow" is on at a first start

    // Ctrl+F2 while idle does nothing; Ctrl+F3, pressed after it, hides the floating window.
    ASSERT_TRUE(Press(QStringLiteral("ctrl+F2")));
    ASSERT_TRUE(Press(QStringLiteral("ctrl+F3")));
    ASSERT_TRUE(WaitFor([&] { return !flow->isVisible(); }));
    // The effect of the later Ctrl+F3 is already visible, so Ctrl+F2 has had its turn. A check
    // straight after Ctrl+F2 would pass even if the press had not arrived yet.
    EXPECT_EQ(StateText(), QStringLiteral("开始"));
    ASSERT_TRUE(Press(QStringLiteral("ctrl+F3")));
    ASSERT_TRUE(WaitFor([&] { return flow->isVisible(); }));

    ASSERT_TRUE(Press(QStringLiteral("ctrl+F1")));
    ASSERT_TRUE(WaitFor([&] { return StateText() == QStringLiteral("暂停"); }));
    EXPECT_EQ(start->property("skin").toString(), QStringLiteral("_skin.btn_pause"));
    auto* flowStart = flow->findChild<QToolButton*>(QStringLiteral("flow_start"));
    auto* flowStop = flow->findChild<QToolButton*>(QStringLiteral("flow_stop"));
    EXPECT_EQ(flowStart->property("skin").toString(), QStringLiteral("_skin.flow_pause"));
    EXPECT_TRUE(flowStop->isEnabled());

    // Ctrl+F4 marks the recording: the finished file gets the mark as a chapter.
    ASSERT_TRUE(Press(QStringLiteral("ctrl+F4")));
    // Waits for the mark before the pause is pressed, so the two cannot overlap. The folder is
    // listed anew at each poll, and the size check keeps front() off an empty list.
    ASSERT_TRUE(WaitFor([&] {
        const QFileInfoList files = QDir(dlg_->Choices().ExportFolder())
                                        .entryInfoList({QStringLiteral("*.mp3")}, QDir::Files);
        return files.size() == 1 &&
               dlg_->Marks().Read(files.front().absoluteFilePath()).size() == 1;
    }));

    ASSERT_TRUE(Press(QStringLiteral("ctrl+F2")));
    ASSERT_TRUE(WaitFor([&] { return StateText() == QStringLiteral("开始"); }));
    EXPECT_EQ(start->toolTip(), QStringLiteral("开始"));
    EXPECT_EQ(flowStart->property("skin").toString(), QStringLiteral("_skin.flow_start"));

    // Ctrl+F3 hides the floating window even during a recording.
    ASSERT_TRUE(Press(QStringLiteral("ctrl+F3")));
    ASSERT_TRUE(WaitFor([&] { return !flow->isVisible(); }));

    // Has to be queued before the press: the prompt opens while the hotkey is being handled, and
    // nobody is there to click it.
    SDlgTip::QueueAnswer(SDlgTip::IdCancel); // stay here instead of opening the file manager
    const int shown = SDlgTip::ShownCount();
    ASSERT_TRUE(Press(QStringLiteral("ctrl+F1")));
    ASSERT_TRUE(WaitFor([&] { return SDlgTip::ShownCount() > shown; }));
    EXPECT_EQ(SDlgTip::LastShown().mainText, QStringLiteral("录制成功！"));
    EXPECT_EQ(StateText(), QStringLiteral("开始"));
    // The label alone cannot tell a finished recording from a paused one; the disabled stop button
    // can.
    EXPECT_FALSE(flowStop->isEnabled());

    const QFileInfoList files =
        QDir(dlg_->Choices().ExportFolder()).entryInfoList({QStringLiteral("*.mp3")}, QDir::Files);
    // Pausing and then stopping must leave one file, not one for each part.
    ASSERT_EQ(files.size(), 1);
    EXPECT_GT(files.front().size(), 0);
    // Reads the chapters out of the finished mp3 itself, whereas the wait above asked the shell's
    // marks.
    const std::vector<testsupport::ProbedChapter> chapters =
        testsupport::ReadChapters(files.front().absoluteFilePath().toStdString());
    ASSERT_EQ(chapters.size(), 1u);
    EXPECT_EQ(chapters[0].title, "标记 1");
}

TEST_F(HotKeyMainDlgTest, ACombinationAnotherProgramHoldsIsReportedAfterTheSettingsDialog) {
    // Holds its grab over a separate X connection, so the server treats it as a different client.
    // It must live until the settings have been applied.
    HotKeyRegistrar otherProgram;
    ASSERT_TRUE(otherProgram.Register(0, HotkeyModifier::Control, 0x75)); // Ctrl+F6

    // Runs on the dialog opened by ApplyMoreSettings() and stands in for the user. Pause gets the
    // taken Ctrl+F6 and show/hide the free Ctrl+F7; the other two hotkeys stay as they were.
    SDlgOther::SetTestDriver([](SDlgOther& dialog) {
        auto* pause = dialog.findChild<SHotKeyCtrl*>(QStringLiteral("hk_pause"));
        auto* show = dialog.findChild<SHotKeyCtrl*>(QStringLiteral("hk_show"));
        QTest::keyClick(pause, Qt::Key_F6, Qt::ControlModifier);
        QTest::keyClick(show, Qt::Key_F7, Qt::ControlModifier);
        QTest::mouseClick(dialog.findChild<QAbstractButton*>(QStringLiteral("btn_ok")),
                          Qt::LeftButton);
    });
    SDlgTip::QueueAnswer(SDlgTip::IdOk);
    const int shown = SDlgTip::ShownCount();
    dlg_->ApplyMoreSettings();

    ASSERT_EQ(SDlgTip::ShownCount(), shown + 1);
    const TipPrompt prompt = SDlgTip::LastShown();
    EXPECT_EQ(prompt.title, QStringLiteral("提示"));
    // The trailing space belongs to the text: each failed label is followed by one, so that
    // several can be joined.
    EXPECT_EQ(prompt.mainText, QStringLiteral("暂停/恢复录制热键 "));
    EXPECT_EQ(prompt.secondText, QStringLiteral("设置失败"));
    EXPECT_EQ(prompt.okCaption, QStringLiteral("确定"));
    EXPECT_EQ(prompt.noCaption, QStringLiteral("取消"));

    // The table in memory keeps the new combination; the file only the ones that registered.
    ASSERT_EQ(dlg_->Hotkeys().Table().size(), 4U);
    EXPECT_EQ(dlg_->Hotkeys().Table()[1].virtualKey, 0x75);
    // Counts the table's slots, not the successes: it is 3 although one failed, and the mark's
    // hotkey is kept outside it.
    EXPECT_EQ(Stored(L"size"), L"3");
    // Values are decimal: 112 is 0x70 (F1) and 118 is 0x76 (F7). Slot 1 is empty because its
    // registration failed and these fresh settings held no earlier value.
    EXPECT_EQ(Stored(L"hotkey1vk0"), L"112");
    EXPECT_EQ(Stored(L"hotkey1vk1"), L"");
    EXPECT_EQ(Stored(L"hotkey1vk2"), L"118");

    // The new show/hide combination works.
    SDlgFlow* flow = dlg_->FlowWindow();
    const bool visible = flow->isVisible();
    ASSERT_TRUE(Press(QStringLiteral("ctrl+F7")));
    EXPECT_TRUE(WaitFor([&] { return flow->isVisible() != visible; }));
}

TEST_F(HotKeyMainDlgTest, TheWindowsHotkeysAreReleasedWithIt) {
    HotKeyRegistrar otherProgram;
    // Shows that the window really holds Ctrl+F1; without this the successes after the reset would
    // prove nothing.
    EXPECT_FALSE(otherProgram.Register(0, HotkeyModifier::Control, 0x70));
    dlg_.reset();
    EXPECT_TRUE(otherProgram.Register(0, HotkeyModifier::Control, 0x70));
    EXPECT_TRUE(otherProgram.Register(1, HotkeyModifier::Control, 0x71));
    EXPECT_TRUE(otherProgram.Register(2, HotkeyModifier::Control, 0x72));
    EXPECT_TRUE(otherProgram.Register(3, HotkeyModifier::Control, 0x73));
}

TEST_F(HotKeyMainDlgTest, HotkeyEditsOfAnAbandonedDialogAreDiscarded) {
    // A copy, so that later changes to the live table cannot alter what it is compared with.
    const HotkeyTable before = dlg_->Hotkeys().Table();
    SDlgOther::SetTestDriver([](SDlgOther& dialog) {
        QTest::keyClick(dialog.findChild<SHotKeyCtrl*>(QStringLiteral("hk_start")), Qt::Key_F9,
                        Qt::ControlModifier);
        QTest::mouseClick(dialog.findChild<QAbstractButton*>(QStringLiteral("btn_close")),
                          Qt::LeftButton);
    });
    const int shown = SDlgTip::ShownCount();
    dlg_->ApplyMoreSettings();
    EXPECT_EQ(SDlgTip::ShownCount(), shown);
    ASSERT_EQ(dlg_->Hotkeys().Table().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(dlg_->Hotkeys().Table()[i].virtualKey, before[i].virtualKey);
        EXPECT_EQ(dlg_->Hotkeys().Table()[i].modifiers, before[i].modifiers);
    }
    // Without a stored size, neither the start nor the closed dialog has written the table.
    EXPECT_EQ(Stored(L"size"), L"");
}

// A double press of Ctrl+F1 starts once; a press while a prompt is open is refused and not
// acted on later.
TEST_F(HotKeyMainDlgTest, ARepeatAndAPressDuringAPromptDoNotActAgain) {
    // One xdotool call sends both presses 60 ms apart; two calls of Press() would add the start
    // time of a process between them.
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"),
                           QStringLiteral("ctrl+F1"), QStringLiteral("ctrl+F1")}),
        0);
    ASSERT_TRUE(WaitFor([&] { return dlg_->Controller().IsRecording(); }));
    QTest::qWait(600); // a second start/stop would have come by now
    EXPECT_TRUE(dlg_->Controller().IsRecording());

    // A prompt of the program, answered a while after Ctrl+F1 and Ctrl+F2 were pressed.
    bool pressed = false;
    // Armed before Run() blocks, and fired by the prompt's own event loop. The click follows 800
    // ms after both presses were sent, so they arrive while the prompt is open. Capturing by
    // reference works because Run() returns only after that click.
    QTimer::singleShot(300, &dlg_->Window(), [&] {
        pressed = Press(QStringLiteral("ctrl+F1")) && Press(QStringLiteral("ctrl+F2"));
        QTimer::singleShot(800, &dlg_->Window(), [] {
            if (QWidget* prompt = QApplication::activeModalWidget()) {
                prompt->findChild<QAbstractButton*>(QStringLiteral("btn_ok"))->click();
            }
        });
    });
    SDlgTip(&dlg_->Window(), QStringLiteral("提示"), QStringLiteral("prompt")).Run();
    EXPECT_TRUE(pressed);
    // Gives a press that was merely postponed time to act: Ctrl+F1 would end the recording and
    // Ctrl+F2 would pause it.
    QTest::qWait(600);
    EXPECT_TRUE(dlg_->Controller().IsRecording());
    EXPECT_FALSE(dlg_->Controller().IsPaused());

    SDlgTip::QueueAnswer(SDlgTip::IdCancel); // "录制成功！"
    ASSERT_TRUE(Press(QStringLiteral("ctrl+F1")));
    // Waits for the end to be completed as well, so the shell is not destroyed while it is still
    // awaited.
    EXPECT_TRUE(WaitFor(
        [&] { return !dlg_->Controller().IsRecording() && !dlg_->Controller().EndAwaited(); }));
}

} // namespace
