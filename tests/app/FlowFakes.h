#pragma once
// Stand-ins for the recording flow's fast tests: a view that answers prompts from the test, a
// recorder that records what it was asked and reports as the engine does (queued to the
// controller), and the scheduler's task starts. UI thread only.
#include "app/IRecorder.h"
#include "app/IRecordingView.h"
#include "app/ITaskStarts.h"

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class RecordingController;

namespace flowfake {

struct Prompt {
    QString kind; // "ask", "offer" or "remove"
    QString mainText;
    QString secondText;
};

class FakeView : public IRecordingView {
public:
    // The answer of each prompt kind; `during` runs while the prompt is open (before it ends).
    int askAnswer = 1;
    bool offerAnswer = false;
    std::optional<bool> removalAnswer = false;
    std::function<void()> during;
    bool promptOpen = false;

    std::vector<Prompt> prompts;
    std::vector<QString> revealed;
    int listChanges = 0;

    int Ask(const QString& mainText, const QString& secondText) override;
    bool OfferFile(const QString& mainText, const QString& secondText) override;
    std::optional<bool> ConfirmRemoval(bool withTracks) override;
    bool PromptOpen() const override { return promptOpen; }
    void ListChanged() override { ++listChanges; }
    void RevealFile(const QString& path) override { revealed.push_back(path); }

private:
    void Opened();
};

class FakeRecorder : public IRecorder {
public:
    StartResult startResult = StartResult::Ok;
    bool captureStarts = true;
    bool playStarts = true;
    // What Stop reports, queued to the controller as the engine's bridge does: the files
    // finished (path, seconds), then the end of the recording.
    std::vector<std::pair<QString, double>> filesAtStop;
    // A report queued after those files, before the end (a full disk found while finishing).
    std::function<void(RecordingController&)> reportAtStop;
    RecordingController* controller = nullptr;

    std::vector<RecordParams> started; // the parameters of each start's plan
    std::vector<RecordingPlan> plans;  // each start's whole plan
    std::vector<QString> calls;        // "start", "capture", "pause", "resume", "stop", "arm 30"...
    std::vector<QString> played;
    int playbackGeneration = 0;
    double seconds = 0.0;

    StartResult Start(const RecordingPlan& plan) override;
    bool StartCapture() override;
    void Pause() override { calls.push_back(QStringLiteral("pause")); }
    void Resume() override { calls.push_back(QStringLiteral("resume")); }
    void Stop() override;
    void ArmAutoStop(double armedSeconds) override {
        calls.push_back(QStringLiteral("arm %1").arg(armedSeconds));
    }
    double TotalSeconds() const override { return seconds; }
    int StartOutputError() const override { return 0; }
    const DiscoveredDevices* Devices() const override { return nullptr; }
    std::optional<int> Play(const QString& path) override;
    void StopPlayback() override { calls.push_back(QStringLiteral("stop playback")); }
};

class FakeTasks : public ITaskStarts {
public:
    std::deque<RecordTask> requests;
    std::vector<std::pair<std::wstring, TaskState>> states; // task name, state set

    std::optional<RecordTask> TakeStartRequest() override;
    void SetTaskState(const RecordTask& task, TaskState state) override {
        states.emplace_back(task.name, state);
    }
};

} // namespace flowfake
