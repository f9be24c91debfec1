#include "engine/HumFilter.h"

#include <cmath>
#include <numbers>

namespace {
// The spectrum is judged at about this rate (enough for harmonics up to 1 kHz).
constexpr int kAnalysisRate = 12000;
// A harmonic counts when it stands this far (dB) above the spectrum 5 Hz on either side.
constexpr double kProminenceDb = 12.0;
constexpr double kNeighbourHz = 5.0;
// Harmonics that must count, in this many seconds in a row, to take the hum as found.
constexpr int kLeastHarmonics = 4;
constexpr int kSecondsToFind = 2;
// Width of each notch: mains frequency drifts by a few tenths of a hertz.
constexpr double kNotchWidthHz = 4.0;
constexpr double kHighestHz = 1000.0;
} // namespace

HumFilter::HumFilter(int sampleRate)
    : sampleRate_(sampleRate),
      decimation_(sampleRate > kAnalysisRate ? sampleRate / kAnalysisRate : 1),
      analysisRate_(sampleRate / decimation_) {
    block_.reserve(static_cast<size_t>(analysisRate_));
}

void HumFilter::Process(float* samples, int frames) {
    if (mainsHz_ == 0) {
        for (int i = 0; i < frames; ++i) {
            decimatedSum_ += samples[i];
            if (++decimatedFill_ == decimation_) {
                block_.push_back(static_cast<float>(decimatedSum_ / decimation_));
                decimatedSum_ = 0.0;
                decimatedFill_ = 0;
                if (static_cast<int>(block_.size()) == analysisRate_) {
                    Analyse();
                    block_.clear();
                }
            }
        }
        return;
    }
    for (int i = 0; i < frames; ++i) {
        double value = samples[i];
        for (Notch& n : notches_) {
            const double out = n.b0 * value + n.b1 * n.x1 + n.b2 * n.x2 - n.a1 * n.y1 - n.a2 * n.y2;
            n.x2 = n.x1;
            n.x1 = value;
            n.y2 = n.y1;
            n.y1 = out;
            value = out;
        }
        samples[i] = static_cast<float>(value);
    }
}

double HumFilter::Power(double frequencyHz) const {
    // Goertzel over the second: the power of one 1 Hz wide bin.
    const double w = 2.0 * std::numbers::pi * frequencyHz / analysisRate_;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (const float x : block_) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

void HumFilter::Analyse() {
    int bestHz = 0;
    int bestCount = 0;
    for (const int mains : {50, 60}) {
        int count = 0;
        for (int k = 1; k <= kHarmonics && k * mains <= kHighestHz; ++k) {
            const double f = k * mains;
            const double at = Power(f);
            const double beside = 0.5 * (Power(f - kNeighbourHz) + Power(f + kNeighbourHz));
            if (at > 1e-12 && at > beside * std::pow(10.0, kProminenceDb / 10.0)) {
                ++count;
            }
        }
        if (count > bestCount) {
            bestCount = count;
            bestHz = mains;
        }
    }
    if (bestCount < kLeastHarmonics) {
        candidateHz_ = 0;
        candidateSeconds_ = 0;
        return;
    }
    candidateSeconds_ = bestHz == candidateHz_ ? candidateSeconds_ + 1 : 1;
    candidateHz_ = bestHz;
    if (candidateSeconds_ >= kSecondsToFind) {
        BuildNotches(bestHz);
    }
}

void HumFilter::BuildNotches(int mainsHz) {
    notches_.clear();
    for (int k = 1; k <= kHarmonics && k * mainsHz <= kHighestHz; ++k) {
        const double f = k * mainsHz;
        if (f >= sampleRate_ / 2.0) {
            break;
        }
        const double w0 = 2.0 * std::numbers::pi * f / sampleRate_;
        const double q = f / kNotchWidthHz;
        const double alpha = std::sin(w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        Notch n{};
        n.b0 = 1.0 / a0;
        n.b1 = -2.0 * std::cos(w0) / a0;
        n.b2 = 1.0 / a0;
        n.a1 = -2.0 * std::cos(w0) / a0;
        n.a2 = (1.0 - alpha) / a0;
        notches_.push_back(n);
    }
    mainsHz_ = mainsHz;
}
