#pragma once
// Decides when the next recording's capture streams run ahead of its start (Record::Warm). A
// sink that renders seconds ahead (a music player's two-second buffer) hands its monitor the
// sound of those seconds at once, and only to streams that exist by then, so a recording whose
// streams are made at its start misses up to two seconds of it. The streams run while the main
// window is shown (a start by hand, hotkey, command line or call can come at any moment) and
// from kTaskLeadSeconds before a task's start; otherwise they are closed, so the idle program
// in the tray or the floating window holds none. UI thread only.
#include "engine/RecordTypes.h"
#include "tasks/RecordTask.h"

#include <cstdint>
#include <optional>
#include <string>

class Record;
class RecordingPlanner;

class CaptureAhead {
public:
    // How long before a task's start its streams are opened: longer than any sink renders
    // ahead (two seconds), with room for opening them.
    static constexpr int kTaskLeadSeconds = 4;
    // How often streams that should run are asked for again: streams lost with their server,
    // or closed at the end of a recording, are opened anew; a failed attempt is not repeated
    // sooner (each one asks the sound server and may wait for it).
    static constexpr int64_t kRefreshMs = 5000;

    // A task's streams keep running this long after it was last seen ahead: its start comes
    // once its second has passed, and only then takes them over.
    static constexpr int64_t kTaskGraceMs = 3000;

    // Both must outlive this object.
    CaptureAhead(Record& engine, const RecordingPlanner& planner);
    ~CaptureAhead();
    CaptureAhead(const CaptureAhead&) = delete;
    CaptureAhead& operator=(const CaptureAhead&) = delete;

    // One look at the program: whether the main window is shown, whether no recording runs,
    // and the task that starts within kTaskLeadSeconds (if any); `nowMs` on a steady clock.
    // During a recording the streams are asked to run on after it when they will be wanted.
    void Update(bool windowShown, bool idle, const std::optional<RecordTask>& task, int64_t nowMs);

private:
    // What the streams opened ahead are for.
    struct Wanted {
        RecordSource source = RecordSource::Microphone;
        std::string microphoneSource;
        bool operator==(const Wanted& other) const {
            return source == other.source && microphoneSource == other.microphoneSource;
        }
    };

    Record& engine_;
    const RecordingPlanner& planner_;
    std::optional<Wanted> running_; // streams asked for and opened
    std::optional<Wanted> asked_;   // the last request, opened or not
    int64_t askedMs_ = 0;
    bool recording_ = false;             // at the last look
    std::optional<RecordTask> lastTask_; // the task last seen ahead, within kTaskGraceMs
    int64_t lastTaskSeenMs_ = 0;
};
