#pragma once
// Stand-ins for the recording flow's fast tests: a view, prompts that wait until the test
// answers them, a log in memory, a recorder that records what it was asked and reports as the
// engine does (queued to the controller), and the scheduler's task starts. UI thread only.
#include "app/IFlowLog.h"
#include "app/IPromptService.h"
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
    std::vector<QString> revealed;
    int listChanges = 0;

    void ListChanged() override { ++listChanges; }
    void RevealFile(const QString& path) override { revealed.push_back(path); }
};

// Records every prompt; each waits until Answer answers it (oldest first).
class FakePrompts : public IPromptService {
public:
    std::vector<Prompt> prompts; // every prompt opened, in order
    bool otherDialogOpen = false;

    // Answers the oldest prompt still waiting with `result` (1 ok: an offered file is shown, a
    // removal goes ahead, the close prompt chooses; 2 cancel; 8 closed); `deleteFile` is a
    // removal's "删除本地文件". The close prompt answers with the type it was asked with.
    void Answer(int result, bool deleteFile = false);
    int Waiting() const { return static_cast<int>(waiting_.size()); }
    // Another dialog of the program closes: the flow hears that none is open any more.
    void CloseOtherDialog();

    void Ask(const QString& mainText, const QString& secondText,
             std::function<void(int result)> answered) override;
    void OfferFile(const QString& mainText, const QString& secondText,
                   std::function<void(bool show)> answered) override;
    void ConfirmRemoval(bool withTracks,
                        std::function<void(std::optional<bool> deleteFile)> answered) override;
    void ChooseClose(int closeType,
                     std::function<void(std::optional<CloseChoice> choice)> answered) override;
    void ShowAbout(const QString& webUrl, const QString& serviceUrl) override;
    bool DialogOpen() const override { return otherDialogOpen; }
    void SetDialogsClosedHandler(std::function<void()> closed) override {
        closed_ = std::move(closed);
    }

private:
    std::deque<std::function<void(int result, bool deleteFile)>> waiting_;
    std::function<void()> closed_;
};

// Keeps the flow's log records in memory.
class MemoryLog : public IFlowLog {
public:
    std::vector<QString> records;

    void Write(const QString& message) override { records.push_back(message); }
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
    std::optional<MarkPlace> Mark(const std::string& nameUtf8) override;
    void Stop() override;
    void ArmAutoStop(double armedSeconds) override {
        calls.push_back(QStringLiteral("arm %1").arg(armedSeconds));
    }
    double TotalSeconds() const override { return seconds; }
    int StartOutputError() const override { return 0; }
    const DiscoveredDevices* Devices() const override { return nullptr; }
    std::optional<int> Play(const QString& path, long long startMs) override;
    void StopPlayback() override { calls.push_back(QStringLiteral("stop playback")); }
    void SeekPlayback(long long milliseconds) override { positionMs = milliseconds; }
    void SetPlaybackPaused(bool paused) override { playbackPaused = paused; }
    long long PlaybackPositionMs() const override { return positionMs; }
    long long positionMs = 0;
    bool playbackPaused = false;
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
