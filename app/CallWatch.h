#pragma once
// What the program does when a call starts ("检测到通话时", "callstart"): nothing, remind the
// user with a notification whose action "开始录音" starts a recording as the record button
// does, or record at once and say so with a notification whose action "停止录音" stops it.
// A recording it started itself stops by itself (the file listed, no prompt) once the call's
// program has released the microphone for a while (CallDetector); a recording started any
// other way (the user, a hotkey, a task, the reminder's action) is never stopped by it. While
// a recording runs, a call that starts is left alone. UI thread only.
#include "app/CallDetector.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

class DesktopNotifier;
class ICallStreams;
class QTimer;
class RecordingController;
class RecordingPlanner;

class CallWatch : public QObject {
    Q_OBJECT
public:
    // The choices of "检测到通话时", as stored in "callstart".
    enum class Mode { Nothing = 0, Remind = 1, Record = 2 };
    // How often the streams are looked at.
    static constexpr int kLookMs = 500;
    // Keys of the notifications' actions.
    static constexpr const char* kStartKey = "start-recording";
    static constexpr const char* kStopKey = "stop-recording";

    // All four must outlive the watch. A call's recording is planned by `planner` (the call's
    // program alone when applications are chosen).
    CallWatch(ICallStreams& streams, RecordingController& controller, RecordingPlanner& planner,
              DesktopNotifier& notifier, QObject* parent = nullptr);
    ~CallWatch() override;

    // "callstart"; out of range counts as Nothing. Nothing stops watching the server.
    void SetMode(int mode);
    Mode CurrentMode() const { return mode_; }
    // "callignore": process binaries never treated as calls.
    void SetIgnored(const QStringList& binaries);
    // The program whose call the running recording was started for; empty when none.
    QString RecordingFor() const { return recordingFor_; }

signals:
    // A call was told to the user (reminded or recorded): the program's name.
    void CallNoticed(const QString& name);

private:
    void Look();
    void OnCallStarted(const CallDetector::Event& event);
    void OnCallEnded(const CallDetector::Event& event);
    // Stops the recording started for a call that has ended.
    void StopAfterCall();
    void OnAction(int notification, const QString& key);

    ICallStreams& streams_;
    RecordingController& controller_;
    RecordingPlanner& planner_;
    DesktopNotifier& notifier_;
    CallDetector detector_;
    QElapsedTimer clock_;
    QTimer* timer_ = nullptr; // child
    Mode mode_ = Mode::Nothing;
    QString recordingFor_;    // the call's program of the recording this watch started
    QString recordingName_;   // its name
    int recordingNotice_ = 0; // the notification that offers to stop it
    bool callEnded_ = false;  // its call ended; the recording is to stop
};
