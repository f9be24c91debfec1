#pragma once
// Synthetic call sound for tests of the call's clean-up: talk-like noise bursts (syllables of
// 80-300 ms with short gaps, in phrases with longer pauses), a room's response as sparse
// decaying noise behind a direct path, and helpers to delay, convolve and measure them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Mono talk at `rate` Hz for `seconds`, RMS while talking about `rms`. `seed` picks the talk.
// Talk starts at once.
std::vector<float> TalkBursts(int rate, double seconds, unsigned seed, double rms);

// `text` spoken by espeak-ng (voice `voice`, e.g. "en-us", "de"), as mono at `rate` Hz with
// RMS while talking about `rms`. Empty when espeak-ng could not be run.
std::vector<float> Speech(int rate, const std::string& text, const std::string& voice, double rms);

// A room's response heard `delayMs` after the sound left the speakers: a direct path of 1 and
// reflections decaying over about 150 ms, the whole scaled by `gain`.
std::vector<std::pair<size_t, float>> RoomResponse(int rate, int delayMs, unsigned seed,
                                                   double gain);

// `signal` through a sparse response (positions and weights).
std::vector<float> Convolve(const std::vector<float>& signal,
                            const std::vector<std::pair<size_t, float>>& response);

// Mains hum: `mainsHz` and its harmonics up to 1 kHz, falling off with the harmonic's number,
// with RMS `rms`.
std::vector<float> Hum(int rate, double seconds, int mainsHz, double rms);

// Steady white noise of RMS `rms`.
std::vector<float> SteadyNoise(int rate, double seconds, unsigned seed, double rms);

// Mean power (square) of `signal` over [from, to) seconds.
double PowerBetween(const std::vector<float>& signal, int rate, double from, double to);

// 10 log10 of a power ratio.
double Db(double powerRatio);

// Samples as 16-bit, interleaved into `channels` equal channels.
std::vector<int16_t> ToInt16(const std::vector<float>& mono, int channels);

} // namespace testsupport
