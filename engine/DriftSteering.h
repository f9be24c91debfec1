#pragma once
// Keeps one source's samples on its capture times: from the placement error of each block
// (where its capture time puts it minus where it follows the data before it) it works out
// the resampler's correction, in output frames to add (or, negative, to take away) over one
// second of output. A clock that runs fast or slow against the recording's clock is thus
// followed continuously and without jumps, within a limit far below what an ear notices.
//
// A source's first blocks after it is placed (a start, a resume, a move, a gap) do not steer:
// for kSettleSeconds of audio their errors are only gathered; then a source more than
// kLargestSteeredSeconds off is moved once by the median error of the window's second half (a
// step: a little silence or a little cut), and a smaller disagreement starts the steering. A sound
// server's first timing reports often disagree with its later ones by tens of milliseconds (a sink
// that wakes or changes its latency); that is an offset, not a clock running fast or slow, and
// resampling it away over seconds would bend the pitch for all that time. The window's second half,
// not all of it: the reports of a sink still waking are the ones that disagree.
//
// The loop is slow on purpose: a sound server's timing reports wander by several
// milliseconds over seconds (PipeWire's while a large-buffer player plays), while real clock
// drift is a steady 20-300 ppm. The error is smoothed over kSmoothingSeconds and absorbed at
// 1/kLoopSeconds of it per second, at most kMaxCorrection of the rate; the two constants give
// a damped loop (no overshoot to speak of) that holds a 300 ppm drift within 2.5 ms and passes
// only a small part of the servers' wander on. Used by the one capture callback of its source.
#include <array>
#include <cstdint>

class DriftSteering {
public:
    // Largest correction, as a fraction of the rate (400 ppm): real clocks differ by tens of
    // ppm, a few hundred at worst, while a server's timing reports wander by tens of
    // milliseconds over seconds with no audio lost or gained. Following them faster would
    // move the pitch audibly for seconds; a tone stays within 0.05 % this way.
    static constexpr double kMaxCorrection = 0.0004;
    // Audio gathered after a placement before the one step.
    static constexpr double kSettleSeconds = 1.0;
    // A disagreement up to this is steered away rather than stepped (a step is a dip or a
    // cut in a sound already playing).
    static constexpr double kLargestSteeredSeconds = 0.030;
    // Time constant of the smoothed error.
    static constexpr double kSmoothingSeconds = 4.0;
    // The correction absorbs the smoothed error over this long.
    static constexpr double kLoopSeconds = 8.0;

    // What a block's placement error asks of the source.
    struct Steer {
        int compensation = 0;   // output frames to add (take away) over the next second
        int64_t stepFrames = 0; // move what follows this much later (earlier when negative)
    };

    // Forget everything (a new recording).
    void Reset();
    // The source was moved to its position: settle afresh from the next block on.
    void Placed();
    // Takes the placement error of a block of `blockFrames` output frames that followed the
    // data before it.
    Steer Update(int64_t errorFrames, int blockFrames, int outRate);
    // The smoothed error, in frames.
    double SmoothedError() const { return smoothed_; }
    bool Settling() const { return settledFrames_ >= 0; }

private:
    double smoothed_ = 0.0;
    bool primed_ = false;
    // While settling: output frames gathered (-1 once settled) and the errors of the
    // window's second half (the latest kKeptErrors of them).
    static constexpr int kKeptErrors = 64;
    int64_t settledFrames_ = 0;
    std::array<int64_t, kKeptErrors> errors_{};
    int errorCount_ = 0;
    int64_t lastError_ = 0;
};
