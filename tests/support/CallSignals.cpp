/*
 * Makes mono float signals from seeded noise, sums of sines or espeak-ng's output, and measures
 * them. TalkBursts supplies the talk for MakeConversation, which draws one full-length track per
 * side and copies out the spans where that side has its turn. RoomResponse gives sparse taps, and
 * Convolve applies them to a signal, for instance to turn a far track into its echo. Times in
 * seconds become positions by multiplying with the rate, so signals used together need the same
 * rate. The seeded functions each keep their own generator, so equal arguments repeat the signal.
 */
#include "tests/support/CallSignals.h"

#include "tests/support/AudioDecode.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>

namespace testsupport {

// Writes phrases of 3 to 8 noise bursts; gaps and pauses are the zeros the vector starts with. The
// draws share one generator, so one more draw anywhere in the loop changes all talk after it.
std::vector<float> TalkBursts(int rate, double seconds, unsigned seed, double rms) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> syllable(0.08, 0.30);
    std::uniform_real_distribution<double> gap(0.03, 0.12);
    std::uniform_real_distribution<double> loudness(0.5, 1.5);
    std::uniform_int_distribution<int> phraseLength(3, 8);
    std::uniform_real_distribution<double> pause(0.3, 0.8);
    const auto total = static_cast<size_t>(seconds * rate);
    std::vector<float> out(total, 0.0f);
    size_t at = 0;
    // A gentle low-pass gives the bursts more of a voice's tilt.
    double low = 0.0;
    while (at < total) {
        const int syllables = phraseLength(random);
        for (int s = 0; s < syllables && at < total; ++s) {
            const auto length = static_cast<size_t>(syllable(random) * rate);
            const double level = loudness(random);
            for (size_t i = 0; i < length && at + i < total; ++i) {
                // Half a sine over the burst: 0 at its first sample, 1 in the middle and near 0 at
                // its end, so bursts do not click. With length 4800, i = 2400 gives sin(pi / 2) =
                // 1.
                const double shape = std::sin(std::numbers::pi * static_cast<double>(i) / length);
                // Moves half way to each new noise value and carries on from burst to burst. For
                // noise of variance 1 the result settles at variance 0.25 / (1 - 0.25) = 1/3, an
                // RMS of about 0.58.
                low += 0.5 * (noise(random) - low);
                // The RMS values of low (0.58), the half sine (0.71) and the level (1.04) multiply
                // to about 0.42; times 2.3 that is about 0.98, so the bursts come out close to
                // rms.
                out[at + i] = static_cast<float>(low * shape * level * rms * 2.3);
            }
            at += length + static_cast<size_t>(gap(random) * rate);
        }
        // Adds to the gap after the last syllable, so phrases lie 0.33 to 0.92 s apart. The sum
        // may pass total, which ends the loop.
        at += static_cast<size_t>(pause(random) * rate);
    }
    return out;
}

namespace {

// Band-limited (windowed sinc, cut at 0.45 of the lower rate) change of rate.
std::vector<float> Resample(const std::vector<float>& in, int from, int to) {
    constexpr int kHalfTaps = 24;
    const double step = static_cast<double>(from) / to;
    // Going down, the cut follows the output rate: 48000 to 16000 gives 0.45 * 16000 / 48000 =
    // 0.15, or 7200 Hz, under the 8000 Hz the output can hold. Going up it stays at 0.45.
    const double cut = 0.45 * std::min(from, to) / from; // in cycles per input sample
    const auto total = static_cast<size_t>(static_cast<double>(in.size()) / step);
    std::vector<float> out(total, 0.0f);
    for (size_t i = 0; i < total; ++i) {
        const double at = static_cast<double>(i) * step;
        const auto centre = static_cast<long>(std::floor(at));
        double sum = 0.0;
        // Takes the 48 input samples around the wanted position. x then stays within -24 to 24,
        // where the window falls to 0, so the sum has no hard edge.
        for (long k = centre - kHalfTaps + 1; k <= centre + kHalfTaps; ++k) {
            if (k < 0 || k >= static_cast<long>(in.size())) {
                // Samples before the start or after the end count as silence.
                continue;
            }
            const double x = at - static_cast<double>(k);
            // At x = 0 the quotient would be 0 / 0; 2 * cut is its limit there.
            const double sinc =
                x == 0.0 ? 2.0 * cut
                         : std::sin(2.0 * std::numbers::pi * cut * x) / (std::numbers::pi * x);
            const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * x / kHalfTaps); // Hann
            sum += in[static_cast<size_t>(k)] * sinc * window;
        }
        out[i] = static_cast<float>(sum);
    }
    return out;
}

} // namespace

// Every failure gives an empty vector: a command that fails, a file that does not decode or is not
// mono, or a result with no sound in it.
std::vector<float> Speech(int rate, const std::string& text, const std::string& voice, double rms) {
    const TempDir dir;
    const std::string wav = (dir / "speech.wav").string();
    const std::string command =
        "espeak-ng -v '" + voice + "' -s 160 -w '" + wav + "' '" + text + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    const DecodedAudio spoken = DecodeAudioFile(wav);
    // Resample takes neighbouring samples as neighbours in time, which interleaved channels are
    // not.
    if (!spoken.ok || spoken.channels != 1) {
        return {};
    }
    std::vector<float> out = Resample(spoken.samples, spoken.sampleRate, rate);
    // RMS over the talking 10 ms blocks (those within 30 dB of the loudest).
    const size_t block = static_cast<size_t>(rate / 100);
    // One mean power per whole block, 480 samples at 48000 Hz. A shorter tail is not measured but
    // is still scaled below.
    std::vector<double> powers;
    for (size_t at = 0; at + block <= out.size(); at += block) {
        double sum = 0.0;
        for (size_t i = at; i < at + block; ++i) {
            sum += static_cast<double>(out[i]) * out[i];
        }
        powers.push_back(sum / static_cast<double>(block));
    }
    const double loudest = powers.empty() ? 0.0 : *std::max_element(powers.begin(), powers.end());
    double talking = 0.0;
    size_t count = 0;
    for (double p : powers) {
        // Pauses would pull the mean down and make the speech too loud. The comparison is strict,
        // so with pure silence no block passes, count stays 0 and the division below is never
        // reached.
        if (p > loudest * 1e-3) {
            talking += p;
            ++count;
        }
    }
    if (count == 0) {
        return {};
    }
    // A mean power of 0.01 is an RMS of 0.1, so a wanted rms of 0.05 gives a scale of 0.5.
    const auto scale = static_cast<float>(rms / std::sqrt(talking / static_cast<double>(count)));
    for (float& v : out) {
        v *= scale;
    }
    return out;
}

// The direct path comes first, then 150 reflections 2 to 150 ms behind it, in no order and perhaps
// on the same position. Convolve adds the taps up, so neither matters.
std::vector<std::pair<size_t, float>> RoomResponse(int rate, int delayMs, unsigned seed,
                                                   double gain) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> when(0.002, 0.15);
    std::vector<std::pair<size_t, float>> response;
    // Multiplying before dividing keeps the fraction: 5 ms at 44100 Hz is 220500 / 1000 = 220
    // samples. delayMs must not be negative, as the cast would make it huge.
    const auto start = static_cast<size_t>(delayMs) * static_cast<size_t>(rate) / 1000;
    response.emplace_back(start, static_cast<float>(gain));
    for (int i = 0; i < 150; ++i) {
        const double t = when(random);
        // The spread of the weights is a quarter of the gain at first and falls with t: at 40 ms
        // it is 0.25 * 0.37, about 0.09 of the gain.
        response.emplace_back(
            start + static_cast<size_t>(t * rate),
            static_cast<float>(gain * 0.25 * noise(random) * std::exp(-t / 0.04)));
    }
    return response;
}

// The output is as long as the signal, so echo past its end is cut off, and a tap at or beyond the
// end adds nothing.
std::vector<float> Convolve(const std::vector<float>& signal,
                            const std::vector<std::pair<size_t, float>>& response) {
    std::vector<float> out(signal.size(), 0.0f);
    for (const auto& [offset, weight] : response) {
        for (size_t i = 0; i + offset < signal.size(); ++i) {
            out[i + offset] += weight * signal[i];
        }
    }
    return out;
}

Conversation MakeConversation(int rate, double seconds, unsigned seed, double farRms,
                              double nearRms, double leadIn) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> turnLength(4.0, 9.0);
    std::uniform_real_distribution<double> pauseLength(0.3, 1.5);
    std::uniform_real_distribution<double> overlapLength(1.5, 2.5);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    Conversation talk;
    talk.seconds = seconds;
    const auto total = static_cast<size_t>(seconds * rate);
    talk.far.assign(total, 0.0f);
    talk.near.assign(total, 0.0f);
    // Each side gets its own talk, and neighbouring seeds share none: seed 1 uses 3 and 4, seed 2
    // uses 5 and 6.
    const std::vector<float> farVoice = TalkBursts(rate, seconds, seed * 2 + 1, farRms);
    const std::vector<float> nearVoice = TalkBursts(rate, seconds, seed * 2 + 2, nearRms);
    // Copies to the same position it reads from, so a turn may start or stop inside a burst. Both
    // ends are held to total, which keeps the copy inside the vectors.
    auto copySpan = [&](std::vector<float>& to, const std::vector<float>& from, double a,
                        double b) {
        const auto begin = std::min(total, static_cast<size_t>(a * rate));
        const auto end = std::min(total, static_cast<size_t>(b * rate));
        std::copy(from.begin() + static_cast<long>(begin), from.begin() + static_cast<long>(end),
                  to.begin() + static_cast<long>(begin));
    };
    double at = leadIn;
    bool farTurn = true;
    // A turn starts only with more than 4 s left and ends at least 0.5 s before the end, so even
    // the last one lasts over 3.5 s.
    while (at + 4.0 < seconds) {
        const double end = std::min(seconds - 0.5, at + turnLength(random));
        if (farTurn) {
            talk.turns.push_back({ConversationTurn::Who::Far, at, end});
            copySpan(talk.far, farVoice, at, end);
            // Every third far-side turn or so, the user talks over its end.
            if (chance(random) < 0.35 && end - at > 4.0) {
                // With end at 12.0 and an overlap of 2.0 the user talks from 10.0 to 12.0. The far
                // turn is longer than 4 s, so it is heard alone for at least 1.5 s first.
                const double overlap = overlapLength(random);
                talk.turns.push_back({ConversationTurn::Who::Both, end - overlap, end});
                copySpan(talk.near, nearVoice, end - overlap, end);
            }
        } else {
            talk.turns.push_back({ConversationTurn::Who::Near, at, end});
            copySpan(talk.near, nearVoice, at, end);
        }
        // In about three cases of ten the next turn follows with no pause.
        at = end + (chance(random) < 0.7 ? pauseLength(random) : 0.0);
        farTurn = !farTurn;
    }
    return talk;
}

std::vector<float> Hum(int rate, double seconds, int mainsHz, double rms) {
    const auto total = static_cast<size_t>(seconds * rate);
    std::vector<float> out(total, 0.0f);
    double power = 0.0;
    // 50 Hz gives 20 harmonics, 60 Hz gives 16, up to 960 Hz. mainsHz must be from 1 to 1000:
    // there has to be a harmonic to scale by, and the loop has to end.
    for (int k = 1; k * mainsHz <= 1000; ++k) {
        const double amplitude = 1.0 / k;
        // A sine of amplitude a has a mean power of a * a / 2, and the powers of different
        // harmonics add up.
        power += amplitude * amplitude / 2.0;
        for (size_t i = 0; i < total; ++i) {
            // The + k shifts each harmonic's phase, so they do not all start from zero together.
            out[i] += static_cast<float>(
                amplitude * std::sin(2.0 * std::numbers::pi * k * mainsHz * i / rate + k));
        }
    }
    const auto scale = static_cast<float>(rms / std::sqrt(power));
    for (float& v : out) {
        v *= scale;
    }
    return out;
}

std::vector<float> SteadyNoise(int rate, double seconds, unsigned seed, double rms) {
    std::mt19937 random(seed);
    // With a mean of 0 the standard deviation is the RMS.
    std::normal_distribution<double> noise(0.0, rms);
    std::vector<float> out(static_cast<size_t>(seconds * rate));
    for (float& v : out) {
        v = static_cast<float>(noise(random));
    }
    return out;
}

double PowerBetween(const std::vector<float>& signal, int rate, double from, double to) {
    const auto begin = std::min(signal.size(), static_cast<size_t>(from * rate));
    const auto end = std::min(signal.size(), static_cast<size_t>(to * rate));
    // An empty span, or one wholly past the end, has power 0 instead of a division by zero.
    if (end <= begin) {
        return 0.0;
    }
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i) {
        sum += static_cast<double>(signal[i]) * signal[i];
    }
    return sum / static_cast<double>(end - begin);
}

double Db(double powerRatio) {
    // The floor keeps the logarithm finite: a ratio of 0 gives -300 dB.
    return 10.0 * std::log10(std::max(powerRatio, 1e-30));
}

std::vector<int16_t> ToInt16(const std::vector<float>& mono, int channels) {
    std::vector<int16_t> out(mono.size() * static_cast<size_t>(channels));
    for (size_t i = 0; i < mono.size(); ++i) {
        // 0.5 becomes 16384 and -1.0 becomes -32768, but 1.0 would be 32768, one more than 16 bits
        // hold, and is held at 32767.
        const float v = std::clamp(std::round(mono[i] * 32768.0f), -32768.0f, 32767.0f);
        for (int c = 0; c < channels; ++c) {
            out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(v);
        }
    }
    return out;
}

} // namespace testsupport
