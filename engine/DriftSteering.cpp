#include "engine/DriftSteering.h"

#include <cmath>

void DriftSteering::Reset() {
    smoothed_ = 0.0;
    primed_ = false;
}

int DriftSteering::Update(int64_t errorFrames, int outRate) {
    const auto error = static_cast<double>(errorFrames);
    smoothed_ = primed_ ? smoothed_ + kSmoothing * (error - smoothed_) : error;
    primed_ = true;
    // Absorb the error over one second: a clock off by d ppm settles with an error of
    // d / 1e6 seconds of samples (0.3 ms at 300 ppm).
    const double limit = kMaxCorrection * outRate;
    double correction = std::round(smoothed_);
    if (correction > limit) {
        correction = limit;
    } else if (correction < -limit) {
        correction = -limit;
    }
    return static_cast<int>(correction);
}
