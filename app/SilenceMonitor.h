#pragma once
// Watches a running recording's sides for silence (SilenceWatch) by looking at the engine's
// levels every kLookMs: it follows the recording flow's state (watching while recording, not
// while paused), shows its marks through MarksChanged and asks for the user to be told through
// SideSilent. Turned off, it watches nothing and shows no mark. UI thread only.
#include "app/IRecordingView.h"
#include "engine/SilenceWatch.h"

#include <QElapsedTimer>
#include <QObject>
#include <functional>

class QTimer;

class SilenceMonitor : public QObject {
    Q_OBJECT
public:
    // How often the levels are looked at (a muted source is told within this).
    static constexpr int kLookMs = 250;

    // What the engine says of one side since the last look.
    struct Reading {
        int32_t loudest = 0; // largest peak (0..32767)
        bool muted = false;  // the server reports its source muted
    };
    // `read` is asked once per look for each watched side; `source` for the sides a
    // recording records, when it starts.
    SilenceMonitor(std::function<Reading(CaptureLane)> read, std::function<RecordSource()> source,
                   QObject* parent = nullptr);

    // "silencewatch": off ends a watch under way and clears its marks.
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    // The recording flow's state (RecordingController::StateChanged).
    void ShowState(RecordingState state);
    bool Marked(CaptureLane lane) const { return watch_.Marked(lane); }

signals:
    // The marks beside the elapsed time: which sides are silent now.
    void MarksChanged(bool microphone, bool systemSound);
    // The user is to be told that `lane`'s side carries no sound (once per silent stretch).
    void SideSilent(CaptureLane lane);

private:
    void Look();
    void Begin();
    void End();

    std::function<Reading(CaptureLane)> read_;
    std::function<RecordSource()> source_;
    SilenceWatch watch_;
    QElapsedTimer clock_;
    QTimer* timer_ = nullptr; // child
    RecordingState state_ = RecordingState::Idle;
    bool enabled_ = true;
};
