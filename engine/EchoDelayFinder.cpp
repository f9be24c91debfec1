#include "engine/EchoDelayFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
// Correlation sums are taken over blocks of 10 ms and forgotten over about 4 s.
constexpr int kBlockMs = 10;
constexpr double kForget = 1.0 - 1.0 / 400.0;
// The short memory that sees a move: about 0.4 s.
constexpr double kForgetShort = 1.0 - 1.0 / 40.0;
// A move is followed once the short memory's peak stood this clearly (normalised correlation)
// at least kFollowMs away from the found delay, near the same lag, for kMoveBlocks blocks that
// carried sound on both lanes (0.1 s): two unrelated talkers stay far under it over 0.4 s.
constexpr double kMoveCorrelation = 0.35;
// ... and the found delay's own correlation over the short memory has fallen under this share
// of it: after a real move the old lag no longer correlates at all, while a reflection or the
// rhythm of talk that lines up for a moment leaves the direct path standing.
constexpr double kMovedAwayShare = 0.5;
constexpr double kFollowMs = 0.08;
constexpr double kSameMoveMs = 0.15;
constexpr int kMoveBlocks = 10;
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
      cross_(static_cast<size_t>(lags_), 0.0), systemEnergy_(static_cast<size_t>(lags_), 0.0),
      crossShort_(static_cast<size_t>(lags_), 0.0),
      systemEnergyShort_(static_cast<size_t>(lags_), 0.0) {}

std::optional<int> EchoDelayFinder::DelayMs() const {
    if (!found_) {
        return std::nullopt;
    }
    return static_cast<int>(std::lround(*found_));
}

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
    micEnergyShort_ = kForgetShort * micEnergyShort_ + micEnergy;
    double systemEnergy = 0.0;
    for (int n = 0; n < blockSamples_; ++n) {
        const double v = systemPast_[static_cast<size_t>(lags_ + n)];
        systemEnergy += v * v;
    }
    bothSound_ = micEnergy > kSoundEnergy && systemEnergy > kSoundEnergy;
    if (bothSound_) {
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
        crossShort_[static_cast<size_t>(lag)] =
            kForgetShort * crossShort_[static_cast<size_t>(lag)] + cross;
        systemEnergyShort_[static_cast<size_t>(lag)] =
            kForgetShort * systemEnergyShort_[static_cast<size_t>(lag)] + energy;
    }
    // Keep the last lags_ samples of the system sound for the next block.
    std::copy(systemPast_.begin() + blockSamples_, systemPast_.end(), systemPast_.begin());
    Decide();
}

std::pair<double, double> EchoDelayFinder::BestLag(const std::vector<double>& cross,
                                                   const std::vector<double>& systemEnergy,
                                                   double micEnergy) const {
    const auto value = [&](int lag) {
        const double energy = systemEnergy[static_cast<size_t>(lag)];
        return energy < kLeastEnergy
                   ? 0.0
                   : cross[static_cast<size_t>(lag)] / std::sqrt(micEnergy * energy);
    };
    int best = -1;
    double bestValue = 0.0;
    for (int lag = 0; lag < lags_; ++lag) {
        const double v = value(lag);
        if (v > bestValue) {
            bestValue = v;
            best = lag;
        }
    }
    if (best < 0) {
        return {-1.0, 0.0};
    }
    // The peak between lags: a parabola through the best lag and its neighbours.
    double offset = 0.0;
    if (best > 0 && best + 1 < lags_) {
        const double before = value(best - 1);
        const double after = value(best + 1);
        const double curve = before - 2.0 * bestValue + after;
        if (curve < 0.0) {
            offset = std::clamp(0.5 * (before - after) / curve, -0.5, 0.5);
        }
    }
    return {best + offset, bestValue};
}

void EchoDelayFinder::Decide() {
    if (blocks_ < kFirstDecisionBlocks || micEnergy_ < kLeastEnergy) {
        return;
    }
    const auto [bestLag, bestValue] = BestLag(cross_, systemEnergy_, micEnergy_);
    const int best = static_cast<int>(std::lround(bestLag));
    bestCorrelation_ = bestValue;
    if (found_) {
        FollowMove();
    }
    if (best < 0 || bestValue < kFoundCorrelation) {
        candidateBlocks_ = 0;
        return;
    }
    const int rate = kAnalysisRate;
    const double bestMs = bestLag * 1000.0 / rate;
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

void EchoDelayFinder::FollowMove() {
    if (!bothSound_ || micEnergyShort_ < kLeastEnergy) {
        return;
    }
    const auto [lag, value] = BestLag(crossShort_, systemEnergyShort_, micEnergyShort_);
    if (lag < 0.0 || value < kMoveCorrelation) {
        return;
    }
    const double ms = lag * 1000.0 / kAnalysisRate;
    const auto foundLag = static_cast<size_t>(std::lround(*found_ * kAnalysisRate / 1000.0));
    if (foundLag < static_cast<size_t>(lags_) &&
        systemEnergyShort_[foundLag] >= kLeastEnergy &&
        crossShort_[foundLag] / std::sqrt(micEnergyShort_ * systemEnergyShort_[foundLag]) >
            kMovedAwayShare * value) {
        moveBlocks_ = 0;
        return;
    }
    if (std::abs(ms - *found_) <= kFollowMs) {
        moveBlocks_ = 0;
        return;
    }
    if (moveBlocks_ > 0 && std::abs(ms - moveCandidateMs_) <= kSameMoveMs) {
        if (++moveBlocks_ >= kMoveBlocks) {
            found_ = ms;
            moveBlocks_ = 0;
            candidateBlocks_ = 0;
            candidateLag_ = -1;
            // What both memories hold is of the echo before the move: forget it, or the old
            // lag would win back.
            std::fill(cross_.begin(), cross_.end(), 0.0);
            std::fill(systemEnergy_.begin(), systemEnergy_.end(), 0.0);
            std::fill(crossShort_.begin(), crossShort_.end(), 0.0);
            std::fill(systemEnergyShort_.begin(), systemEnergyShort_.end(), 0.0);
            micEnergy_ = 0.0;
            micEnergyShort_ = 0.0;
        }
    } else {
        moveBlocks_ = 1;
    }
    moveCandidateMs_ = ms;
}
