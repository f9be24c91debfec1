#pragma once
// The rule by which a recording's sides are watched for silence: a side that has carried no
// sound (every peak below about -60 dBFS, which also covers an analog mute that leaves a
// little noise) for kSilentMs while the recording goes on is marked, and the user is told
// once for that stretch; the mark goes when sound returns. A source the sound server reports
// muted is marked and told at once; unmuting clears the mark and counts afresh. Only the sides
// the recording records are watched, and nothing is watched while it is paused.
//
// Fed by whoever looks at the levels (a timer of the program); times are milliseconds on any
// steady clock. Not thread-safe: one owner.
#include "engine/CaptureContext.h"

#include <array>
#include <cstdint>

class SilenceWatch {
public:
    // A peak (of 32767) below this is silence: -60 dBFS.
    static constexpr int32_t kSoundPeak = 33;
    // How long a side must carry no sound before it is marked.
    static constexpr int64_t kSilentMs = 20000;

    // What one look at a side changed.
    struct Change {
        bool markChanged = false; // the side's mark was set or cleared
        bool tell = false;        // the user is to be told (once per silent stretch)
    };

    // A recording starts: watches the sides `source` records, counting from `nowMs`, no marks.
    void Begin(RecordSource source, int64_t nowMs);
    // The recording pauses: nothing is watched until Resume. Marks stay.
    void Pause();
    // The recording goes on after a pause: silence is counted afresh from `nowMs`.
    void Resume(int64_t nowMs);
    // The recording ended (or the watch was turned off): nothing watched, no marks.
    void End();

    // One look at `lane`: `loudest` is the largest peak since the last look, `muted` whether
    // the server reports its source muted.
    Change Look(CaptureLane lane, int32_t loudest, bool muted, int64_t nowMs);

    bool Watching(CaptureLane lane) const { return Side(lane).watched && !paused_; }
    bool Marked(CaptureLane lane) const { return Side(lane).marked; }

private:
    struct SideState {
        bool watched = false;
        bool marked = false;
        bool told = false;  // the user was told of this stretch
        bool muted = false; // at the last look
        int64_t lastSoundMs = 0;
    };
    SideState& Side(CaptureLane lane) { return sides_[lane == CaptureLane::Microphone ? 0 : 1]; }
    const SideState& Side(CaptureLane lane) const {
        return sides_[lane == CaptureLane::Microphone ? 0 : 1];
    }

    std::array<SideState, 2> sides_{};
    bool paused_ = false;
};
