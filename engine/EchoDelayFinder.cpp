#include "engine/EchoDelayFinder.h"

#include <algorithm>
#include <cmath>

namespace {
// Correlation sums are taken over blocks of 10 ms and forgotten over about 4 s.
constexpr int kBlockMs = 10;
constexpr double kForget = 1.0 - 1.0 / 400.0;
constexpr double kPreEmphasis = 0.9;
// A new lag must win this long (in blocks, 0.5 s) before it replaces the found one, and differ
// from it by more than kSameLagMs.
constexpr int kSwitchBlocks = 50;
constexpr int kSameLagMs = 8;
// Correlation is judged only once this many blocks (0.5 s) carried sound on both lanes: over
// less, two unrelated talkers can correlate by chance.
constexpr int64_t kFirstDecisionBlocks = 50;
// A block carries sound when its energy at the analysis rate passes this.
constexpr double kSoundEnergy = 1e-7;
constexpr double kLeastEnergy = 1e-9;
} // namespace

EchoDelayFinder::EchoDelayFinder(int sampleRate)
    : decimation_(std::max(1, sampleRate / kAnalysisRate)),
      lags_(kMaxDelayMs * (sampleRate / decimation_) / 1000 + 1),
      blockSamples_(kBlockMs * (sampleRate / decimation_) / 1000),
      micBlock_(static_cast<size_t>(blockSamples_), 0.0f),
      systemPast_(static_cast<size_t>(lags_ + blockSamples_), 0.0f),
      cross_(static_cast<size_t>(lags_), 0.0), systemEnergy_(static_cast<size_t>(lags_), 0.0) {}

void EchoDelayFinder::Push(const float* microphone, const float* system, int frames) {
    for (int i = 0; i < frames; ++i) {
        micSum_ += microphone[i];
        systemSum_ += system[i];
        if (++decimatedFill_ == decimation_) {
            const double mic = micSum_ / decimation_;
            const double sys = systemSum_ / decimation_;
            AddSample(static_cast<float>(mic - kPreEmphasis * micLast_),
                      static_cast<float>(sys - kPreEmphasis * systemLast_));
            micLast_ = mic;
            systemLast_ = sys;
            micSum_ = systemSum_ = 0.0;
            decimatedFill_ = 0;
        }
    }
}

void EchoDelayFinder::AddSample(float microphone, float system) {
    micBlock_[static_cast<size_t>(blockFill_)] = microphone;
    systemPast_[static_cast<size_t>(lags_ + blockFill_)] = system;
    if (++blockFill_ == blockSamples_) {
        EndBlock();
        blockFill_ = 0;
    }
}

void EchoDelayFinder::EndBlock() {
    double micEnergy = 0.0;
    for (int n = 0; n < blockSamples_; ++n) {
        micEnergy += static_cast<double>(micBlock_[static_cast<size_t>(n)]) *
                     micBlock_[static_cast<size_t>(n)];
    }
    micEnergy_ = kForget * micEnergy_ + micEnergy;
    double systemEnergy = 0.0;
    for (int n = 0; n < blockSamples_; ++n) {
        const double v = systemPast_[static_cast<size_t>(lags_ + n)];
        systemEnergy += v * v;
    }
    if (micEnergy > kSoundEnergy && systemEnergy > kSoundEnergy) {
        ++blocks_;
    }
    // systemPast_[lags_ + n] is the system sound at the block's sample n; lag L reads lags_ + n -
    // L.
    for (int lag = 0; lag < lags_; ++lag) {
        const float* past = &systemPast_[static_cast<size_t>(lags_ - lag)];
        double cross = 0.0;
        double energy = 0.0;
        for (int n = 0; n < blockSamples_; ++n) {
            cross += static_cast<double>(micBlock_[static_cast<size_t>(n)]) * past[n];
            energy += static_cast<double>(past[n]) * past[n];
        }
        cross_[static_cast<size_t>(lag)] = kForget * cross_[static_cast<size_t>(lag)] + cross;
        systemEnergy_[static_cast<size_t>(lag)] =
            kForget * systemEnergy_[static_cast<size_t>(lag)] + energy;
    }
    // Keep the last lags_ samples of the system sound for the next block.
    std::copy(systemPast_.begin() + blockSamples_, systemPast_.end(), systemPast_.begin());
    Decide();
}

void EchoDelayFinder::Decide() {
    if (blocks_ < kFirstDecisionBlocks || micEnergy_ < kLeastEnergy) {
        return;
    }
    int best = -1;
    double bestValue = 0.0;
    for (int lag = 0; lag < lags_; ++lag) {
        const double energy = systemEnergy_[static_cast<size_t>(lag)];
        if (energy < kLeastEnergy) {
            continue;
        }
        const double value = cross_[static_cast<size_t>(lag)] / std::sqrt(micEnergy_ * energy);
        if (value > bestValue) {
            bestValue = value;
            best = lag;
        }
    }
    bestCorrelation_ = bestValue;
    if (best < 0 || bestValue < kFoundCorrelation) {
        candidateBlocks_ = 0;
        return;
    }
    const int rate = kAnalysisRate;
    const int bestMs = static_cast<int>(std::lround(best * 1000.0 / rate));
    const int sameLag = kSameLagMs * rate / 1000;
    if (!found_) {
        found_ = bestMs;
        candidateLag_ = -1;
        return;
    }
    if (std::abs(bestMs - *found_) <= kSameLagMs) {
        candidateBlocks_ = 0;
        return;
    }
    // Another lag wins: it takes over once it has won for a while, near the same lag.
    if (candidateLag_ >= 0 && std::abs(best - candidateLag_) <= sameLag) {
        if (++candidateBlocks_ >= kSwitchBlocks) {
            found_ = bestMs;
            candidateLag_ = -1;
            candidateBlocks_ = 0;
        }
    } else {
        candidateLag_ = best;
        candidateBlocks_ = 1;
    }
}
