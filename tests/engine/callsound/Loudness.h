#pragma once
// EBU R128 measures (libebur128) of the call sound tests: integrated loudness and true peak of
// interleaved samples.
#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace callsoundtest {

class Meter {
public:
    Meter(int channels, int rate, int mode)
        : state_(ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                              mode)) {}
    ~Meter() { ebur128_destroy(&state_); }
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;
    ebur128_state* State() const { return state_; }

private:
    ebur128_state* state_;
};

// Integrated loudness (gated), LUFS.
inline double Loudness(const std::vector<float>& samples, int channels, int rate) {
    Meter meter(channels, rate, EBUR128_MODE_I);
    ebur128_add_frames_float(meter.State(), samples.data(),
                             samples.size() / static_cast<size_t>(channels));
    double lufs = 0.0;
    ebur128_loudness_global(meter.State(), &lufs);
    return lufs;
}

// The highest true peak over the channels, dBTP.
inline double TruePeakDb(const std::vector<float>& samples, int channels, int rate) {
    Meter meter(channels, rate, EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(meter.State(), samples.data(),
                             samples.size() / static_cast<size_t>(channels));
    double peak = 0.0;
    for (int c = 0; c < channels; ++c) {
        double p = 0.0;
        ebur128_true_peak(meter.State(), static_cast<unsigned>(c), &p);
        peak = std::max(peak, p);
    }
    return 20.0 * std::log10(std::max(peak, 1e-12));
}

} // namespace callsoundtest
