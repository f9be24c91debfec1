#include "tests/support/CallSignals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace testsupport {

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
                const double shape = std::sin(std::numbers::pi * static_cast<double>(i) / length);
                low += 0.5 * (noise(random) - low);
                out[at + i] = static_cast<float>(low * shape * level * rms * 2.3);
            }
            at += length + static_cast<size_t>(gap(random) * rate);
        }
        at += static_cast<size_t>(pause(random) * rate);
    }
    return out;
}

std::vector<std::pair<size_t, float>> RoomResponse(int rate, int delayMs, unsigned seed,
                                                   double gain) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> when(0.002, 0.15);
    std::vector<std::pair<size_t, float>> response;
    const auto start = static_cast<size_t>(delayMs) * static_cast<size_t>(rate) / 1000;
    response.emplace_back(start, static_cast<float>(gain));
    for (int i = 0; i < 150; ++i) {
        const double t = when(random);
        response.emplace_back(
            start + static_cast<size_t>(t * rate),
            static_cast<float>(gain * 0.25 * noise(random) * std::exp(-t / 0.04)));
    }
    return response;
}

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

std::vector<float> Hum(int rate, double seconds, int mainsHz, double rms) {
    const auto total = static_cast<size_t>(seconds * rate);
    std::vector<float> out(total, 0.0f);
    double power = 0.0;
    for (int k = 1; k * mainsHz <= 1000; ++k) {
        const double amplitude = 1.0 / k;
        power += amplitude * amplitude / 2.0;
        for (size_t i = 0; i < total; ++i) {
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
    return 10.0 * std::log10(std::max(powerRatio, 1e-30));
}

std::vector<int16_t> ToInt16(const std::vector<float>& mono, int channels) {
    std::vector<int16_t> out(mono.size() * static_cast<size_t>(channels));
    for (size_t i = 0; i < mono.size(); ++i) {
        const float v = std::clamp(std::round(mono[i] * 32768.0f), -32768.0f, 32767.0f);
        for (int c = 0; c < channels; ++c) {
            out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(v);
        }
    }
    return out;
}

} // namespace testsupport
