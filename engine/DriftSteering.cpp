#include "engine/DriftSteering.h"

#include <algorithm>
#include <cmath>

void DriftSteering::Reset() {
    smoothed_ = 0.0;
    primed_ = false;
}

int DriftSteering::Update(int64_t errorFrames, int blockFrames, int outRate) {
    if (outRate <= 0) {
        return 0;
    }
    const auto error = static_cast<double>(errorFrames);
    const double weight =
        std::clamp(static_cast<double>(blockFrames) / (kSmoothingSeconds * outRate), 0.0, 1.0);
    smoothed_ = primed_ ? smoothed_ + weight * (error - smoothed_) : error;
    primed_ = true;
    const double limit = kMaxCorrection * outRate;
    return static_cast<int>(std::round(std::clamp(smoothed_ / kLoopSeconds, -limit, limit)));
}
