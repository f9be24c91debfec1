#include "engine/EchoPathTracker.h"

#include <algorithm>
#include <cmath>

namespace {
// Sums forgotten over about two seconds of blocks.
constexpr double kTrackerForget = 1.0 - 1.0 / 200.0;
// A block counts when both sides sound.
constexpr double kTrackerSoundPower = 1e-8;
// The peak's normalised correlation must reach this before it moves the delay (the user's
// voice over the echo lowers it).
constexpr double kTrackerTrusted = 0.2;
// The delay follows the peak with this weight per block (about 0.3 s).
constexpr double kTrackerFollow = 1.0 / 30.0;
} // namespace

EchoPathTracker::EchoPathTracker(int sampleRate)
    : reach_(std::max(2, sampleRate / 2000)), cross_(static_cast<size_t>(2 * reach_ + 1), 0.0),
      energy_(static_cast<size_t>(2 * reach_ + 1), 0.0) {}

void EchoPathTracker::Centre(size_t delayFrames) {
    centre_ = std::max(delayFrames, static_cast<size_t>(reach_));
    centred_ = true;
    std::fill(cross_.begin(), cross_.end(), 0.0);
    std::fill(energy_.begin(), energy_.end(), 0.0);
    micEnergy_ = 0.0;
    delay_ = static_cast<double>(delayFrames);
    primed_ = true;
}

std::optional<double> EchoPathTracker::DelayFrames() const {
    if (!centred_) {
        return std::nullopt;
    }
    return delay_;
}

void EchoPathTracker::Push(const float* microphone, const float* system, int frames) {
    if (!centred_ || frames <= 0) {
        return;
    }
    double micPower = 0.0;
    double systemPower = 0.0;
    for (int i = 0; i < frames; ++i) {
        micPower += static_cast<double>(microphone[i]) * microphone[i];
        const double s = system[i + reach_];
        systemPower += s * s;
    }
    if (micPower < kTrackerSoundPower * frames || systemPower < kTrackerSoundPower * frames) {
        return;
    }
    micEnergy_ = kTrackerForget * micEnergy_ + micPower;
    // system[2 * reach_ + i - k] is the system sound (centre - reach_ + k) frames before the
    // block's sample i.
    const int delays = 2 * reach_ + 1;
    for (int k = 0; k < delays; ++k) {
        const float* past = system + (2 * reach_ - k);
        double cross = 0.0;
        double energy = 0.0;
        for (int i = 0; i < frames; ++i) {
            cross += static_cast<double>(microphone[i]) * past[i];
            energy += static_cast<double>(past[i]) * past[i];
        }
        cross_[static_cast<size_t>(k)] = kTrackerForget * cross_[static_cast<size_t>(k)] + cross;
        energy_[static_cast<size_t>(k)] = kTrackerForget * energy_[static_cast<size_t>(k)] + energy;
    }
    const auto value = [&](int k) {
        const double e = energy_[static_cast<size_t>(k)];
        return e > 0.0 ? cross_[static_cast<size_t>(k)] / std::sqrt(e * micEnergy_) : 0.0;
    };
    int best = -1;
    double bestValue = 0.0;
    for (int k = 0; k < delays; ++k) {
        const double v = value(k);
        if (v > bestValue) {
            bestValue = v;
            best = k;
        }
    }
    if (best <= 0 || best >= delays - 1 || bestValue < kTrackerTrusted) {
        return; // at the edge a move the finder sees, not a slide; or no clear echo now
    }
    const double before = value(best - 1);
    const double after = value(best + 1);
    const double curve = before - 2.0 * bestValue + after;
    if (curve >= 0.0) {
        return;
    }
    const double offset = std::clamp(0.5 * (before - after) / curve, -0.5, 0.5);
    const double found = static_cast<double>(centre_) - reach_ + best + offset;
    delay_ = primed_ ? delay_ + kTrackerFollow * (found - delay_) : found;
    primed_ = true;
}
