/*
 * Polls the levels of the recorded sides on a timer and hands them to watch_, which decides when a
 * side is marked or told; the code here steers the watch by the recording's state and passes its
 * results on as signals. A reading covers the time since the previous one, so Begin and the resume
 * path read each lane once and drop the result before the watch goes on.
 */
#include "app/SilenceMonitor.h"

#include <QTimer>

SilenceMonitor::SilenceMonitor(std::function<Reading(CaptureLane)> read,
                               std::function<RecordSource()> source, QObject* parent)
    : QObject(parent), read_(std::move(read)), source_(std::move(source)),
      timer_(new QTimer(this)) {
    clock_.start();
    timer_->setInterval(kLookMs);
    connect(timer_, &QTimer::timeout, this, &SilenceMonitor::Look);
}

void SilenceMonitor::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (!enabled_) {
        End();
    } else if (state_ == RecordingState::Recording) {
        Begin();
    } else if (state_ == RecordingState::Paused) {
        // A recording that is already paused gets its watch set up and then paused, so that the
        // later Resume has a watch to continue.
        Begin();
        watch_.Pause();
        timer_->stop();
    }
}

void SilenceMonitor::ShowState(RecordingState state) {
    const RecordingState before = state_;
    // Stored even while disabled: SetEnabled relies on it to join a recording under way.
    state_ = state;
    if (!enabled_ || state == before) {
        return;
    }
    switch (state) {
    case RecordingState::Recording:
        if (before == RecordingState::Paused) {
            // What arrived while paused does not count.
            for (const CaptureLane lane : {CaptureLane::Microphone, CaptureLane::System}) {
                read_(lane);
            }
            watch_.Resume(clock_.elapsed());
            timer_->start();
        } else {
            Begin();
        }
        break;
    case RecordingState::Paused:
        watch_.Pause();
        timer_->stop();
        break;
    case RecordingState::Idle:
        End();
        break;
    }
}

void SilenceMonitor::Begin() {
    for (const CaptureLane lane : {CaptureLane::Microphone, CaptureLane::System}) {
        read_(lane); // levels of an earlier recording do not count
    }
    watch_.Begin(source_(), clock_.elapsed());
    timer_->start();
    Look();
}

void SilenceMonitor::End() {
    timer_->stop();
    // Asked before the watch ends, so that listeners get the clearing signal only if a mark was
    // set.
    const bool marked =
        watch_.Marked(CaptureLane::Microphone) || watch_.Marked(CaptureLane::System);
    watch_.End();
    if (marked) {
        emit MarksChanged(false, false);
    }
}

void SilenceMonitor::Look() {
    bool changed = false;
    for (const CaptureLane lane : {CaptureLane::Microphone, CaptureLane::System}) {
        if (!watch_.Watching(lane)) {
            continue;
        }
        const Reading reading = read_(lane);
        const SilenceWatch::Change change =
            watch_.Look(lane, reading.loudest, reading.muted, clock_.elapsed());
        changed = changed || change.markChanged;
        if (change.tell) {
            emit SideSilent(lane);
        }
    }
    // Sent once after both lanes, so a change on both sides gives one update.
    if (changed) {
        emit MarksChanged(watch_.Marked(CaptureLane::Microphone),
                          watch_.Marked(CaptureLane::System));
    }
}
