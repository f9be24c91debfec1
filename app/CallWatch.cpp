/*
 * Turns the detector's call events into reminders and recordings. While the mode is not Nothing, a
 * timer runs Look, which hands the current streams and a steady time to the detector and passes
 * its events to OnCallStarted or OnCallEnded. A recording started here is remembered in
 * recordingFor_, and that entry is what later allows an automatic stop. A refused stop stays
 * pending in callEnded_ and is tried again at the following looks.
 */
#include "app/CallWatch.h"

#include "app/DesktopNotifier.h"
#include "app/ICallStreams.h"
#include "app/RecordingController.h"
#include "app/RecordingPlanner.h"

#include <QDateTime>
#include <QTimer>

CallWatch::CallWatch(ICallStreams& streams, RecordingController& controller,
                     RecordingPlanner& planner, DesktopNotifier& notifier, QObject* parent)
    : QObject(parent), streams_(streams), controller_(controller), planner_(planner),
      notifier_(notifier), timer_(new QTimer(this)) {
    // elapsed() has no meaning until the clock is started. It is not restarted later, so the
    // detector's times keep growing across mode changes.
    clock_.start();
    timer_->setInterval(kLookMs);
    connect(timer_, &QTimer::timeout, this, &CallWatch::Look);
    connect(&notifier_, &DesktopNotifier::actionInvoked, this, &CallWatch::OnAction);
    // However the recording ended, its tie to the call is dropped at Idle. Otherwise a later
    // recording started by the user would still carry the old program and could be stopped when
    // that program's call ends.
    connect(&controller_, &RecordingController::StateChanged, this, [this](RecordingState state) {
        if (state == RecordingState::Idle) {
            recordingFor_.clear();
            recordingName_.clear();
            recordingNotice_ = 0;
            callEnded_ = false;
        }
    });
}

CallWatch::~CallWatch() {
    if (mode_ != Mode::Nothing) {
        streams_.Stop();
    }
}

void CallWatch::SetMode(int mode) {
    const Mode next = mode == 1 ? Mode::Remind : mode == 2 ? Mode::Record : Mode::Nothing;
    if (next == mode_) {
        return;
    }
    // Read before mode_ decides anything below. Going from Remind to Record keeps the streams and
    // the detector's memory, so a call already reported does not start a second time.
    const bool watching = mode_ != Mode::Nothing;
    mode_ = next;
    if (mode_ == Mode::Nothing) {
        timer_->stop();
        streams_.Stop();
        detector_.Reset();
        return;
    }
    if (!watching) {
        // Calls already under way when the watch begins count from now.
        detector_.Reset();
        streams_.Start();
        timer_->start();
    }
}

void CallWatch::SetIgnored(const QStringList& binaries) {
    std::vector<std::string> ignored;
    for (const QString& binary : binaries) {
        const QString trimmed = binary.trimmed();
        if (!trimmed.isEmpty()) {
            ignored.push_back(trimmed.toStdString());
        }
    }
    detector_.SetIgnored(std::move(ignored));
}

void CallWatch::Look() {
    if (callEnded_) {
        StopAfterCall();
    }
    for (const CallDetector::Event& event : detector_.Look(streams_.Streams(), clock_.elapsed())) {
        if (event.kind == CallDetector::Event::Kind::Started) {
            OnCallStarted(event);
        } else {
            OnCallEnded(event);
        }
    }
}

void CallWatch::OnCallStarted(const CallDetector::Event& event) {
    if (recordingFor_ == QString::fromStdString(event.program)) {
        callEnded_ = false; // its program took the microphone again before the stop came
    }
    if (controller_.IsRecording()) {
        return; // a recording runs: the call is left alone
    }
    const QString name = QString::fromStdString(event.name);
    if (mode_ == Mode::Remind) {
        notifier_.Notify(tr("%1 正在通话，是否录音？").arg(name), {},
                         {{QString::fromLatin1(kStartKey), tr("开始录音")}});
        emit CallNoticed(name);
        return;
    }
    if (mode_ != Mode::Record) {
        return;
    }
    const QString program = QString::fromStdString(event.program);
    // As a hotkey's start (refused while a prompt is open), with the call's own plan.
    if (!controller_.StartPlanned(planner_.FromCall(program, QDateTime::currentDateTime()))) {
        return;
    }
    // Set after the start succeeded: a refused start claims no recording, so the end of this call
    // stops nothing.
    recordingFor_ = program;
    recordingName_ = name;
    recordingNotice_ =
        notifier_.Notify(tr("%1 正在通话，已开始录音").arg(name), tr("通话结束后录音会自动停止。"),
                         {{QString::fromLatin1(kStopKey), tr("停止录音")}});
    emit CallNoticed(name);
}

void CallWatch::OnCallEnded(const CallDetector::Event& event) {
    if (recordingFor_.isEmpty() || recordingFor_ != QString::fromStdString(event.program)) {
        return;
    }
    callEnded_ = true;
    StopAfterCall();
}

void CallWatch::StopAfterCall() {
    // With no recording of its own left, the pending stop is dropped; otherwise each look would
    // come back here.
    if (recordingFor_.isEmpty() || !controller_.IsRecording()) {
        callEnded_ = false;
        return;
    }
    // Refused while a prompt is open: the next look tries again.
    const QString name = recordingName_;
    // The name was copied beforehand because the change to Idle clears recordingName_, while the
    // notice below still needs it.
    if (controller_.StopQuietly()) {
        callEnded_ = false;
        notifier_.Notify(tr("%1 通话已结束，录音已保存").arg(name), {});
    }
}

// A notification can outlive its recording. If notice 12 announced one recording and notice 15 the
// next, the stop button on 12 does nothing, as recordingNotice_ is then 15.
void CallWatch::OnAction(int notification, const QString& key) {
    if (key == QLatin1String(kStartKey)) {
        // As the record button does, but never pausing a recording that runs meanwhile.
        if (!controller_.IsRecording()) {
            controller_.StartButton();
        }
    } else if (key == QLatin1String(kStopKey)) {
        // Only the recording that notification announced.
        if (notification == recordingNotice_ && !recordingFor_.isEmpty() &&
            controller_.IsRecording()) {
            controller_.Stop();
        }
    }
}
