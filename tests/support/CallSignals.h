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

// A conversation as people hold it: the far side's turns (4-9 s) and the user's (4-9 s) in
// turn, a pause (0.3-1.5 s) between most turns, and now and then the user talking over the end
// of a far-side turn (double talk, 1.5-2.5 s). While the user talks alone the speakers play
// nothing. `far` goes to the speakers, `near` is the user's own voice at the microphone.
struct ConversationTurn {
    enum class Who { Far, Near, Both };
    Who who;
    double from; // seconds
    double to;
};
struct Conversation {
    std::vector<float> far;
    std::vector<float> near;
    std::vector<ConversationTurn> turns; // in time order; Both marks the double talk inside a
                                         // far-side turn, which is also listed as Far
    double seconds = 0.0;
};
// Starts with `leadIn` seconds of silence, then the far side's first turn.
Conversation MakeConversation(int rate, double seconds, unsigned seed, double farRms,
                              double nearRms, double leadIn = 0.5);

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
