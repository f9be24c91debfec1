/*
 * Synthesizes sines as interleaved 16-bit samples and measures level and tone strength in float
 * samples. ChannelOf() reduces an interleaved recording to the mono signal that ToneAmplitude()
 * and SteadyToneAmplitude() expect. The functions share no state.
 */
#include "tests/support/ToneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace testsupport {

std::vector<int16_t> MakeSine(double frequencyHz, int rate, int channels, int frames,
                              double amplitude, long long startFrame) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        // Time counts from startFrame, so consecutive calls join without a phase jump. For 1000 Hz
        // at 48000, frame 12 is a quarter period, the sine's peak.
        const double t = static_cast<double>(startFrame + i) / rate;
        const double v = amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * frequencyHz * t);
        const auto s = static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
        for (int c = 0; c < channels; ++c) {
            out[static_cast<size_t>(i) * channels + c] = s;
        }
    }
    return out;
}

double ToneAmplitude(const std::vector<float>& mono, int rate, double frequencyHz) {
    if (mono.empty() || rate <= 0) {
        return 0.0;
    }
    const double w = 2.0 * std::numbers::pi * frequencyHz / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    // The Goertzel recurrence: it yields the strength at one frequency from two running values,
    // without a full Fourier transform.
    for (float x : mono) {
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // A sine of amplitude A over N samples has magnitude of about A * N / 2, hence the factor 2 /
    // N: 12000 over 48000 samples gives 0.5. Rounding can push the power just below zero, which
    // sqrt must not see.
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(mono.size());
}

double SteadyToneAmplitude(const std::vector<float>& mono, int rate, double frequencyHz) {
    // A quarter second, 12000 samples at 48000 Hz; the minimum of 1 keeps the loop below
    // advancing.
    const size_t window = static_cast<size_t>(std::max(rate / 4, 1));
    if (mono.size() < window) {
        return ToneAmplitude(mono, rate, frequencyHz);
    }
    std::vector<double> levels;
    for (size_t begin = 0; begin + window <= mono.size(); begin += window) {
        const std::vector<float> part(mono.begin() + static_cast<std::ptrdiff_t>(begin),
                                      mono.begin() + static_cast<std::ptrdiff_t>(begin + window));
        levels.push_back(ToneAmplitude(part, rate, frequencyHz));
    }
    // Takes the median, so a short gap or a late start does not pull the result down: 0.1, 0.5,
    // 0.5, 0.5 gives 0.5. A tail shorter than a window is left out.
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    return levels[levels.size() / 2];
}

double PeakAbs(const std::vector<float>& samples) {
    double peak = 0.0;
    for (float x : samples) {
        peak = std::max(peak, static_cast<double>(std::fabs(x)));
    }
    return peak;
}

double Rms(const std::vector<float>& samples) {
    if (samples.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (float x : samples) {
        sum += static_cast<double>(x) * x;
    }
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

std::vector<float> ChannelOf(const std::vector<float>& interleaved, int channels, int channel) {
    std::vector<float> out;
    if (channels <= 0) {
        return out;
    }
    const size_t frames = interleaved.size() / static_cast<size_t>(channels);
    out.reserve(frames);
    for (size_t i = 0; i < frames; ++i) {
        // A negative channel asks for the mean of all channels, so 0.2 and 0.4 give 0.3. Otherwise
        // it must be below `channels`.
        if (channel >= 0) {
            out.push_back(interleaved[i * channels + channel]);
        } else {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c) {
                sum += interleaved[i * channels + c];
            }
            out.push_back(sum / static_cast<float>(channels));
        }
    }
    return out;
}

} // namespace testsupport
