/*
 * Measures a block's peak at the samples and at three interpolated points between neighbours, then
 * scales the block by a gain derived from it. The constructor computes the interpolation taps
 * once, and Process calls BlockPeak before it touches the samples. The sample history and the gain
 * carry over between calls, so blocks must come in stream order.
 */
#include "engine/TruePeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Taps on either side of an interpolated point: enough for a true peak within about 0.1 dB.
constexpr int kHalfTaps = 6;
constexpr int kTaps = 2 * kHalfTaps;
constexpr double kReleaseMs = 100.0;
} // namespace

TruePeakLimiter::TruePeakLimiter(int channels, int sampleRate, double ceilingDb)
    : channels_(channels), ceiling_(std::pow(10.0, ceilingDb / 20.0)),
      release_(1.0 - std::exp(-1000.0 / (kReleaseMs * sampleRate))),
      history_(static_cast<size_t>(channels * kTaps), 0.0f) {
    // A windowed sinc for the points a quarter, a half and three quarters past a sample.
    for (int p = 1; p < 4; ++p) {
        const double fraction = p / 4.0;
        std::vector<double> taps(kTaps);
        for (int j = 0; j < kTaps; ++j) {
            // The fraction is never whole, so t is never 0 and the division below is defined: p =
            // 1 and j = 5 give t = -0.25.
            const double t = (j - (kHalfTaps - 1)) - fraction; // sample j-5 .. j+6 around
            const double sinc = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * t / (kHalfTaps + 0.5));
            taps[static_cast<size_t>(j)] = sinc * window;
        }
        phases_.push_back(std::move(taps));
    }
}

double TruePeakLimiter::BlockPeak(const float* samples, int frames) {
    double peak = 0.0;
    for (int c = 0; c < channels_; ++c) {
        float* history = &history_[static_cast<size_t>(c * kTaps)];
        for (int i = 0; i < frames; ++i) {
            // The history outlives the call, so points between the last block's samples and this
            // one's are measured too.
            std::copy(history + 1, history + kTaps, history);
            history[kTaps - 1] = samples[static_cast<size_t>(i) * channels_ + c];
            peak = std::max(peak, static_cast<double>(std::fabs(history[kTaps - 1])));
            for (const std::vector<double>& taps : phases_) {
                double value = 0.0;
                for (int j = 0; j < kTaps; ++j) {
                    value += taps[static_cast<size_t>(j)] * history[j];
                }
                peak = std::max(peak, std::fabs(value));
            }
        }
    }
    return peak;
}

void TruePeakLimiter::Process(float* samples, int frames) {
    lastPeak_ = BlockPeak(samples, frames);
    const double allowed = lastPeak_ > ceiling_ ? ceiling_ / lastPeak_ : 1.0;
    const double previous = gain_;
    // Down at once, up slowly.
    double next = allowed < previous
                      ? allowed
                      : previous + (1.0 - previous) * (1.0 - std::pow(1.0 - release_, frames));
    // Recovery may not pass what this block allows: a gain recovering from 0.5 to 0.8 is held at
    // 0.6 when the peak allows 0.6.
    next = std::min(next, allowed);
    gain_ = next;
    if (previous == 1.0 && next == 1.0) {
        return;
    }
    // A falling gain starts at its target, so the block's first frames are turned down as well:
    // 1.0 to 0.5 applies 0.5 throughout. A rising one climbs from the previous gain.
    const double start = std::min(previous, next);
    for (int i = 0; i < frames; ++i) {
        const double g = start + (next - start) * (i + 1) / frames;
        for (int c = 0; c < channels_; ++c) {
            samples[static_cast<size_t>(i) * channels_ + c] *= static_cast<float>(g);
        }
    }
}
