#include "tests/app/FlowFakes.h"

#include "app/RecordingController.h"

#include <QMetaObject>

namespace flowfake {

void FakeView::Opened() {
    promptOpen = true;
    if (during) {
        during();
    }
    promptOpen = false;
}

int FakeView::Ask(const QString& mainText, const QString& secondText) {
    prompts.push_back({QStringLiteral("ask"), mainText, secondText});
    Opened();
    return askAnswer;
}

bool FakeView::OfferFile(const QString& mainText, const QString& secondText) {
    prompts.push_back({QStringLiteral("offer"), mainText, secondText});
    Opened();
    return offerAnswer;
}

std::optional<bool> FakeView::ConfirmRemoval(bool withTracks) {
    // The second text tells whether the prompt said that track files go too.
    prompts.push_back(
        {QStringLiteral("remove"), {}, withTracks ? QStringLiteral("tracks") : QString()});
    Opened();
    return removalAnswer;
}

StartResult FakeRecorder::Start(const RecordingPlan& plan) {
    calls.push_back(QStringLiteral("start"));
    started.push_back(plan.params);
    plans.push_back(plan);
    return startResult;
}

bool FakeRecorder::StartCapture() {
    calls.push_back(QStringLiteral("capture"));
    return captureStarts;
}

void FakeRecorder::Stop() {
    calls.push_back(QStringLiteral("stop"));
    if (controller == nullptr) {
        return;
    }
    // Queued, as the bridge queues the worker's reports: the controller delivers them itself.
    RecordingController* target = controller;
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

std::optional<int> FakeRecorder::Play(const QString& path) {
    calls.push_back(QStringLiteral("play"));
    if (!playStarts) {
        return std::nullopt;
    }
    played.push_back(path);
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
