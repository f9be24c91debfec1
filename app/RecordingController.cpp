#include "app/RecordingController.h"

#include "app/IFlowLog.h"
#include "app/IPromptService.h"
#include "app/IRecorder.h"
#include "app/ITaskStarts.h"
#include "app/RecordBridge.h"
#include "app/RecordingFailureText.h"
#include "app/RecordingPlanner.h"
#include "app/StartFailureLog.h"
#include "library/MainAdapter.h"
#include "library/RecordingFiles.h"
#include "library/RecordingMarks.h"
#include "library/RecordingTexts.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <utility>

RecordingController::RecordingController(IRecorder& recorder, IRecordingView& view,
                                         IPromptService& prompts, IFlowLog& log,
                                         RecordingPlanner& planner, ITaskStarts& tasks,
                                         QObject* parent)
    : QObject(parent), recorder_(recorder), view_(view), prompts_(prompts), log_(log),
      planner_(planner), tasks_(tasks) {
    elapsedTimer_ = new QTimer(this);
    elapsedTimer_->setObjectName(QStringLiteral("timer_10"));
    elapsedTimer_->setInterval(kElapsedTickMs);
    connect(elapsedTimer_, &QTimer::timeout, this,
            [this] { emit ElapsedChanged(ElapsedSeconds()); });
    // A task start that waited for another dialog of the program runs once that one closed.
    prompts_.SetDialogsClosedHandler([guard = QPointer<RecordingController>(this)] {
        if (guard) {
            guard->RunWaitingTaskStarts();
        }
    });
}

RecordingController::~RecordingController() {
    prompts_.SetDialogsClosedHandler({});
}

void RecordingController::SetMarkStore(RecordingMarkStore* marks) {
    marks_ = marks;
}

void RecordingController::SetList(MainAdapter* list) {
    list_ = list;
}

// ---- Waiting for an answer -------------------------------------------------------------------

RecordingController::WhileWaiting RecordingController::RuleWhileWaiting(Trigger trigger) {
    switch (trigger) {
    case Trigger::Command:
        // The user is answering a question about the present state.
        return WhileWaiting::Refused;
    case Trigger::TaskStart:
        // The start is the scheduler's, not the user's: it runs once the answer came.
        return WhileWaiting::Deferred;
    case Trigger::Report:
        // What the engine reports has happened already.
        return WhileWaiting::Handled;
    }
    return WhileWaiting::Handled;
}

bool RecordingController::WaitingForAnswer() const {
    return awaitedAnswers_ > 0 || prompts_.DialogOpen();
}

bool RecordingController::Admit(Trigger trigger) {
    if (!WaitingForAnswer()) {
        return true;
    }
    switch (RuleWhileWaiting(trigger)) {
    case WhileWaiting::Refused:
        return false;
    case WhileWaiting::Deferred:
        ++waitingTaskStarts_;
        return false;
    case WhileWaiting::Handled:
        return true;
    }
    return true;
}

void RecordingController::RunWaitingTaskStarts() {
    while (waitingTaskStarts_ > 0 && !WaitingForAnswer()) {
        --waitingTaskStarts_;
        StartRequestedTask();
    }
}

void RecordingController::Ask(const QString& mainText, const QString& secondText,
                              std::function<void()> answered) {
    ++awaitedAnswers_;
    prompts_.Ask(
        mainText, secondText,
        [guard = QPointer<RecordingController>(this), answered = std::move(answered)](int) {
            if (!guard) {
                return;
            }
            if (answered) {
                answered();
            }
            guard->Answered();
        });
}

void RecordingController::Answered() {
    --awaitedAnswers_;
    RunWaitingTaskStarts();
}

RecordingState RecordingController::State() const {
    return !recording_ ? RecordingState::Idle
           : paused_   ? RecordingState::Paused
                       : RecordingState::Recording;
}

double RecordingController::ElapsedSeconds() const {
    return recording_ ? recorder_.TotalSeconds() : 0.0;
}

int RecordingController::PlayingRow() const {
    return list_ && !playingPath_.isEmpty() ? list_->IndexOfPath(playingPath_) : -1;
}

void RecordingController::SetState(bool recording, bool paused) {
    recording_ = recording;
    paused_ = recording && paused;
    if (!recording_) {
        elapsedTimer_->stop();
    } else if (!elapsedTimer_->isActive()) {
        elapsedTimer_->start();
    }
    emit StateChanged(State());
}

void RecordingController::DeliverQueuedReports() {
    RecordBridge::DeliverQueued(this);
}

// ---- Entry points ----------------------------------------------------------------------------

bool RecordingController::ToggleStartStop() {
    if (!Admit(Trigger::Command)) {
        return false;
    }
    return recording_ ? Stop() : Start();
}

bool RecordingController::Mark() {
    if (!recording_) {
        return false;
    }
    // A stored name stays Chinese in every language, as the program's other stored values do.
    const QString name = QStringLiteral("标记 %1").arg(marksSet_ + 1);
    const std::optional<MarkPlace> place = recorder_.Mark(name.toStdString());
    if (!place) {
        return false;
    }
    ++marksSet_;
    if (marks_ != nullptr) {
        const QString part = QString::fromStdWString(place->partPath);
        const auto milliseconds = static_cast<qint64>(place->partSeconds * 1000.0 + 0.5);
        if (!marks_->Append(part, {milliseconds, name})) {
            log_.Write(QStringLiteral("The mark \"%1\" of %2 could not be kept in the mark store.")
                           .arg(name, part));
        }
    }
    return true;
}

bool RecordingController::TogglePause() {
    if (!recording_ || !Admit(Trigger::Command)) {
        return false;
    }
    if (paused_) {
        recorder_.Resume();
    } else {
        recorder_.Pause();
    }
    SetState(true, !paused_);
    return true;
}

bool RecordingController::Stop() {
    if (!recording_ || !Admit(Trigger::Command)) {
        return false;
    }
    endPromptShown_ = false;
    EndRecording(true);
    return true;
}

bool RecordingController::StopQuietly() {
    if (!recording_ || !Admit(Trigger::Command)) {
        return false;
    }
    EndRecording(false);
    return true;
}

void RecordingController::EndRecording(bool offer) {
    recorder_.Stop();
    // The recording has ended; its last files and its end are reported after this, queued in
    // their order. Its end's report offers the file, once the list holds it.
    endsAwaited_.push_back({offer, std::exchange(taskInProgress_, std::nullopt)});
    SetState(false, false);
}

void RecordingController::StartButton() {
    if (!Admit(Trigger::Command)) {
        return;
    }
    if (!playingPath_.isEmpty()) {
        Ask(tr("播放过程中无法录制！"));
        return;
    }
    if (recording_) {
        TogglePause();
    } else {
        Start();
    }
}

bool RecordingController::Start() {
    return !recording_ && Begin(planner_.FromChoices(QDateTime::currentDateTime()));
}

bool RecordingController::StartPlanned(const RecordingPlan& plan) {
    return Admit(Trigger::Command) && Begin(plan);
}

bool RecordingController::Begin(const RecordingPlan& plan) {
    if (recording_) {
        return false;
    }
    const RecordParams& params = plan.params;
    const StartResult result = recorder_.Start(plan);
    if (result != StartResult::Ok) {
        // The devices are looked up only after the output file opened.
        const DiscoveredDevices* devices =
            result == StartResult::OutputFailed ? nullptr : recorder_.Devices();
        log_.Write(
            StartFailureLog::Describe(StartFailureLog::Stage::Start, result, params, devices));
        switch (result) {
        case StartResult::NoMicrophone:
            Ask(tr("找不到麦克风设备！"), tr("请尝试更换录制声源或联系客服!"));
            break;
        case StartResult::NoSpeaker:
            Ask(tr("找不到扬声器设备！"), tr("请尝试更换录制声源或联系客服!"));
            break;
        default:
            // The second line names the export folder and what is wrong with it.
            Ask(tr("初始化失败，请联系客服！"),
                RecordingFailureText::OutputFolderLine(
                    QFileInfo(QString::fromStdWString(params.outputPath)).absolutePath(),
                    recorder_.StartOutputError()));
            break;
        }
        return false;
    }
    if (!recorder_.StartCapture()) {
        log_.Write(StartFailureLog::Describe(StartFailureLog::Stage::StartCapture, result, params,
                                             recorder_.Devices()));
        Ask(tr("启动失败，请联系客服！"));
        return false;
    }
    marksSet_ = 0;
    SetState(true, false);
    return true;
}

void RecordingController::StartRequestedTask() {
    // While an answer is awaited the request waits (the prompt's answer goes on from the state
    // it asked about); the last answer runs it.
    if (!Admit(Trigger::TaskStart)) {
        return;
    }
    // Each request carries its task, so the answer reaches the task that asked even when
    // another one was matched meanwhile.
    const std::optional<RecordTask> request = tasks_.TakeStartRequest();
    if (!request) {
        return;
    }
    const RecordTask& task = *request;
    if (recording_ || !playingPath_.isEmpty()) {
        tasks_.SetTaskState(task, TaskState::TaskConflict);
        emit TaskConflict();
        return;
    }
    if (!Begin(planner_.FromTask(task, QDateTime::currentDateTime()))) {
        tasks_.SetTaskState(task, TaskState::TaskConflict);
        emit TaskConflict();
        return;
    }
    // The automatic stop is armed once the recording runs: armed before a start that then
    // fails, it would stay armed and cut the next recording by hand short, which would then
    // be reported as this task's. The stop counts encoded audio, so arming a moment after the
    // start still ends the recording after exactly the task's length.
    recorder_.ArmAutoStop(task.lengthSeconds);
    taskInProgress_ = task;
    tasks_.SetTaskState(task, TaskState::TaskRunning);
    emit TaskStarted();
}

void RecordingController::Finish() {
    if (recording_) {
        EndRecording(false);
        // The event loop may not run again: the last file is listed (and its task ends) before
        // the history is saved.
        DeliverQueuedReports();
    }
    if (!playingPath_.isEmpty()) {
        StopPlayback();
    }
}

// ---- The engine's and the player's reports -----------------------------------------------------

void RecordingController::OnFileFinished(const QString& path, double seconds) {
    if (!list_) {
        return;
    }
    const std::uintmax_t bytes = RecordingFiles::SizeOf(path).value_or(0);
    list_->AddRecording(path, RecordingTexts::DurationText(seconds),
                        RecordingTexts::SizeText(bytes),
                        RecordingTexts::DateText(QDateTime::currentDateTime()));
    view_.ListChanged();
}

void RecordingController::OnRecordEnded(bool autoStopArmed) {
    std::optional<RecordTask> task;
    bool offer = false;
    if (!endsAwaited_.empty()) {
        // A recording stopped here: the flow went idle at the stop. A full disk or a failed
        // split part told while it finished was its prompt already.
        offer = endsAwaited_.front().offer && !endPromptShown_;
        task = std::move(endsAwaited_.front().task);
        endsAwaited_.pop_front();
    } else {
        // A recording that ended by itself.
        SetState(false, false);
        task = std::exchange(taskInProgress_, std::nullopt);
    }
    // The task this recording was started for ends done; a recording by hand ends no task.
    if (autoStopArmed && task) {
        tasks_.SetTaskState(*task, TaskState::TaskDone);
        emit TaskFinished();
    }
    if (offer) {
        OfferFinishedFile(tr("录制成功！"), {});
    }
}

void RecordingController::OnDiskFull() {
    endPromptShown_ = true;
    emit StoppedByFullDisk();
    OfferFinishedFile(tr("磁盘空间不足，录制结束！"), {});
}

void RecordingController::OnMarksNotWritten(const QString& path, const QString& reason) {
    // The marks stay in the mark store; the file keeps what was recorded.
    log_.Write(QStringLiteral("The marks could not be written into %1: %2; the file stays as "
                              "recorded and the marks are kept in the program's mark store.")
                   .arg(path, reason));
}

void RecordingController::OnWriteFailed(int cause) {
    endPromptShown_ = true;
    emit StoppedByWriteError();
    const auto failure = static_cast<WriteFailure>(cause);
    OfferFinishedFile(RecordingFailureText::WriteFailedMain(failure),
                      RecordingFailureText::WriteFailedDetail(failure));
}

void RecordingController::OfferFinishedFile(const QString& mainText, const QString& secondText) {
    // The file offered is the one just listed, whatever is listed while the prompt is open.
    const QString finished = list_ ? list_->EntryAt(0).path : QString();
    ++awaitedAnswers_;
    prompts_.OfferFile(mainText, secondText,
                       [guard = QPointer<RecordingController>(this), finished](bool show) {
                           if (!guard) {
                               return;
                           }
                           if (show) {
                               guard->view_.RevealFile(finished);
                           }
                           guard->Answered();
                       });
}

void RecordingController::OnOutputFailed(const QString& path) {
    endPromptShown_ = true;
    log_.Write(QStringLiteral("The next part of a split recording could not be "
                              "opened: %1; the recording ended")
                   .arg(path));
    emit StoppedByWriteError();
    Ask(tr("初始化失败，请联系客服！"));
}

void RecordingController::OnPlaybackDone(int generation) {
    if (generation != playbackGeneration_ || playingPath_.isEmpty()) {
        return; // the end of an earlier playback
    }
    playingPath_.clear();
    playbackPaused_ = false;
    if (list_) {
        list_->SetPlaying(-1);
    }
    emit PlaybackChanged();
}

// ---- The list's row actions --------------------------------------------------------------------

void RecordingController::StopPlayback() {
    recorder_.StopPlayback();
    playingPath_.clear();
    playbackPaused_ = false;
    if (list_) {
        list_->SetPlaying(-1);
    }
    emit PlaybackChanged();
}

bool RecordingController::PlayEntry(const QString& path) {
    if (!list_ || list_->IndexOfPath(path) < 0) {
        return false;
    }
    if (!playingPath_.isEmpty()) {
        const bool same = path == playingPath_;
        StopPlayback();
        if (same) {
            return true; // a second click stops it
        }
    }
    return PlayEntryFrom(path, 0);
}

bool RecordingController::PlayEntryFrom(const QString& path, long long startMs) {
    if (!list_ || list_->IndexOfPath(path) < 0) {
        return false;
    }
    if (!playingPath_.isEmpty()) {
        StopPlayback();
    }
    if (recording_) {
        Ask(tr("录制过程中无法播放！"));
        return false;
    }
    if (!RecordingFiles::Exists(path)) {
        Ask(tr("找不到音频文件！"), {}, [this, path] { RemoveMissingEntry(path); });
        return true;
    }
    const std::optional<int> generation = recorder_.Play(path, startMs);
    if (!generation) {
        return false;
    }
    playbackGeneration_ = *generation;
    playingPath_ = path;
    playbackPaused_ = false;
    list_->SetPlaying(list_->IndexOfPath(path));
    emit PlaybackChanged();
    return true;
}

bool RecordingController::TogglePlaybackPause() {
    if (playingPath_.isEmpty()) {
        return false;
    }
    playbackPaused_ = !playbackPaused_;
    recorder_.SetPlaybackPaused(playbackPaused_);
    emit PlaybackChanged();
    return true;
}

bool RecordingController::SeekPlayback(long long milliseconds) {
    if (playingPath_.isEmpty()) {
        return false;
    }
    recorder_.SeekPlayback(milliseconds);
    return true;
}

long long RecordingController::PlaybackPositionMs() const {
    return playingPath_.isEmpty() ? 0 : recorder_.PlaybackPositionMs();
}

bool RecordingController::RemoveEntry(const QString& path) {
    if (!list_ || list_->IndexOfPath(path) < 0) {
        return false;
    }
    ++awaitedAnswers_;
    prompts_.ConfirmRemoval(
        !OwnTracks(path).isEmpty(),
        [guard = QPointer<RecordingController>(this), path](std::optional<bool> deleteFile) {
            if (!guard) {
                return;
            }
            if (deleteFile) {
                guard->RemoveConfirmed(path, *deleteFile);
            }
            guard->Answered();
        });
    return true;
}

void RecordingController::RemoveConfirmed(const QString& path, bool deleteFile) {
    // The entry is found by its file: rows may have been added above it while the prompt was
    // open, or the entry may have gone (then nothing is removed and no file deleted).
    const int index = list_ ? list_->IndexOfPath(path) : -1;
    if (index < 0) {
        return;
    }
    list_->RemoveEntry(index);
    if (path == playingPath_) {
        StopPlayback();
    }
    if (deleteFile) {
        RecordingFiles::DeleteWithTracks(path, OwnTracks(path));
        if (marks_ != nullptr) {
            marks_->Remove(path);
        }
    }
    emit EntryRemoved(path);
    view_.ListChanged();
}

bool RecordingController::RenameEntry(const QString& path, const QString& newName) {
    if (!list_ || list_->IndexOfPath(path) < 0) {
        return false;
    }
    if (!RecordingFiles::Exists(path)) {
        Ask(tr("找不到音频文件！"), {}, [this, path] { RemoveMissingEntry(path); });
        return false;
    }
    const QString newPath = QFileInfo(path).dir().filePath(newName);
    if (!RecordingFiles::MoveWithTracks(path, newPath, OwnTracks(path))) {
        return false;
    }
    if (marks_ != nullptr) {
        marks_->Rename(path, newPath);
    }
    list_->SetEntryName(list_->IndexOfPath(path), newName);
    emit EntryRenamed(path, newPath);
    if (path == playingPath_) {
        playingPath_ = newPath; // the list's entry now carries the new path
        emit PlaybackChanged();
    }
    return true;
}

QList<RecordingMark> RecordingController::MarksOf(const QString& path) const {
    return marks_ != nullptr ? marks_->Read(path) : QList<RecordingMark>{};
}

bool RecordingController::RenameMark(const QString& path, int index, const QString& name) {
    const QString trimmed = name.simplified();
    if (marks_ == nullptr || !list_ || list_->IndexOfPath(path) < 0 || trimmed.isEmpty()) {
        return false;
    }
    QList<RecordingMark> marks = marks_->Read(path);
    if (index < 0 || index >= marks.size()) {
        return false;
    }
    marks[index].name = trimmed;
    if (!marks_->Write(path, marks)) {
        return false;
    }
    QString failure;
    if (!WriteMarksIntoFile(path, marks, &failure)) {
        log_.Write(QStringLiteral("The renamed mark could not be written into %1: %2; the "
                                  "program's mark store has it.")
                       .arg(path, failure));
    }
    emit MarksChanged(path);
    return true;
}

QStringList RecordingController::OwnTracks(const QString& path) const {
    // A file named like a track file that is itself listed (a recording renamed so) belongs to
    // its own entry: it is never moved or deleted with another one.
    QStringList tracks = RecordingFiles::TracksOf(path);
    tracks.removeIf([this](const QString& track) { return list_->IndexOfPath(track) >= 0; });
    return tracks;
}

void RecordingController::RemoveMissingEntry(const QString& path) {
    // Found by its file: rows may have moved while the prompt was open.
    const int index = list_ ? list_->IndexOfPath(path) : -1;
    if (index < 0) {
        return;
    }
    list_->RemoveEntry(index);
    if (path == playingPath_) {
        StopPlayback();
    }
    emit EntryRemoved(path);
    view_.ListChanged();
}
