/*
 * Converts between clock times and frame positions with one moving origin: Resume shifts the
 * origin by the length of the pause, so paused time drops out of later conversions. At 48000 Hz,
 * begun at 0 s, paused at 2 s and resumed at 5 s, the origin is 3 s and 6 s maps to frame 144000.
 */
#include "engine/RecordingTimeline.h"

namespace {
constexpr int64_t kNsPerSecond = 1000000000;

// a * b / c without overflow for the magnitudes of a recording (hours of nanoseconds).
int64_t Scale(int64_t a, int64_t b, int64_t c) {
    return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}
} // namespace

void RecordingTimeline::Begin(int64_t nowNs, int rate) {
    rate_ = rate;
    originNs_ = nowNs;
    lastPauseNs_ = 0;
    paused_ = false;
}

void RecordingTimeline::Pause(int64_t nowNs) {
    if (!paused_.load()) {
        pausedAtNs_ = nowNs;
        // Set after the pause time, so a reader that sees the pause also sees its time.
        paused_ = true;
    }
}

void RecordingTimeline::Resume(int64_t nowNs) {
    if (paused_.load()) {
        lastPauseNs_ = nowNs - pausedAtNs_.load();
        originNs_ = originNs_.load() + lastPauseNs_.load();
        paused_ = false;
    }
}

int64_t RecordingTimeline::PositionOf(int64_t timeNs) const {
    return Scale(timeNs - originNs_.load(), rate_.load(), kNsPerSecond);
}

int64_t RecordingTimeline::PositionAt(int64_t nowNs) const {
    return PositionOf(paused_.load() ? pausedAtNs_.load() : nowNs);
}

int64_t RecordingTimeline::TimeOf(int64_t position) const {
    const int rate = rate_.load();
    // The rate is zero until Begin, which would divide by zero.
    return rate > 0 ? originNs_.load() + Scale(position, kNsPerSecond, rate) : originNs_.load();
}

int64_t RecordingTimeline::LastPauseFrames() const {
    return Scale(lastPauseNs_.load(), rate_.load(), kNsPerSecond);
}
