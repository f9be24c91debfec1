// A scheduled recording from the task dialog to the finished file, with the real clock, the
// real sound server and the real main window: nobody presses start or stop.
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/RecordingController.h"
#include "library/MainAdapter.h"
#include "tasks/CTriggerTask.h"
#include "tasks/SDlgTask.h"
#include "tasks/SystemTaskClock.h"
#include "tasks/TaskInputRules.h"
#include "tasks/TaskText.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/PulseTone.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToneAnalysis.h"
#include "windows/SDlgTip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Fills the task dialog the main window runs modally: start `secondsAhead` from now by the
// real clock, four seconds long, then presses OK.
void FillTaskDialogWhenShown(int secondsAhead, std::wstring& startText, bool& filled) {
    QTimer::singleShot(100, [secondsAhead, &startText, &filled] {
        auto* dialog = qobject_cast<SDlgTask*>(QApplication::activeModalWidget());
        if (!dialog) {
            FillTaskDialogWhenShown(secondsAhead, startText, filled);
            return;
        }
        const ClockTime start =
            taskinput::PlusSeconds(SystemTaskClock::Instance().Now(), secondsAhead);
        const QString date = QString::fromStdWString(tasktext::DateText(start));
        const QString time =
            QString::fromStdWString(tasktext::TimeText(start.hour, start.minute, start.second));
        dialog->findChild<QLineEdit*>(QStringLiteral("name_ed"))->setText(QStringLiteral("e2e"));
        dialog->findChild<QLineEdit*>(QStringLiteral("edit_data"))->setText(date);
        dialog->findChild<QLineEdit*>(QStringLiteral("edit_start"))->setText(time);
        dialog->findChild<QLineEdit*>(QStringLiteral("edit_length"))
            ->setText(QStringLiteral("00:00:04"));
        startText = tasktext::StartText(date.toStdWString(), time.toStdWString());
        filled = true;
        dialog->findChild<QPushButton*>(QStringLiteral("btn_ok"))->click();
    });
}

TEST(TaskEndToEnd, TaskCreatedAheadRecordsFourSecondsByItself) {
    if (std::getenv("PULSE_SERVER") == nullptr) {
        GTEST_SKIP() << "needs the test environment's sound server (scripts/test-env.sh)";
    }
    testsupport::TempDir dir;
    testsupport::UsePrivateXdgFolders(dir.Path());
    SDlgTip::ClearAnswers();
    SDlgTip::ResetShown();
    testsupport::PulseTone tone("speakers", 1000.0, 0.5);
    ASSERT_TRUE(tone.Start());

    AppShell window;
    window.Start();
    window.Window().show();

    // "创建任务" runs the dialog modally; it is filled and confirmed once it shows.
    std::wstring startText;
    bool filled = false;
    FillTaskDialogWhenShown(5, startText, filled);
    window.Window().findChild<QAbstractButton*>(QStringLiteral("btn_renwu"))->click();
    ASSERT_TRUE(filled);
    const std::wstring date = tasktext::SectionOf(startText);
    ASSERT_EQ(window.TaskStore().OnceTasks()[date].size(), 1u);

    // The scheduler starts the recording at its second and the automatic stop ends it.
    bool sawRecording = false;
    QElapsedTimer waited;
    waited.start();
    TaskState state = TaskState::TaskPending;
    while (waited.elapsed() < 60000) {
        QTest::qWait(50);
        sawRecording = sawRecording || window.Controller().IsRecording();
        state = window.TaskStore().OnceTasks()[date].at(0).state;
        if (state == TaskState::TaskDone && !window.Controller().IsRecording()) {
            break;
        }
    }
    tone.Stop();
    EXPECT_TRUE(sawRecording);
    ASSERT_EQ(state, TaskState::TaskDone);
    EXPECT_EQ(SDlgTip::ShownCount(), 0) << SDlgTip::LastShown().mainText.toStdString();

    // One row in the recordings list, its file four seconds long and holding the sound.
    MainAdapter* list = &window.List();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 1);
    const RecordingEntry entry = list->EntryAt(0);
    EXPECT_TRUE(entry.path.endsWith(QStringLiteral(".mp3"))) << entry.path.toStdString();
    const testsupport::DecodedAudio audio = testsupport::DecodeAudioFile(entry.path.toStdString());
    ASSERT_TRUE(audio.ok) << audio.error;
    const double frameSeconds = 1152.0 / audio.sampleRate; // one MP3 frame
    EXPECT_NEAR(audio.Seconds(), 4.0, frameSeconds);
    EXPECT_GT(
        testsupport::SteadyToneAmplitude(testsupport::ChannelOf(audio.samples, audio.channels, -1),
                                         audio.sampleRate, 1000.0),
        0.05);

    // The task ends "已完成" in the task file.
    CTriggerTask reloaded;
    reloaded.LoadTasks(CSettingsStore::TaskFile().toStdWString());
    const auto tasks = reloaded.OnceTasks()[date];
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].startText, startText);
    EXPECT_EQ(tasks[0].state, TaskState::TaskDone);
    EXPECT_EQ(tasks[0].lengthSeconds, 4);
}

} // namespace
