// The main window's answer to the scheduler's start request: the task's settings shown in the
// lists, the recording started, and the task's state when the window is busy or the start fails.
#include "app/AppShell.h"
#include "app/CMainDlg.h"
#include "app/CSettingsStore.h"
#include "app/RecordingChoices.h"
#include "app/RecordingController.h"
#include "library/MainAdapter.h"
#include "tasks/CTriggerTask.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/PulseTone.h"
#include "tests/support/TempDir.h"
#include "tests/tasks/TaskTestSupport.h"
#include "windows/SDlgTip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <gtest/gtest.h>

using namespace tasktest;

namespace {

class TaskStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("PULSE_SERVER") == nullptr) {
            GTEST_SKIP() << "needs the test environment's sound server (scripts/test-env.sh)";
        }
        testsupport::UsePrivateXdgFolders(dir.Path());
        SDlgTip::ClearAnswers();
        SDlgTip::ResetShown();
    }
    void TearDown() override { SDlgTip::ClearAnswers(); }

    // Starts the main window with these tasks in its task file.
    void StartWindow(const std::vector<RecordTask>& tasks) {
        ASSERT_TRUE(CSettingsStore::EnsureDataFolder());
        CTriggerTask writer;
        writer.LoadTasks(CSettingsStore::TaskFile().toStdWString());
        for (const RecordTask& task : tasks) {
            ASSERT_TRUE(writer.AddTask(task));
        }
        window = std::make_unique<AppShell>();
        window->Start();
    }

    // The scheduler's pass for that second of 2024-05-01, then the window's answer.
    void Arrive(int secondOfDay) {
        ASSERT_TRUE(window->TaskStore().RunSchedulerPass(secondOfDay, L"2024-05-01"));
        window->Controller().StartRequestedTask();
    }

    void StopByHand() {
        SDlgTip::QueueAnswer(SDlgTip::IdCancel); // "录制成功！"
        window->Controller().Stop();
        // The end's report lists the last file, ends the task and offers the file.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Controller().EndAwaited(); }, 10000));
    }

    static QComboBox* List(AppShell& window, const char* name) {
        return window.Window().findChild<QComboBox*>(QLatin1String(name));
    }

    TaskState OnceState() { return window->TaskStore().OnceTasks()[L"2024-05-01"].at(0).state; }

    testsupport::TempDir dir;
    std::unique_ptr<AppShell> window;
};

TEST_F(TaskStartTest, TaskSettingsAreShownInTheListsAndTheRecordingRuns) {
    RecordTask task = MakeTask(L"ogg", L"2024-05-01", L"10:00:00", 3600);
    task.format = L"ogg";
    task.bitrateIndex = 7;
    task.source = RecordSource::Microphone;
    task.channels = 1;
    task.sampleRate = 22050;
    StartWindow({task});
    Arrive(10 * 3600);

    ASSERT_TRUE(window->Controller().IsRecording());
    EXPECT_EQ(OnceState(), TaskState::TaskRunning);
    EXPECT_EQ(List(*window, "source_cb")->currentIndex(), 0);
    EXPECT_EQ(List(*window, "type_cb")->currentText(), QStringLiteral("OGG"));
    // OGG was chosen before the bitrate position, so the position picks a quality level.
    EXPECT_EQ(List(*window, "quality_cb")->count(), 10);
    EXPECT_EQ(List(*window, "quality_cb")->currentText(), QStringLiteral("7"));
    EXPECT_EQ(List(*window, "channel_cb")->currentIndex(), 0);
    EXPECT_EQ(List(*window, "hz_cb")->currentData().toInt(), 22050);
    EXPECT_EQ(window->Choices().Source(), RecordSource::Microphone);
    EXPECT_EQ(window->Choices().Extension(), QStringLiteral("ogg"));
    EXPECT_EQ(window->Choices().Params().channels, 1);
    EXPECT_EQ(window->Choices().Params().sampleRate, 22050);

    // Stopped by hand before its length is up, the task still ends done.
    StopByHand();
    EXPECT_FALSE(window->Controller().IsRecording());
    EXPECT_EQ(OnceState(), TaskState::TaskDone);
    ASSERT_EQ(window->List().Count(), 1);
    EXPECT_TRUE(window->List().EntryAt(0).path.endsWith(QStringLiteral(".ogg")));
}

TEST_F(TaskStartTest, TaskWhileRecordingByHandIsRefused) {
    StartWindow(
        {MakeTask(L"once", L"2024-05-01", L"10:00:00"), MakeTask(L"daily", L"每天", L"11:00:00")});
    window->Controller().StartButton();
    ASSERT_TRUE(window->Controller().IsRecording());

    Arrive(10 * 3600);
    EXPECT_EQ(OnceState(), TaskState::TaskConflict);
    Arrive(11 * 3600);
    EXPECT_EQ(window->TaskStore().DailyTasks().at(0).state, TaskState::TaskPending);
    EXPECT_TRUE(window->Controller().IsRecording());

    // The hand-made recording ends as such: no task is reported done.
    StopByHand();
    EXPECT_EQ(OnceState(), TaskState::TaskConflict);
    EXPECT_EQ(window->TaskStore().DailyTasks().at(0).state, TaskState::TaskPending);
}

TEST_F(TaskStartTest, TaskWhileAnEntryPlaysIsRefusedAndPlaybackGoesOn) {
    StartWindow({MakeTask(L"once", L"2024-05-01", L"10:00:00")});
    window->Controller().StartButton();
    // Recorded until the elapsed time shows a second of encoded audio.
    auto* elapsed = window->Window().findChild<QLabel*>(QStringLiteral("txt_time"));
    ASSERT_NE(elapsed, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return elapsed->text() != QStringLiteral("00:00:00"); }, 30000));
    StopByHand();
    ASSERT_EQ(window->List().Count(), 1);
    const QString path = window->List().EntryAt(0).path;
    const auto decoded = testsupport::DecodeAudioFile(path.toStdString(), false);
    ASSERT_TRUE(decoded.ok) << path.toStdString() << ": " << decoded.error;
    ASSERT_TRUE(window->Controller().PlayEntry(path)) << path.toStdString();
    ASSERT_EQ(window->Controller().PlayingRow(), 0);

    Arrive(10 * 3600);
    EXPECT_EQ(OnceState(), TaskState::TaskConflict);
    EXPECT_FALSE(window->Controller().IsRecording());
    EXPECT_EQ(window->Controller().PlayingRow(), 0);
}

TEST_F(TaskStartTest, FailedStartLeavesTheTaskInConflict) {
    // A file where the export folder belongs fails the start with its prompt.
    StartWindow({MakeTask(L"bad", L"2024-05-01", L"10:00:00", 4)});
    const QString folder = window->Choices().ExportFolder();
    ASSERT_FALSE(folder.isEmpty());
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SDlgTip::QueueAnswer(SDlgTip::IdOk);
    Arrive(10 * 3600);
    EXPECT_EQ(SDlgTip::ShownCount(), 1);
    EXPECT_EQ(SDlgTip::LastShown().mainText, QStringLiteral("初始化失败，请联系客服！"));
    EXPECT_FALSE(window->Controller().IsRecording());
    EXPECT_EQ(OnceState(), TaskState::TaskConflict);
    EXPECT_EQ(window->TaskStore().CurrentTask().state, TaskState::TaskConflict);
}

TEST_F(TaskStartTest, UnknownFormatKeepsTheWindowsFormat) {
    // Only a damaged task file holds such a format; the task records in the current one.
    RecordTask task = MakeTask(L"odd", L"2024-05-01", L"10:00:00", 3600);
    task.format = L"xyz";
    StartWindow({task});
    const QString before = window->Choices().Extension();
    Arrive(10 * 3600);
    EXPECT_EQ(window->Choices().Extension(), before);
    EXPECT_TRUE(window->Controller().IsRecording());
    EXPECT_EQ(OnceState(), TaskState::TaskRunning);
    StopByHand();
    EXPECT_EQ(OnceState(), TaskState::TaskDone);
}

TEST_F(TaskStartTest, FailedTaskStartDoesNotCutTheNextRecordingShort) {
    StartWindow({MakeTask(L"bad", L"2024-05-01", L"10:00:00", 1)});
    const QString folder = window->Choices().ExportFolder();
    QDir(folder).removeRecursively();
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    SDlgTip::QueueAnswer(SDlgTip::IdOk);
    Arrive(10 * 3600);
    ASSERT_EQ(OnceState(), TaskState::TaskConflict);

    // A recording by hand afterwards runs past the failed task's length and stays the user's.
    ASSERT_TRUE(QFile::remove(folder));
    window->Controller().StartButton();
    ASSERT_TRUE(window->Controller().IsRecording());
    auto* elapsed = window->Window().findChild<QLabel*>(QStringLiteral("txt_time"));
    ASSERT_NE(elapsed, nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !window->Controller().IsRecording() ||
                   elapsed->text() >= QStringLiteral("00:00:02");
        },
        30000));
    EXPECT_TRUE(window->Controller().IsRecording());
    StopByHand();
    EXPECT_EQ(OnceState(), TaskState::TaskConflict);
}

// The first task's start fails and its prompt runs the event loop; the second task, a second
// later, is matched and requested while that prompt is open. Each answer reaches its own task:
// the first ends refused, the second records and ends done.
TEST_F(TaskStartTest, TwoTasksASecondApartEachGetTheirOwnOutcome) {
    StartWindow({MakeTask(L"first", L"2024-05-01", L"10:00:00"),
                 MakeTask(L"second", L"2024-05-01", L"10:00:01")});
    const QString folder = window->Choices().ExportFolder();
    QDir(folder).removeRecursively();
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const auto stateOf = [&](const std::wstring& name) {
        const auto tasks = window->TaskStore().OnceTasks();
        for (const RecordTask& task : tasks.at(L"2024-05-01")) {
            if (task.name == name) {
                return task.state;
            }
        }
        ADD_FAILURE() << "no task named " << std::string(name.begin(), name.end());
        return TaskState::TaskPending;
    };

    // While the failure prompt is open: the second task's pass and request arrive, the export
    // folder comes back, and only then is the prompt answered.
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* prompt = QApplication::activeModalWidget();
        if (prompt == nullptr || answered) {
            return;
        }
        answered = true;
        EXPECT_TRUE(window->TaskStore().RunSchedulerPass(10 * 3600 + 1, L"2024-05-01"));
        QTimer::singleShot(0, window.get(), [this] { window->Controller().StartRequestedTask(); });
        EXPECT_TRUE(QFile::remove(folder));
        QTimer::singleShot(300, prompt, [prompt] {
            prompt->findChild<QAbstractButton*>(QStringLiteral("btn_ok"))->click();
        });
    });
    poll.start(50);
    ASSERT_TRUE(window->TaskStore().RunSchedulerPass(10 * 3600, L"2024-05-01"));
    window->Controller().StartRequestedTask();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    EXPECT_EQ(SDlgTip::LastShown().mainText, QStringLiteral("初始化失败，请联系客服！"));
    EXPECT_EQ(stateOf(L"first"), TaskState::TaskConflict);

    // The second task's request is answered once the prompt is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Controller().IsRecording(); }, 10000));
    EXPECT_EQ(stateOf(L"second"), TaskState::TaskRunning);
    EXPECT_EQ(stateOf(L"first"), TaskState::TaskConflict);

    StopByHand();
    EXPECT_EQ(stateOf(L"second"), TaskState::TaskDone);
    EXPECT_EQ(stateOf(L"first"), TaskState::TaskConflict);
}

} // namespace
