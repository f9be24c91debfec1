#pragma once
// Follows the echo's delay to a fraction of a sample once it was found: the microphone against
// the system sound at full rate, at every delay within half a millisecond of where the echo
// stands, summed over a couple of seconds of the far side's talk; the peak between delays is
// where the room's direct path is now. The two sides are captured by streams of their own,
// each kept on its capture times, so the echo can slide against the system sound by a few
// samples a second (clocks, steering); an echo canceller's model of the room fits only while
// its reference stays put against the echo, so the reference is read where this says.
// One thread (the engine's worker).
#include <cstddef>
#include <optional>
#include <vector>

class EchoPathTracker {
public:
    // Delays followed on each side of the centre, in frames at `sampleRate`.
    explicit EchoPathTracker(int sampleRate);

    // The echo was found (or moved) at `delayFrames`: follow it from there, forgetting the past.
    void Centre(size_t delayFrames);
    // One block of `frames` samples of the microphone (as captured) and of the system sound:
    // `system` holds frames + 2 * Reach() samples, from CentreFrames() + Reach() frames before
    // the block's first sample on.
    void Push(const float* microphone, const float* system, int frames);
    // The echo's delay now, in frames (fractional); none before Centre.
    std::optional<double> DelayFrames() const;
    size_t CentreFrames() const { return centre_; }
    int Reach() const { return reach_; }

private:
    int reach_;
    size_t centre_ = 0;
    bool centred_ = false;
    std::vector<double> cross_;  // per delay from centre - reach on
    std::vector<double> energy_; // the system sound's energy at each delay
    double micEnergy_ = 0.0;
    double delay_ = 0.0; // smoothed
    bool primed_ = false;
};
