#pragma once
// Keeps one source's samples on its capture times: from the placement error of each block
// (where its capture time puts it minus where it follows the data before it), smoothed over
// about half a second, it works out the resampler's correction, in output frames to add (or,
// negative, to take away) over one second of output. A clock that runs fast or slow
// against the recording's clock is thus followed continuously and without jumps, within a
// limit far below what an ear notices. Used by the one capture callback of its source.
#include <cstdint>

class DriftSteering {
public:
    // Largest correction, as a fraction of the rate (0.2 %).
    static constexpr double kMaxCorrection = 0.002;
    // Weight of a new block's error in the smoothed error.
    static constexpr double kSmoothing = 0.02;

    // Forget everything (a new recording, or the source was moved to its position).
    void Reset();
    // Takes a block's placement error; returns the correction for one second of output at
    // `outRate` frames.
    int Update(int64_t errorFrames, int outRate);
    // The smoothed error, in frames.
    double SmoothedError() const { return smoothed_; }

private:
    double smoothed_ = 0.0;
    bool primed_ = false;
};
