#include "engine/DriftSteering.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void DriftSteering::Reset() {
    smoothed_ = 0.0;
    primed_ = false;
    Placed();
}

void DriftSteering::Placed() {
    settledFrames_ = 0;
    errorCount_ = 0;
    lastError_ = 0;
}

DriftSteering::Steer DriftSteering::Update(int64_t errorFrames, int blockFrames, int outRate) {
    Steer steer;
    if (outRate <= 0) {
        return steer;
    }
    auto error = static_cast<double>(errorFrames);
    if (settledFrames_ >= 0) {
        const auto window = static_cast<int64_t>(kSettleSeconds * outRate);
        if (settledFrames_ >= window / 2) {
            errors_[static_cast<size_t>(errorCount_ % kKeptErrors)] = errorFrames;
            ++errorCount_;
        }
        lastError_ = errorFrames;
        settledFrames_ += blockFrames;
        if (settledFrames_ < window) {
            return steer;
        }
        // One step by the median error; what is left of this block's error starts the loop.
        steer.stepFrames = lastError_;
        if (errorCount_ > 0) {
            std::array<int64_t, kKeptErrors> sorted = errors_;
            const int kept = std::min(errorCount_, kKeptErrors);
            std::nth_element(sorted.begin(), sorted.begin() + kept / 2, sorted.begin() + kept);
            steer.stepFrames = sorted[static_cast<size_t>(kept / 2)];
        }
        // A step cuts into or pauses the sound already flowing: only a disagreement too large
        // for the steering to take back within a minute is stepped.
        if (std::llabs(steer.stepFrames) <
            static_cast<int64_t>(kLargestSteeredSeconds * static_cast<double>(outRate))) {
            steer.stepFrames = 0;
        }
        error -= static_cast<double>(steer.stepFrames);
        settledFrames_ = -1;
        primed_ = false;
    }
    const double weight =
        std::clamp(static_cast<double>(blockFrames) / (kSmoothingSeconds * outRate), 0.0, 1.0);
    smoothed_ = primed_ ? smoothed_ + weight * (error - smoothed_) : error;
    primed_ = true;
    const double limit = kMaxCorrection * outRate;
    steer.compensation =
        static_cast<int>(std::round(std::clamp(smoothed_ / kLoopSeconds, -limit, limit)));
    return steer;
}
