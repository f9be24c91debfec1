/*
 * Backs the fakes that let a test drive the recording flow without windows or an engine. Each
 * prompt is noted and its callback queued, so the flow stays waiting until the test answers,
 * oldest first. The recorder notes its calls and returns preset results; stopping only posts
 * reports to the controller, which arrive once the test runs the event loop. Task starts are taken
 * from a queue that the test fills.
 */
#include "tests/app/FlowFakes.h"

#include "app/RecordingController.h"

#include <QMetaObject>
#include <gtest/gtest.h>

namespace flowfake {

void FakePrompts::Answer(int result, bool deleteFile) {
    if (waiting_.empty()) {
        ADD_FAILURE() << "no prompt waits for an answer";
        return;
    }
    // Taken off the queue before it runs, so a prompt opened by the answer queues normally and
    // Waiting() no longer counts this one.
    const auto answer = std::move(waiting_.front());
    waiting_.pop_front();
    answer(result, deleteFile);
}

void FakePrompts::CloseOtherDialog() {
    // Cleared before the handler runs: a task start deferred by the dialog runs from there and
    // would still find DialogOpen() true.
    otherDialogOpen = false;
    if (closed_) {
        closed_();
    }
}

void FakePrompts::Ask(const QString& mainText, const QString& secondText,
                      std::function<void(int result)> answered) {
    prompts.push_back({QStringLiteral("ask"), mainText, secondText});
    waiting_.push_back([answered = std::move(answered)](int result, bool) { answered(result); });
}

void FakePrompts::OfferFile(const QString& mainText, const QString& secondText,
                            std::function<void(bool show)> answered) {
    prompts.push_back({QStringLiteral("offer"), mainText, secondText});
    waiting_.push_back(
        [answered = std::move(answered)](int result, bool) { answered(result == 1); });
}

void FakePrompts::ConfirmRemoval(bool withTracks,
                                 std::function<void(std::optional<bool> deleteFile)> answered) {
    // The second text tells whether the prompt said that track files go too.
    prompts.push_back(
        {QStringLiteral("remove"), {}, withTracks ? QStringLiteral("tracks") : QString()});
    // An empty optional means no removal, while false means remove the entry but keep its file.
    waiting_.push_back([answered = std::move(answered)](int result, bool deleteFile) {
        answered(result == 1 ? std::optional<bool>(deleteFile) : std::nullopt);
    });
}

void FakePrompts::ChooseClose(int closeType,
                              std::function<void(std::optional<CloseChoice> choice)> answered) {
    prompts.push_back({QStringLiteral("close"), {}, {}});
    // Only 8 yields no choice; any other result, 2 included, returns closeType.
    waiting_.push_back([closeType, answered = std::move(answered)](int result, bool) {
        answered(result == 8 ? std::nullopt
                             : std::optional<CloseChoice>(CloseChoice{false, closeType}));
    });
}

void FakePrompts::ShowAbout(const QString&, const QString&) {
    prompts.push_back({QStringLiteral("about"), {}, {}});
    // Does nothing when answered, but still counts in Waiting() until then.
    waiting_.push_back([](int, bool) {});
}

StartResult FakeRecorder::Start(const RecordingPlan& plan) {
    calls.push_back(QStringLiteral("start"));
    // Noted before the result is known, so refused starts count too.
    started.push_back(plan.params);
    plans.push_back(plan);
    return startResult;
}

bool FakeRecorder::StartCapture() {
    calls.push_back(QStringLiteral("capture"));
    return captureStarts;
}

std::optional<MarkPlace> FakeRecorder::Mark(const std::string& nameUtf8) {
    calls.push_back(QStringLiteral("mark ") + QString::fromStdString(nameUtf8));
    if (started.empty()) {
        return std::nullopt;
    }
    // The whole recording in one file: the mark lies where the recorded time stands.
    return MarkPlace{seconds, started.back().outputPath, seconds};
}

void FakeRecorder::Stop() {
    calls.push_back(QStringLiteral("stop"));
    // With no controller nothing is reported, and the test must end the recording itself.
    if (controller == nullptr) {
        return;
    }
    // Queued, as the bridge queues the worker's reports: the controller delivers them itself.
    RecordingController* target = controller;
    // Events posted to one receiver at equal priority arrive in posting order: files, then the
    // extra report, then the end.
    for (const auto& [path, fileSeconds] : filesAtStop) {
        QMetaObject::invokeMethod(
            target, [target, path, fileSeconds] { target->OnFileFinished(path, fileSeconds); },
            Qt::QueuedConnection);
    }
    if (reportAtStop) {
        QMetaObject::invokeMethod(
            target, [target, report = reportAtStop] { report(*target); }, Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        target, [target] { target->OnRecordEnded(false); }, Qt::QueuedConnection);
}

std::optional<int> FakeRecorder::Play(const QString& path, long long startMs) {
    calls.push_back(QStringLiteral("play"));
    positionMs = startMs;
    if (!playStarts) {
        return std::nullopt;
    }
    played.push_back(path);
    // The first playback is 1; a refused one uses up no number.
    return ++playbackGeneration;
}

std::optional<RecordTask> FakeTasks::TakeStartRequest() {
    if (requests.empty()) {
        return std::nullopt;
    }
    RecordTask task = requests.front();
    requests.pop_front();
    return task;
}

} // namespace flowfake
