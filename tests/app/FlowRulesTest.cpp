// The recording flow's rules, fast: the real controller, choices and recordings list against a
// view, prompts the test answers, a recorder that reports as the engine does, and the
// scheduler's task starts. The real windows, engine and sound server are proven end to end by
// the flow tests.
#include "app/AppCommand.h"
#include "app/CSettingsStore.h"
#include "app/DesktopCommand.h"
#include "app/RecordingChoices.h"
#include "app/RecordingController.h"
#include "app/RecordingFailureText.h"
#include "app/RecordingPlanner.h"
#include "library/HistoryKeeper.h"
#include "library/MainAdapter.h"
#include "library/RecordingMarks.h"
#include "tests/app/FlowFakes.h"
#include "tests/support/TempDir.h"
#include "tests/tasks/TaskTestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using flowfake::FakePrompts;
using flowfake::FakeRecorder;
using flowfake::FakeTasks;
using flowfake::FakeView;
using flowfake::MemoryLog;

QString Q(const std::filesystem::path& p) {
    return QFile::decodeName(QByteArray::fromStdString(p.string()));
}

class FlowRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        choices.SetExportFolder(Q(dir / "export"));
        history.Load();
        controller.SetList(&list);
        recorder.controller = &controller;
        QObject::connect(&controller, &RecordingController::StateChanged,
                         [this](RecordingState state) { states.push_back(state); });
    }

    // A file in the export folder, listed at the top as a finished recording is.
    QString ListFile(const QString& name) {
        const QString path = choices.ExportFolder() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
        list.AddRecording(path, QStringLiteral("00:00:01"), QStringLiteral("0.01M"),
                          QStringLiteral("2024-5-1  12:00:00"));
        return path;
    }

    std::vector<QString> PromptTexts() const {
        std::vector<QString> texts;
        for (const flowfake::Prompt& prompt : prompts.prompts) {
            texts.push_back(prompt.kind + QLatin1Char(' ') + prompt.mainText);
        }
        return texts;
    }

    // A click on row `row`'s play button, as the list's view asks it of the flow.
    bool Play(int row) { return controller.PlayEntry(list.EntryAt(row).path); }

    // Hands the controller the reports the recorder queued, as the event loop does.
    static void DeliverReports() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

    std::vector<bool> Flags() const {
        std::vector<bool> flags;
        for (int i = 0; i < list.Count(); ++i) {
            flags.push_back(list.PlayFlag(i));
        }
        return flags;
    }

    testsupport::TempDir dir;
    FakeView view;
    FakePrompts prompts;
    MemoryLog log;
    FakeRecorder recorder;
    FakeTasks tasks;
    RecordingChoices choices;
    AppSettings settings;
    RecordingPlanner planner{choices, settings};
    MainAdapter list;
    HistoryKeeper history{list, Q(dir / "history.ini")};
    RecordingController controller{recorder, view, prompts, log, planner, tasks};
    std::vector<RecordingState> states;
};

} // namespace

TEST_F(FlowRulesTest, StartPauseResumeAndStopOfferTheFinishedFile) {
    choices.SelectFormat(2); // OGG
    choices.SelectSource(0);
    ASSERT_TRUE(controller.Start());
    ASSERT_EQ(recorder.started.size(), 1u);
    const RecordParams& params = recorder.started[0];
    const QString path = QString::fromStdWString(params.outputPath);
    EXPECT_TRUE(path.startsWith(choices.ExportFolder() + QLatin1Char('/'))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".ogg")));
    EXPECT_EQ(params.source, RecordSource::Microphone);
    EXPECT_EQ(params.sampleRate, choices.Params().sampleRate);
    EXPECT_EQ(controller.State(), RecordingState::Recording);

    EXPECT_TRUE(controller.TogglePause());
    EXPECT_EQ(controller.State(), RecordingState::Paused);
    EXPECT_TRUE(controller.TogglePause());

    const QString finished = choices.ExportFolder() + QStringLiteral("/done.ogg");
    recorder.filesAtStop = {{finished, 2.0}};
    EXPECT_TRUE(controller.Stop());
    EXPECT_EQ(controller.State(), RecordingState::Idle) << "idle once stopped";
    DeliverReports();
    prompts.Answer(1); // "前往导出文件位置"
    // The file is listed before the prompt offers it, and the prompt offers that file.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.EntryAt(0).path, finished);
    EXPECT_EQ(list.EntryAt(0).durationText, QStringLiteral("00:00:02"));
    EXPECT_EQ(PromptTexts(), std::vector<QString>{QStringLiteral("offer 录制成功！")});
    EXPECT_EQ(view.revealed, std::vector<QString>{finished});
    EXPECT_EQ(states,
              (std::vector<RecordingState>{RecordingState::Recording, RecordingState::Paused,
                                           RecordingState::Recording, RecordingState::Idle}));
    EXPECT_EQ(recorder.calls,
              (std::vector<QString>{"start", "capture", "pause", "resume", "stop"}));
    EXPECT_FALSE(controller.Stop()) << "nothing to stop once idle";
    EXPECT_FALSE(controller.TogglePause()) << "nothing to pause once idle";
}

// Every start hands the recorder one whole plan, built then: the window's choices, a task's or
// a call's, with the settings' split, microphone source, chosen applications, tracks and sound
// as they are at that start. A call's recording takes the call's program alone only when
// applications are chosen, and nothing of it is left for the next recording.
// A mark is named by its place among the recording's marks and kept in the mark store at once,
// under the file the recorder names at its time there; numbering starts again with each
// recording; idle there is nothing to mark; an open prompt does not refuse it; a file whose
// marks could not be written is logged.
TEST_F(FlowRulesTest, MarksAreNamedInOrderAndKeptAtOnce) {
    RecordingMarkStore marks(Q(dir / "marks"));
    controller.SetMarkStore(&marks);
    EXPECT_FALSE(controller.Mark()); // idle
    ASSERT_TRUE(controller.Start());
    const QString path = QString::fromStdWString(recorder.started.back().outputPath);
    recorder.seconds = 1.5;
    EXPECT_TRUE(controller.Mark());
    recorder.seconds = 4.25;
    EXPECT_TRUE(controller.Mark());
    EXPECT_EQ(marks.Read(path), (QList<RecordingMark>{{1500, QStringLiteral("标记 1")},
                                                      {4250, QStringLiteral("标记 2")}}));
    EXPECT_TRUE(controller.TogglePause());
    recorder.seconds = 5.0;
    EXPECT_TRUE(controller.Mark()); // paused: where it paused
    EXPECT_EQ(marks.Read(path).size(), 3);

    recorder.filesAtStop = {{path, 5.0}};
    EXPECT_TRUE(controller.StopQuietly());
    DeliverReports();
    EXPECT_FALSE(controller.Mark());

    marks.Remove(path); // the next recording may get the same name within the same second
    ASSERT_TRUE(controller.Start());
    const QString next = QString::fromStdWString(recorder.started.back().outputPath);
    recorder.seconds = 0.5;
    prompts.otherDialogOpen = true; // pause is refused; a mark changes nothing it is about
    EXPECT_TRUE(controller.WaitingForAnswer());
    EXPECT_FALSE(controller.TogglePause());
    EXPECT_TRUE(controller.Mark());
    EXPECT_EQ(marks.Read(next), (QList<RecordingMark>{{500, QStringLiteral("标记 1")}}));

    controller.OnMarksNotWritten(next, QStringLiteral("the disk is full"));
    ASSERT_FALSE(log.records.empty());
    EXPECT_TRUE(log.records.back().contains(next));
    EXPECT_TRUE(log.records.back().contains(QStringLiteral("the disk is full")));
}

TEST_F(FlowRulesTest, EveryStartHandsTheRecorderOneWholePlan) {
    enum class From { Choices, Task, Call };
    const struct Case {
        const char* name;
        From from;
        // The settings at the start.
        bool split;
        double splitMinutes;
        const char* micSource;
        QStringList apps;
        bool tracks;
        bool echoCancel;
        // The plan expected besides them.
        RecordSource source;
        const char* extension;
        std::vector<std::string> plannedApps;
    } cases[] = {
        {"call with applications chosen",
         From::Call,
         true,
         1.0,
         "usb_mic",
         {QStringLiteral("firefox"), QStringLiteral("obs")},
         false,
         true,
         RecordSource::SystemSound,
         ".wav",
         {"callbox"}},
        {"choices after that call",
         From::Choices,
         true,
         2.5,
         "headset_mic",
         {QStringLiteral("firefox"), QStringLiteral("obs")},
         true,
         false,
         RecordSource::SystemSound,
         ".wav",
         {"firefox", "obs"}},
        {"call without applications",
         From::Call,
         false,
         5.0,
         "",
         {},
         false,
         true,
         RecordSource::SystemSound,
         ".wav",
         {}},
        {"task",
         From::Task,
         false,
         7.0,
         "",
         {QStringLiteral("telegram-desktop")},
         true,
         true,
         RecordSource::Microphone,
         ".ogg",
         {"telegram-desktop"}},
    };
    choices.SelectSource(1); // system sound
    choices.SelectFormat(1); // WAV
    for (const Case& c : cases) {
        settings.split = c.split;
        settings.splitMinutes = c.splitMinutes;
        settings.micSource = QString::fromUtf8(c.micSource);
        settings.captureApps = c.apps;
        settings.tracks = c.tracks;
        settings.stereoSplit = c.tracks;
        settings.echoCancel = c.echoCancel;
        settings.levelSides = !c.echoCancel;
        settings.noiseReduce = c.tracks;
        const std::size_t starts = recorder.plans.size();
        switch (c.from) {
        case From::Choices:
            ASSERT_TRUE(controller.Start()) << c.name;
            break;
        case From::Task: {
            RecordTask task = tasktest::MakeTask(L"plan", L"2024-05-01", L"09:00:00", 30);
            task.format = L"ogg";
            task.source = RecordSource::Microphone;
            tasks.requests.push_back(task);
            controller.StartRequestedTask();
            ASSERT_TRUE(controller.IsRecording()) << c.name;
            break;
        }
        case From::Call:
            ASSERT_TRUE(controller.StartPlanned(
                planner.FromCall(QStringLiteral("callbox"), QDateTime::currentDateTime())))
                << c.name;
            break;
        }
        ASSERT_EQ(recorder.plans.size(), starts + 1) << c.name;
        const RecordingPlan& plan = recorder.plans.back();
        const QString path = QString::fromStdWString(plan.params.outputPath);
        EXPECT_TRUE(path.startsWith(choices.ExportFolder() + QLatin1Char('/'))) << c.name;
        EXPECT_TRUE(path.endsWith(QString::fromUtf8(c.extension))) << c.name;
        EXPECT_EQ(plan.params.source, c.source) << c.name;
        EXPECT_EQ(plan.split, c.split) << c.name;
        EXPECT_DOUBLE_EQ(plan.splitMinutes, c.splitMinutes) << c.name;
        EXPECT_EQ(plan.microphoneSource, c.micSource) << c.name;
        EXPECT_EQ(plan.captureApps, c.plannedApps) << c.name;
        EXPECT_EQ(plan.params.tracks, c.tracks) << c.name;
        EXPECT_EQ(plan.params.stereoSplit, c.tracks) << c.name;
        EXPECT_EQ(plan.params.echoCancel, c.echoCancel) << c.name;
        EXPECT_EQ(plan.params.levelSides, !c.echoCancel) << c.name;
        EXPECT_EQ(plan.params.noiseReduce, c.tracks) << c.name;
        ASSERT_TRUE(controller.StopQuietly()) << c.name;
    }
}

TEST_F(FlowRulesTest, RecordingTriggersAreRefusedWhileAnAnswerIsAwaited) {
    const std::vector<std::pair<const char*, std::function<void()>>> triggers = {
        {"start/stop", [this] { EXPECT_FALSE(controller.ToggleStartStop()); }},
        {"pause", [this] { EXPECT_FALSE(controller.TogglePause()); }},
        {"stop", [this] { EXPECT_FALSE(controller.Stop()); }},
        {"stop quietly", [this] { EXPECT_FALSE(controller.StopQuietly()); }},
        {"start button", [this] { controller.StartButton(); }},
        {"call's start",
         [this] {
             EXPECT_FALSE(controller.StartPlanned(
                 planner.FromCall(QStringLiteral("callbox"), QDateTime::currentDateTime())));
         }},
    };
    // What is awaited: the answer of the flow's own prompt (a file found missing, or playing
    // refused while recording), or another dialog of the program.
    for (const bool ownPrompt : {true, false}) {
        for (const bool recording : {false, true}) {
            if (recording) {
                ASSERT_TRUE(controller.ToggleStartStop());
            }
            if (ownPrompt) {
                const QString path = ListFile(QStringLiteral("waiting.mp3"));
                QFile::remove(path);
                controller.PlayEntry(path);
                ASSERT_EQ(prompts.Waiting(), 1);
            } else {
                prompts.otherDialogOpen = true;
            }
            EXPECT_TRUE(controller.WaitingForAnswer());
            const std::vector<QString> calls = recorder.calls;
            const std::size_t shown = prompts.prompts.size();
            for (const auto& [name, trigger] : triggers) {
                trigger();
                EXPECT_EQ(recorder.calls, calls) << name;
                EXPECT_EQ(controller.IsRecording(), recording) << name;
            }
            EXPECT_EQ(prompts.prompts.size(), shown) << "no prompt for a refused trigger";
            if (ownPrompt) {
                prompts.Answer(1);
            } else {
                prompts.CloseOtherDialog();
            }
            EXPECT_FALSE(controller.WaitingForAnswer());
            if (recording) {
                recorder.controller = nullptr; // no offer: the recording just ends
                ASSERT_TRUE(controller.StopQuietly());
                controller.OnRecordEnded(false);
                recorder.controller = &controller;
            }
        }
    }
}

// While an answer is awaited, the one rule per trigger: commands are refused, a task's start
// waits and runs from the answer, and what the engine reports is handled at once.
TEST_F(FlowRulesTest, WhileAnAnswerIsAwaitedEachTriggerFollowsItsRule) {
    using Trigger = RecordingController::Trigger;
    using WhileWaiting = RecordingController::WhileWaiting;
    EXPECT_EQ(RecordingController::RuleWhileWaiting(Trigger::Command), WhileWaiting::Refused);
    EXPECT_EQ(RecordingController::RuleWhileWaiting(Trigger::TaskStart), WhileWaiting::Deferred);
    EXPECT_EQ(RecordingController::RuleWhileWaiting(Trigger::Report), WhileWaiting::Handled);

    // A task start, deferred by the flow's own prompt and by another dialog.
    for (const bool ownPrompt : {true, false}) {
        tasks.states.clear();
        tasks.requests.push_back(tasktest::MakeTask(L"waits", L"2024-05-01", L"09:00:00", 30));
        if (ownPrompt) {
            recorder.captureStarts = false; // "启动失败，请联系客服！" waits for its answer
            ASSERT_FALSE(controller.Start());
            recorder.captureStarts = true;
        } else {
            prompts.otherDialogOpen = true;
        }
        const std::size_t starts = recorder.started.size();
        controller.StartRequestedTask();
        EXPECT_EQ(recorder.started.size(), starts) << "nothing starts while waiting";
        EXPECT_EQ(tasks.requests.size(), 1u);
        if (ownPrompt) {
            prompts.Answer(1);
        } else {
            prompts.CloseOtherDialog();
        }
        EXPECT_TRUE(controller.IsRecording()) << ownPrompt;
        EXPECT_TRUE(tasks.requests.empty());
        EXPECT_EQ(tasks.states, (std::vector<std::pair<std::wstring, TaskState>>{
                                    {L"waits", TaskState::TaskRunning}}));

        // The recording finishes while a prompt waits: listed and ended at once, then offered.
        const QString path = ListFile(QStringLiteral("refused.mp3"));
        controller.PlayEntry(path); // "录制过程中无法播放！"
        ASSERT_EQ(prompts.Waiting(), 1);
        const QString finished =
            choices.ExportFolder() + QStringLiteral("/task%1.mp3").arg(ownPrompt);
        controller.OnFileFinished(finished, 1.0);
        controller.OnDiskFull();
        controller.OnRecordEnded(true);
        EXPECT_EQ(list.EntryAt(0).path, finished);
        EXPECT_EQ(controller.State(), RecordingState::Idle);
        EXPECT_EQ(tasks.states.back(), std::make_pair(std::wstring(L"waits"), TaskState::TaskDone));
        EXPECT_EQ(prompts.prompts.back().mainText, QStringLiteral("磁盘空间不足，录制结束！"));
        prompts.Answer(1);
        prompts.Answer(1); // the offer: its file is shown
        EXPECT_EQ(view.revealed.back(), finished);
        EXPECT_EQ(prompts.Waiting(), 0);
    }
}

TEST_F(FlowRulesTest, TheStartButtonIsRefusedWhileAnEntryPlaysButTheHotkeyStarts) {
    ListFile(QStringLiteral("a.mp3"));
    ASSERT_TRUE(Play(0));
    controller.StartButton();
    EXPECT_EQ(PromptTexts(), std::vector<QString>{QStringLiteral("ask 播放过程中无法录制！")});
    EXPECT_TRUE(recorder.started.empty());
    prompts.Answer(1);

    EXPECT_TRUE(controller.ToggleStartStop());
    EXPECT_EQ(recorder.started.size(), 1u);
}

TEST_F(FlowRulesTest, FailedStartsTellTheirCauseAndStayIdle) {
    struct Case {
        StartResult result;
        bool captureStarts;
        QString prompt;
        QString secondLine;
    };
    const std::vector<Case> cases = {
        {StartResult::NoMicrophone, true, "找不到麦克风设备！", "请尝试更换录制声源或联系客服!"},
        {StartResult::NoSpeaker, true, "找不到扬声器设备！", "请尝试更换录制声源或联系客服!"},
        // The second line names the export folder and what is wrong with it.
        {StartResult::OutputFailed, true, "初始化失败，请联系客服！",
         RecordingFailureText::OutputFolderLine(choices.ExportFolder(), 0)},
        {StartResult::Ok, false, "启动失败，请联系客服！", {}},
    };
    std::size_t records = 0;
    for (const Case& c : cases) {
        prompts.prompts.clear();
        recorder.startResult = c.result;
        recorder.captureStarts = c.captureStarts;
        EXPECT_FALSE(controller.Start()) << c.prompt.toStdString();
        EXPECT_EQ(controller.State(), RecordingState::Idle);
        ASSERT_EQ(prompts.prompts.size(), 1u);
        EXPECT_EQ(prompts.prompts[0].mainText, c.prompt);
        EXPECT_EQ(prompts.prompts[0].secondText, c.secondLine);
        prompts.Answer(1);
        // Each failed start leaves one record in the flow's log.
        EXPECT_EQ(log.records.size(), ++records) << c.prompt.toStdString();
    }
    EXPECT_TRUE(states.empty());
}

TEST_F(FlowRulesTest, RecordingsThatEndByThemselvesOfferTheirFileWithTheirCause) {
    struct Case {
        const char* name;
        std::function<void()> report;
        QString mainText;
        QString secondText;
        const char* signal;
    };
    const auto writeFailure = [](WriteFailure cause) {
        return RecordingFailureText::WriteFailedMain(cause);
    };
    const std::vector<Case> cases = {
        {"full disk",
         [this] { controller.OnDiskFull(); },
         "磁盘空间不足，录制结束！",
         {},
         SIGNAL(StoppedByFullDisk())},
        {"no permission",
         [this] { controller.OnWriteFailed(static_cast<int>(WriteFailure::NoPermission)); },
         writeFailure(WriteFailure::NoPermission),
         RecordingFailureText::WriteFailedDetail(WriteFailure::NoPermission),
         SIGNAL(StoppedByWriteError())},
        {"file too large",
         [this] { controller.OnWriteFailed(static_cast<int>(WriteFailure::FileTooLarge)); },
         writeFailure(WriteFailure::FileTooLarge),
         RecordingFailureText::WriteFailedDetail(WriteFailure::FileTooLarge),
         SIGNAL(StoppedByWriteError())},
    };
    for (const Case& c : cases) {
        prompts.prompts.clear();
        view.revealed.clear();
        QSignalSpy told(&controller, c.signal);
        ASSERT_TRUE(controller.Start()) << c.name;
        const QString finished = choices.ExportFolder() + QStringLiteral("/%1.mp3").arg(c.name);
        controller.OnFileFinished(finished, 1.0);
        c.report();
        controller.OnRecordEnded(false);
        EXPECT_EQ(told.count(), 1) << c.name;
        ASSERT_EQ(prompts.prompts.size(), 1u) << c.name;
        EXPECT_EQ(prompts.prompts[0].kind, QStringLiteral("offer"));
        EXPECT_EQ(prompts.prompts[0].mainText, c.mainText) << c.name;
        EXPECT_EQ(prompts.prompts[0].secondText, c.secondText) << c.name;
        prompts.Answer(1); // "前往导出文件位置"
        EXPECT_EQ(view.revealed, std::vector<QString>{finished}) << c.name;
        EXPECT_EQ(controller.State(), RecordingState::Idle);
    }

    // A full disk found while Stop finishes the file is told once, without "录制成功！".
    prompts.prompts.clear();
    view.revealed.clear();
    ASSERT_TRUE(controller.Start());
    recorder.filesAtStop = {{choices.ExportFolder() + QStringLiteral("/last.mp3"), 1.0}};
    recorder.reportAtStop = [](RecordingController& flow) { flow.OnDiskFull(); };
    EXPECT_TRUE(controller.Stop());
    DeliverReports();
    EXPECT_EQ(PromptTexts(),
              std::vector<QString>{QStringLiteral("offer 磁盘空间不足，录制结束！")});
    prompts.Answer(2);
    EXPECT_TRUE(view.revealed.empty());
}

TEST_F(FlowRulesTest, ATaskStartTakesItsChoicesArmsItsLengthAndEndsDone) {
    RecordTask task = tasktest::MakeTask(L"晨会", L"2024-05-01", L"09:00:00", 30);
    task.format = L"ogg";
    task.source = RecordSource::Microphone;
    task.sampleRate = 22050;
    task.channels = 1;
    task.bitrateIndex = 3;
    tasks.requests.push_back(task);
    QSignalSpy started(&controller, &RecordingController::TaskStarted);
    QSignalSpy finished(&controller, &RecordingController::TaskFinished);

    controller.StartRequestedTask();
    ASSERT_EQ(recorder.started.size(), 1u);
    const RecordParams& params = recorder.started[0];
    EXPECT_TRUE(QString::fromStdWString(params.outputPath).endsWith(QStringLiteral(".ogg")));
    EXPECT_EQ(params.source, RecordSource::Microphone);
    EXPECT_EQ(params.sampleRate, 22050);
    EXPECT_EQ(params.channels, 1);
    EXPECT_EQ(choices.BitratePosition(), 3);
    EXPECT_EQ(recorder.calls.back(), QStringLiteral("arm 30"));
    EXPECT_EQ(started.count(), 1);

    controller.OnRecordEnded(true);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(tasks.states,
              (std::vector<std::pair<std::wstring, TaskState>>{{L"晨会", TaskState::TaskRunning},
                                                               {L"晨会", TaskState::TaskDone}}));
}

TEST_F(FlowRulesTest, ATaskStartWaitsForAnOpenPromptAndConflictsWithARecordingOrPlayback) {
    tasks.requests.push_back(tasktest::MakeTask(L"waits", L"2024-05-01", L"09:00:00", 30));
    prompts.otherDialogOpen = true;
    controller.StartRequestedTask();
    EXPECT_TRUE(recorder.started.empty()) << "nothing starts while the prompt is open";
    EXPECT_EQ(tasks.requests.size(), 1u);
    prompts.CloseOtherDialog();
    EXPECT_TRUE(controller.IsRecording());
    EXPECT_TRUE(tasks.requests.empty());

    // Busy: a recording (the task's own, still running) or a playing entry.
    for (const bool playing : {false, true}) {
        if (playing) {
            controller.OnRecordEnded(true);
            ListFile(QStringLiteral("p.mp3"));
            ASSERT_TRUE(Play(0));
        }
        tasks.states.clear();
        const std::size_t starts = recorder.started.size();
        QSignalSpy conflict(&controller, &RecordingController::TaskConflict);
        tasks.requests.push_back(tasktest::MakeTask(L"busy", L"2024-05-01", L"10:00:00", 30));
        controller.StartRequestedTask();
        EXPECT_EQ(conflict.count(), 1) << playing;
        EXPECT_EQ(recorder.started.size(), starts) << playing;
        EXPECT_EQ(tasks.states, (std::vector<std::pair<std::wstring, TaskState>>{
                                    {L"busy", TaskState::TaskConflict}}))
            << playing;
    }
}

TEST_F(FlowRulesTest, ListActionsFindTheirEntryAgainAfterThePrompt) {
    // The entry went while the removal was asked: nothing is removed, no file deleted.
    const QString gone = ListFile(QStringLiteral("gone.mp3"));
    EXPECT_TRUE(controller.RemoveEntry(list.EntryAt(0).path));
    list.RemoveEntry(0);
    prompts.Answer(1, true); // with its file
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(QFile::exists(gone));

    // A recording was listed above it meanwhile: the entry asked about goes, with its file.
    const QString asked = ListFile(QStringLiteral("asked.mp3"));
    EXPECT_TRUE(controller.RemoveEntry(list.EntryAt(0).path));
    ListFile(QStringLiteral("new.mp3"));
    prompts.Answer(1, true);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.EntryAt(0).ShownName(), QStringLiteral("new.mp3"));
    EXPECT_FALSE(QFile::exists(asked));

    // A file found missing: its entry goes, wherever it is after the prompt.
    const QString missing = ListFile(QStringLiteral("missing.mp3"));
    QFile::remove(missing);
    EXPECT_TRUE(Play(0));
    ListFile(QStringLiteral("newer.mp3"));
    EXPECT_NE(list.IndexOfPath(missing), -1) << "the entry stays until the prompt is answered";
    prompts.Answer(1);
    EXPECT_EQ(prompts.prompts.back().mainText, QStringLiteral("找不到音频文件！"));
    EXPECT_EQ(list.IndexOfPath(missing), -1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(recorder.played.empty());
}

// The controller alone decides what plays; the list shows its mark.
TEST_F(FlowRulesTest, PlayMarksFollowTheClicks) {
    for (const char* name : {"file0.mp3", "file1.mp3", "file2.mp3", "file3.mp3"}) {
        ListFile(QLatin1String(name));
    }
    Play(0);
    EXPECT_EQ(list.Playing(), 0);
    EXPECT_EQ(controller.PlayingRow(), 0);

    // Another row while one plays: only the new one shows the stop look.
    Play(2);
    EXPECT_EQ(list.Playing(), 2);
    EXPECT_EQ(Flags(), (std::vector<bool>{false, false, true, false}));

    // The playing row again: stopped.
    Play(2);
    EXPECT_EQ(list.Playing(), -1);
    EXPECT_EQ(Flags(), std::vector<bool>(4, false));

    // A refused start leaves no row marked.
    recorder.playStarts = false;
    Play(1);
    EXPECT_EQ(list.Playing(), -1);
    EXPECT_EQ(Flags(), std::vector<bool>(4, false));
    EXPECT_EQ(recorder.played, (std::vector<QString>{list.EntryAt(0).path, list.EntryAt(2).path}));

    // The end of an earlier playback changes nothing; the end of this one clears the mark.
    recorder.playStarts = true;
    Play(3);
    controller.OnPlaybackDone(recorder.playbackGeneration - 1);
    EXPECT_EQ(list.Playing(), 3);
    controller.OnPlaybackDone(recorder.playbackGeneration);
    EXPECT_EQ(list.Playing(), -1);
    EXPECT_EQ(controller.PlayingRow(), -1);

    // While recording nothing plays.
    ASSERT_TRUE(controller.Start());
    EXPECT_FALSE(Play(1));
    EXPECT_EQ(prompts.prompts.back().mainText, QStringLiteral("录制过程中无法播放！"));
    EXPECT_EQ(list.Playing(), -1);
}

// The player below the list asks the flow as the rows do: it plays an entry from a moment
// (stopping another), pauses, resumes and seeks only the entry playing, follows its rename,
// and plays nothing while recording.
TEST_F(FlowRulesTest, ThePlayerPlaysFromAMomentPausesAndSeeksTheEntryPlaying) {
    const QString first = ListFile(QStringLiteral("first.wav"));
    const QString second = ListFile(QStringLiteral("second.wav"));
    int changes = 0;
    QObject::connect(&controller, &RecordingController::PlaybackChanged, [&] { ++changes; });
    EXPECT_FALSE(controller.TogglePlaybackPause());
    EXPECT_FALSE(controller.SeekPlayback(1000));

    ASSERT_TRUE(controller.PlayEntryFrom(first, 4000));
    EXPECT_EQ(recorder.played, std::vector<QString>{first});
    EXPECT_EQ(recorder.positionMs, 4000);
    EXPECT_EQ(controller.PlayingPath(), first);
    EXPECT_EQ(list.Playing(), list.IndexOfPath(first));
    EXPECT_EQ(changes, 1);

    ASSERT_TRUE(controller.TogglePlaybackPause());
    EXPECT_TRUE(recorder.playbackPaused);
    EXPECT_TRUE(controller.PlaybackPaused());
    ASSERT_TRUE(controller.SeekPlayback(1500));
    EXPECT_EQ(controller.PlaybackPositionMs(), 1500);
    ASSERT_TRUE(controller.TogglePlaybackPause());
    EXPECT_FALSE(recorder.playbackPaused);
    EXPECT_EQ(changes, 3);

    // Another entry from its start: the first one stops first.
    recorder.calls.clear();
    ASSERT_TRUE(controller.PlayEntryFrom(second, 0));
    EXPECT_EQ(recorder.calls,
              (std::vector<QString>{QStringLiteral("stop playback"), QStringLiteral("play")}));
    EXPECT_EQ(controller.PlayingPath(), second);
    EXPECT_FALSE(controller.PlaybackPaused());

    // Renamed while it plays: the player follows the entry's new file.
    QString renamedFrom, renamedTo;
    QObject::connect(&controller, &RecordingController::EntryRenamed,
                     [&](const QString& from, const QString& to) {
                         renamedFrom = from;
                         renamedTo = to;
                     });
    ASSERT_TRUE(controller.RenameEntry(second, QStringLiteral("renamed.wav")));
    EXPECT_EQ(renamedFrom, second);
    EXPECT_EQ(renamedTo, controller.PlayingPath());
    EXPECT_TRUE(controller.PlayingPath().endsWith(QStringLiteral("/renamed.wav")));

    // While recording nothing plays from the player either (the hotkey's start left the
    // entry playing; asking for another stops it and is refused).
    ASSERT_TRUE(controller.Start());
    EXPECT_FALSE(controller.PlayEntryFrom(first, 2000));
    EXPECT_EQ(prompts.prompts.back().mainText, QStringLiteral("录制过程中无法播放！"));
    EXPECT_TRUE(controller.PlayingPath().isEmpty());
}

// Every source names its commands by its own codes; each code maps to one command.
TEST(AppCommands, EachSourceCodeMapsToItsCommand) {
    using C = AppCommand;
    const std::vector<std::pair<std::optional<AppCommand>, std::optional<AppCommand>>> cases = {
        // hotkeys 0, 1, 2, 3
        {AppCommands::ForHotkey(0), C::StartStop},
        {AppCommands::ForHotkey(1), C::PauseResume},
        {AppCommands::ForHotkey(2), C::ToggleFlow},
        {AppCommands::ForHotkey(3), C::Mark},
        {AppCommands::ForHotkey(4), std::nullopt},
        // main menu 1 to 4 and 8, tray menu 5 to 7 and 9
        {AppCommands::ForMenu(1), C::Tutorial},
        {AppCommands::ForMenu(2), C::CheckUpdate},
        {AppCommands::ForMenu(3), C::Feedback},
        {AppCommands::ForMenu(4), C::About},
        {AppCommands::ForMenu(5), C::HideFlow},
        {AppCommands::ForMenu(6), C::ShowMain},
        {AppCommands::ForMenu(7), C::Exit},
        {AppCommands::ForMenu(8), C::TaskList},
        {AppCommands::ForMenu(9), C::Mark},
        {AppCommands::ForMenu(0), std::nullopt},
        // floating window 0 stop, 1 start or pause, 2 exit, 3 hide, 4 open, 5 double click,
        // 6 mark
        {AppCommands::ForFlow(0), C::Stop},
        {AppCommands::ForFlow(1), C::FlowStartOrPause},
        {AppCommands::ForFlow(2), C::Exit},
        {AppCommands::ForFlow(3), C::HideFlow},
        {AppCommands::ForFlow(4), C::ShowMain},
        {AppCommands::ForFlow(5), C::ToggleMain},
        {AppCommands::ForFlow(6), C::Mark},
        // command line
        {AppCommands::ForDesktop(DesktopCommand::StartStop), C::StartStop},
        {AppCommands::ForDesktop(DesktopCommand::Start), C::Start},
        {AppCommands::ForDesktop(DesktopCommand::PauseResume), C::PauseResume},
        {AppCommands::ForDesktop(DesktopCommand::Stop), C::Stop},
        {AppCommands::ForDesktop(DesktopCommand::ToggleFlow), C::ToggleFlow},
        {AppCommands::ForDesktop(DesktopCommand::Show), C::ShowMain},
        {AppCommands::ForDesktop(DesktopCommand::Mark), C::Mark},
        {AppCommands::ForDesktop(DesktopCommand::Status), std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
    }
}
