#pragma once
// Keeps one source's samples on its capture times: from the placement error of each block
// (where its capture time puts it minus where it follows the data before it) it works out
// the resampler's correction, in output frames to add (or, negative, to take away) over one
// second of output. A clock that runs fast or slow against the recording's clock is thus
// followed continuously and without jumps, within a limit far below what an ear notices.
//
// The loop is slow on purpose: a sound server's timing reports wander by several
// milliseconds over seconds (PipeWire's while a large-buffer player plays), while real clock
// drift is a steady 20-300 ppm. The error is smoothed over kSmoothingSeconds and absorbed at
// 1/kLoopSeconds of it per second; the two constants give a damped loop (no overshoot to
// speak of) that holds a 300 ppm drift within 2.5 ms and passes only a small part of the
// servers' wander on. Used by the one capture callback of its source.
#include <cstdint>

class DriftSteering {
public:
    // Largest correction, as a fraction of the rate (0.2 %).
    static constexpr double kMaxCorrection = 0.002;
    // Time constant of the smoothed error.
    static constexpr double kSmoothingSeconds = 4.0;
    // The correction absorbs the smoothed error over this long.
    static constexpr double kLoopSeconds = 8.0;

    // Forget everything (a new recording, or the source was moved to its position).
    void Reset();
    // Takes the placement error of a block of `blockFrames` output frames; returns the
    // correction for one second of output at `outRate` frames.
    int Update(int64_t errorFrames, int blockFrames, int outRate);
    // The smoothed error, in frames.
    double SmoothedError() const { return smoothed_; }

private:
    double smoothed_ = 0.0;
    bool primed_ = false;
};
