#pragma once
// Maps times of the recording's clock to positions on its time line: frames at the encoder's
// rate since capture began, paused spans left out. Begin, Pause and Resume run on the
// controlling thread while no capture callback runs; the callbacks and the worker read.
#include <atomic>
#include <cstdint>

class RecordingTimeline {
public:
    // A capture time that is not known.
    static constexpr int64_t kNoTime = INT64_MIN;

    void Begin(int64_t nowNs, int rate);
    void Pause(int64_t nowNs);
    void Resume(int64_t nowNs);

    // The position of the frame captured at `timeNs`.
    int64_t PositionOf(int64_t timeNs) const;
    // The position reached at `nowNs` (it stands still while paused).
    int64_t PositionAt(int64_t nowNs) const;
    // The time at which the time line reaches `position` while running.
    int64_t TimeOf(int64_t position) const;
    bool Paused() const { return paused_.load(); }
    // Frames the time line stood still during the latest pause.
    int64_t LastPauseFrames() const;
    int Rate() const { return rate_.load(); }

private:
    std::atomic<int64_t> originNs_{0}; // start time plus every paused span
    std::atomic<int64_t> pausedAtNs_{0};
    std::atomic<int64_t> lastPauseNs_{0};
    std::atomic<bool> paused_{false};
    std::atomic<int> rate_{0};
};
