#pragma once
// Keeps one side's true peak (the peak between samples too, found by four-times oversampling)
// under a ceiling: a block whose peak would pass it is turned down at once, and the gain comes
// back over about 100 ms once the peaks allow. One thread.
#include <vector>

class TruePeakLimiter {
public:
    // `ceilingDb`: in dB true peak (dBTP).
    TruePeakLimiter(int channels, int sampleRate, double ceilingDb);

    // Interleaved samples, in place.
    void Process(float* samples, int frames);

    // The true peak (linear) of the latest processed block before limiting.
    double LastPeak() const { return lastPeak_; }
    double Gain() const { return gain_; }

private:
    double BlockPeak(const float* samples, int frames);

    int channels_;
    double ceiling_;
    double release_;
    double gain_ = 1.0;
    double lastPeak_ = 0.0;
    std::vector<std::vector<double>> phases_; // three fractional positions' taps
    std::vector<float> history_;              // per channel, the last taps' samples
};
