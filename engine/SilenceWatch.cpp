/*
 * Turns periodic peak readings into a silence mark for each side. Begin and Resume set the time
 * that silence is counted from, and Look measures against it and reports only what changed since
 * the look before.
 */
#include "engine/SilenceWatch.h"

void SilenceWatch::Begin(RecordSource source, int64_t nowMs) {
    for (const CaptureLane lane : {CaptureLane::Microphone, CaptureLane::System}) {
        SideState& side = Side(lane);
        side = SideState{};
        side.watched = CaptureContext::Records(source, lane);
        side.lastSoundMs = nowMs;
    }
    paused_ = false;
}

void SilenceWatch::Pause() {
    paused_ = true;
}

void SilenceWatch::Resume(int64_t nowMs) {
    paused_ = false;
    for (SideState& side : sides_) {
        // Without this the length of the pause would count as silence.
        side.lastSoundMs = nowMs;
    }
}

void SilenceWatch::End() {
    sides_ = {};
    paused_ = false;
}

SilenceWatch::Change SilenceWatch::Look(CaptureLane lane, int32_t loudest, bool muted,
                                        int64_t nowMs) {
    SideState& side = Side(lane);
    Change change;
    if (!side.watched || paused_) {
        return change;
    }
    const bool wasMuted = side.muted;
    side.muted = muted;
    // The first look after unmuting counts as sound whatever its peak, because wasMuted is still
    // true. Otherwise, with sound last at 5000, quiet looks set the mark from 25000 on.
    const bool mark =
        muted || (!wasMuted && loudest < kSoundPeak && nowMs - side.lastSoundMs >= kSilentMs);
    if (muted || (!wasMuted && loudest < kSoundPeak)) {
        if (mark && !side.marked) {
            side.marked = true;
            change.markChanged = true;
        }
        if (side.marked && !side.told) {
            side.told = true;
            change.tell = true;
        }
        return change;
    }
    // Sound came back, or the source was unmuted: a new stretch is counted from here.
    side.lastSoundMs = nowMs;
    side.told = false;
    if (side.marked) {
        side.marked = false;
        change.markChanged = true;
    }
    return change;
}
