#pragma once
// The recording flow: the one place where recordings are started, paused, resumed and stopped,
// list entries played, removed and renamed, and scheduled tasks started, whatever the trigger
// (buttons, hotkeys, floating window, tray, scheduler, command line). It owns the flow's state
// and decides alone what plays; it tells the list its play mark, the prompt service its
// prompts, and everyone who shows the state through StateChanged. UI thread only.
//
// A prompt never holds the flow up: it is opened and the flow goes on; its answer comes later
// and finds what it is about (a list entry by its file) wherever it is then. While an answer is
// awaited (or another dialog of the program is open), RuleWhileWaiting decides what each
// trigger does: start, pause and stop are refused (the user is answering a question about the
// present state); a task's start waits and runs once the last answer came; the engine's
// reports are handled at once.
#include "app/IRecordingView.h"
#include "library/RecordingMarks.h"
#include "tasks/RecordTask.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

class IFlowLog;
class IPromptService;
class IRecorder;
class ITaskStarts;
class MainAdapter;
class QTimer;
class RecordingPlanner;
struct RecordingPlan;

class RecordingController : public QObject {
    Q_OBJECT
public:
    // How often the elapsed time is told while a recording runs.
    static constexpr int kElapsedTickMs = 1000;

    // What comes to the flow from outside.
    enum class Trigger {
        Command,   // start, pause, resume, stop (buttons, hotkeys, tray, floating window, ...)
        TaskStart, // the scheduler's request to start a task
        Report,    // the engine's or the player's report
    };
    // What a trigger does while an answer is awaited.
    enum class WhileWaiting { Refused, Deferred, Handled };
    static WhileWaiting RuleWhileWaiting(Trigger trigger);

    RecordingController(IRecorder& recorder, IRecordingView& view, IPromptService& prompts,
                        IFlowLog& log, RecordingPlanner& planner, ITaskStarts& tasks,
                        QObject* parent = nullptr);
    ~RecordingController() override;

    // The recordings list: the controller adds finished files, removes and renames its entries
    // and sets its play mark.
    void SetList(MainAdapter* list);
    // Where each recording's marks are kept (not owned; nullptr: marks go to the files only).
    // Renaming or deleting a recording here takes its marks along.
    void SetMarkStore(RecordingMarkStore* marks);

    // ---- Entry points for every trigger ------------------------------------------------------
    // Starts when idle (also while a list entry plays), stops when recording. False when
    // refused (an answer is awaited) or the start failed.
    bool ToggleStartStop();
    // Pauses or resumes a running recording. False when idle or refused.
    bool TogglePause();
    // Stops a running recording (the flow is idle when this returns) and offers the file
    // ("录制成功！") once the engine reported its end. False when idle or refused.
    bool Stop();
    // Stops a running recording without offering the file (it is listed; a full disk or a
    // failed part is still told). For a recording that ends by itself. False when idle or
    // refused.
    bool StopQuietly();
    // Marks the moment the running recording has reached (paused time not counted), named
    // "标记 1", "标记 2", ... in the order set during the recording. The mark is kept in the
    // mark store at once (under the file, or split part, it falls in, at its time there) and
    // written into that file when it is finished. Not refused while an answer is awaited: it
    // changes nothing the answer is about. False while idle.
    bool Mark();
    // The start button: refused while an answer is awaited; refused while a list entry plays
    // ("播放过程中无法录制！"); pauses or resumes while recording; starts otherwise.
    void StartButton();
    // Starts a recording with the current choices; false (after the failure's prompt) when not.
    bool Start();
    // Starts a recording of `plan`, built by the caller (the call watch builds a call's), as
    // the start hotkey would: refused while an answer is awaited or a recording runs.
    bool StartPlanned(const RecordingPlan& plan);
    // The scheduler's request: answers the oldest task start not yet answered; while an answer
    // is awaited it waits and runs once the last answer came.
    void StartRequestedTask();

    // ---- State ------------------------------------------------------------------------------
    RecordingState State() const;
    bool IsRecording() const { return recording_; }
    bool IsPaused() const { return paused_; }
    // Whether a recording stopped here still awaits the engine's report of its end (which
    // lists its last file and offers it).
    bool EndAwaited() const { return !endsAwaited_.empty(); }
    // Whether the flow waits for the answer of a prompt (or for another dialog to close).
    bool WaitingForAnswer() const;
    // Seconds of audio recorded so far (paused time not counted); 0 while idle.
    double ElapsedSeconds() const;
    // The row of the list entry playing, -1 when none plays.
    int PlayingRow() const;

    // The end of the program or of the session: a running recording is finished and listed
    // (its task ends done), playback stops; the list is final (its owner saves the history).
    // May run more than once.
    void Finish();

    // ---- The list's actions, naming their entry by its file -------------------------------------
    // Plays the entry, or stops it when it is the one playing. False when refused.
    bool PlayEntry(const QString& path);
    // Plays the entry from `startMs` into it (another entry playing stops). Refused as
    // PlayEntry is (while recording, a missing file).
    bool PlayEntryFrom(const QString& path, long long startMs);

    // ---- The player of the entry playing ----------------------------------------------------
    // The file playing (paused or not); empty when none plays.
    const QString& PlayingPath() const { return playingPath_; }
    bool PlaybackPaused() const { return playbackPaused_; }
    // Holds the playing entry where it is, or lets it go on. False when none plays.
    bool TogglePlaybackPause();
    // The playing entry goes on from `milliseconds` into its file. False when none plays.
    bool SeekPlayback(long long milliseconds);
    // Where the playing entry stands in its file; 0 when none plays.
    long long PlaybackPositionMs() const;
    // Asks whether to remove the entry (and maybe its file); the answer removes it, wherever it
    // is then. False when there is no such entry.
    bool RemoveEntry(const QString& path);
    // Gives the entry's file the name `newName` (file name only), and the entry with it. True
    // when it now has it.
    bool RenameEntry(const QString& path, const QString& newName);
    // The marks kept for the listed recording at `path`, in time order.
    QList<RecordingMark> MarksOf(const QString& path) const;
    // Gives mark `index` (in time order) of the listed recording at `path` the name `name`: in
    // the mark store and in the file (MarksChanged follows). False when there is no such entry
    // or mark, the name is empty, or no mark store is set; a file that cannot take it keeps
    // its former marks (logged) while the store has the new name.
    bool RenameMark(const QString& path, int index, const QString& name);

    // ---- Reports of the engine and the player (queued from their threads) --------------------
    void OnFileFinished(const QString& path, double seconds);
    // autoStopArmed: the recording was a task's, with its automatic stop.
    void OnRecordEnded(bool autoStopArmed);
    void OnDiskFull();
    // The recording ended because its file could not be written (a WriteFailure other than a
    // full disk); the file is listed.
    void OnWriteFailed(int cause);
    void OnOutputFailed(const QString& path);
    // The marks of the file at `path` could not be written into it (it stays as recorded).
    void OnMarksNotWritten(const QString& path, const QString& reason);
    void OnPlaybackDone(int generation);

signals:
    void StateChanged(RecordingState state);
    // Every kElapsedTickMs while a recording runs or is paused: its seconds so far.
    void ElapsedChanged(double seconds);
    // Events the desktop may be told of while the window is hidden.
    void TaskStarted();
    void TaskFinished();
    void TaskConflict();
    void StoppedByFullDisk();
    void StoppedByWriteError();
    // What plays changed: another entry, none, paused or going on, or its path (a rename).
    void PlaybackChanged();
    // The listed recording at `oldPath` is now at `newPath` (its files were renamed).
    void EntryRenamed(const QString& oldPath, const QString& newPath);
    // The entry of `path` left the list (its file may stay).
    void EntryRemoved(const QString& path);
    // The marks of the recording at `path` changed (a mark renamed).
    void MarksChanged(const QString& path);

private:
    // Starts a recording of `plan`; false (after the failure's prompt) when not.
    bool Begin(const RecordingPlan& plan);
    void SetState(bool recording, bool paused);
    // Stops the engine's recording; the flow is idle at once, the end's report follows.
    void EndRecording(bool offer);
    void StopPlayback();
    // Takes the entry of a file found missing out of the list, wherever it is now.
    void RemoveMissingEntry(const QString& path);
    // The answer of a removal: the entry goes (its file too when `deleteFile`), wherever it is.
    void RemoveConfirmed(const QString& path, bool deleteFile);
    // The track files of the listed recording at `path` that go along when it is renamed or
    // deleted: those that exist and are not listed themselves.
    QStringList OwnTracks(const QString& path) const;
    // Whether `trigger` goes ahead now; a deferred one is kept for the end of the wait.
    bool Admit(Trigger trigger);
    void RunWaitingTaskStarts();
    // The prompts: each awaited answer counts until its callback ran; then what waited runs.
    void Ask(const QString& mainText, const QString& secondText = {},
             std::function<void()> answered = {});
    void Answered();
    // The prompt after a recording ended, offering the file just listed.
    void OfferFinishedFile(const QString& mainText, const QString& secondText);
    // Delivers the engine's reports still queued for this controller.
    void DeliverQueuedReports();

    IRecorder& recorder_;
    IRecordingView& view_;
    IPromptService& prompts_;
    IFlowLog& log_;
    RecordingPlanner& planner_;
    ITaskStarts& tasks_;
    MainAdapter* list_ = nullptr;
    RecordingMarkStore* marks_ = nullptr;
    int marksSet_ = 0; // marks set during the running recording

    bool recording_ = false;
    bool paused_ = false;
    bool endPromptShown_ = false; // a full disk or a failed split part already told the user
    QString playingPath_;         // the file of the entry playing; empty when none
    int playbackGeneration_ = -1; // of the playback playingPath_ stands for
    bool playbackPaused_ = false; // the playback of playingPath_ is held
    std::optional<RecordTask> taskInProgress_; // the task the running recording is for
    // Recordings stopped here whose end the engine still reports, oldest first: whether the
    // end offers the file ("录制成功！") and the task the recording was for.
    struct EndAwaitedByStop {
        bool offer = false;
        std::optional<RecordTask> task;
    };
    std::deque<EndAwaitedByStop> endsAwaited_;
    int awaitedAnswers_ = 0;         // prompts opened and not answered yet
    int waitingTaskStarts_ = 0;      // start requests that came while waiting
    QTimer* elapsedTimer_ = nullptr; // the elapsed time while recording
};
