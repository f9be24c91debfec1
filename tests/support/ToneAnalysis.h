#pragma once
// Sine generation and tone measurement for audio tests.
#include <cstdint>
#include <vector>

namespace testsupport {

// Interleaved 16-bit sine: `frames` frames of `channels` channels at `rate` Hz.
// `amplitude` is the peak as a fraction of full scale; `startFrame` continues a phase.
std::vector<int16_t> MakeSine(double frequencyHz, int rate, int channels, int frames,
                              double amplitude, long long startFrame = 0);

// Amplitude (peak, as a fraction of full scale) of the sine at `frequencyHz` in a mono signal,
// measured with the Goertzel algorithm over the whole buffer. A full-scale sine gives about 1.0.
double ToneAmplitude(const std::vector<float>& mono, int rate, double frequencyHz);

// The tone's amplitude in a recording of real capture: the median of ToneAmplitude over
// quarter-second windows. A whole-file measurement is not usable there: a pause, a restarted
// stream or the drift correction's slight change of pitch breaks the sine's phase, and the
// parts of the file then cancel each other in one long sum.
double SteadyToneAmplitude(const std::vector<float>& mono, int rate, double frequencyHz);

// The largest absolute sample.
double PeakAbs(const std::vector<float>& samples);

// Root mean square of the samples.
double Rms(const std::vector<float>& samples);

// One channel (0-based) of an interleaved buffer, or the average of all channels when channel < 0.
std::vector<float> ChannelOf(const std::vector<float>& interleaved, int channels, int channel);

} // namespace testsupport
