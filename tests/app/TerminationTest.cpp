// The real program ended by a termination signal while a scheduled task records: it ends
// through its own exit path, so the file is finished and listed and the task ends done.
#include "app/CSettingsStore.h"
#include "library/HistoryStore.h"
#include "tasks/CTriggerTask.h"
#include "tasks/SystemTaskClock.h"
#include "tasks/TaskInputRules.h"
#include "tasks/TaskText.h"
#include "tests/support/AudioDecode.h"
#include "tests/support/TempDir.h"
#include "tests/tasks/TaskTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

class TerminationTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (std::getenv("PULSE_SERVER") == nullptr) {
            GTEST_SKIP() << "needs the test environment's sound server (scripts/test-env.sh)";
        }
        testsupport::UsePrivateXdgFolders(dir_.Path());
        testsupport::UsePrivateRuntimeDir(dir_.Path());
    }

    // A one-time task starting `secondsAhead` from now by the real clock, ten minutes long.
    RecordTask AddTaskAhead(int secondsAhead) {
        EXPECT_TRUE(CSettingsStore::EnsureDataFolder());
        const ClockTime start =
            taskinput::PlusSeconds(SystemTaskClock::Instance().Now(), secondsAhead);
        const RecordTask task =
            tasktest::MakeTask(L"signal", tasktext::DateText(start),
                               tasktext::TimeText(start.hour, start.minute, start.second));
        CTriggerTask writer;
        writer.LoadTasks(CSettingsStore::TaskFile().toStdWString());
        EXPECT_TRUE(writer.AddTask(task));
        return task;
    }

    // The task's state as the task file holds it now.
    static TaskState StoredState(const RecordTask& task) {
        CTriggerTask reader;
        reader.LoadTasks(CSettingsStore::TaskFile().toStdWString());
        const auto tasks = reader.OnceTasks()[tasktext::SectionOf(task.startText)];
        return tasks.empty() ? TaskState::TaskPending : tasks.front().state;
    }

    testsupport::TempDir dir_;
};

TEST_P(TerminationTest, SignalDuringATaskRecordingFinishesListsAndEndsTheTask) {
    const RecordTask task = AddTaskAhead(3);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(SONAVERK_EXE), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The task starts by itself and records for a while.
    const bool running = QTest::qWaitFor(
        [&] {
            return StoredState(task) == TaskState::TaskRunning ||
                   program.state() == QProcess::NotRunning;
        },
        30000);
    ASSERT_TRUE(running && program.state() == QProcess::Running) << "the task never started";
    QTest::qWait(2500);

    kill(static_cast<pid_t>(program.processId()), GetParam());
    const bool ended =
        QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 30000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the program did not end on signal " << GetParam();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    // Listed in the history, finished (it decodes), and the task is done.
    const auto entries = HistoryStore(CSettingsStore::HistoryFile()).Load();
    ASSERT_EQ(entries.size(), 1u);
    const auto audio = testsupport::DecodeAudioFile(entries[0].path.toStdString());
    ASSERT_TRUE(audio.ok) << entries[0].path.toStdString() << ": " << audio.error;
    EXPECT_GT(audio.Seconds(), 1.0);
    EXPECT_EQ(StoredState(task), TaskState::TaskDone);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM  ? "SIGTERM"
                                                : info.param == SIGINT ? "SIGINT"
                                                                       : "SIGHUP");
                         });

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
