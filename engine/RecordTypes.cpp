/*
 * Turns the choices made in the main window's lists into encoder settings and back, from one
 * format table that is indexed by the enumeration value. The list position picks the format, the
 * format decides the bitrate items, and format and bitrate position together decide the sample
 * rates offered. Rates come from the encoder itself where it publishes them, then are sorted and
 * trimmed. The functions keep no state between calls.
 */
#include "engine/RecordTypes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Entries must stand in the order of OutputFormat, since FormatInfoFor uses the value as the
// index; an entry out of place would give a format another one's encoder.
const std::vector<FormatInfo> kFormats = {
    {OutputFormat::Mp3, L"MP3", L"mp3", "libmp3lame", "mp3"},
    {OutputFormat::Wav, L"WAV", L"wav", "pcm_s16le", "pcm_s16le"},
    {OutputFormat::Ogg, L"OGG", L"ogg", "libvorbis", "vorbis"},
    {OutputFormat::Flac, L"FLAC", L"flac", "flac", "flac"},
    {OutputFormat::Mp2, L"MP2", L"mp2", "mp2", "mp2"},
    {OutputFormat::M4a, L"M4A", L"m4a", "aac", "aac"},
    {OutputFormat::Ac3, L"AC3", L"ac3", "ac3", "ac3"},
    {OutputFormat::Wma, L"WMA", L"wma", "wmav2", "wmav2"},
};

// Rates assumed for an encoder that publishes no list.
const std::vector<int> kDefaultRates = {8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000};

} // namespace

const FormatInfo& FormatInfoFor(OutputFormat format) {
    const auto index = static_cast<size_t>(format);
    // A value outside the table, including a negative one that the cast makes huge, gets the MP3
    // entry.
    return index < kFormats.size() ? kFormats[index] : kFormats[0];
}

const std::vector<FormatInfo>& AllFormats() {
    return kFormats;
}

bool FormatForExtension(std::wstring_view extension, OutputFormat& format) {
    for (const FormatInfo& info : kFormats) {
        if (extension == info.extension) {
            format = info.format;
            return true;
        }
    }
    return false;
}

std::wstring ExtensionOf(std::wstring_view path) {
    const size_t dot = path.rfind(L'.');
    return dot == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(dot + 1));
}

std::vector<std::wstring> BitrateItems(OutputFormat format) {
    std::vector<std::wstring> items;
    switch (format) {
    case OutputFormat::Wav:
        items.emplace_back(L"无可用设置");
        break;
    case OutputFormat::Ogg:
    case OutputFormat::Flac:
        for (int i = 0; i < 10; ++i) {
            items.push_back(std::to_wstring(i));
        }
        break;
    default: {
        // M4A gets 64, 128 and 192; the others handled here go on to 320.
        const int count = format == OutputFormat::M4a ? 3 : 5;
        for (int i = 0; i < count; ++i) {
            items.push_back(std::to_wstring(64 * (i + 1)) + L"kbps");
        }
        break;
    }
    }
    return items;
}

int32_t BitrateValueFor(int index, std::wstring_view extension) {
    if (extension == L"ogg" || extension == L"flac") {
        return index + 1;
    }
    // Position 1 of the MP3 list, "128kbps", gives 2 x 64 = 128, while item "0" of the OGG list
    // gives level 1.
    return (index + 1) * 64;
}

int32_t ChannelsForItem(int item) {
    return item == 0 ? 1 : 2;
}

std::vector<int> SupportedSampleRates(std::string_view encoderName) {
    // The copy supplies the terminating zero that the lookup needs and a string_view may lack.
    const std::string name(encoderName);
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr) {
        return {};
    }
    if (name == "ac3") {
        return {32000, 44100, 48000};
    }
    if (name == "wmav2") {
        return {8000, 11025, 16000, 22050, 44100};
    }
    if (codec->supported_samplerates == nullptr) {
        return kDefaultRates;
    }
    std::vector<int> rates;
    // FFmpeg ends this list with a zero entry, not with a count.
    for (const int* rate = codec->supported_samplerates; *rate != 0; ++rate) {
        rates.push_back(*rate);
    }
    return rates;
}

int NearestSampleRate(int rate, const std::vector<int>& offered) {
    int nearest = rate;
    int64_t best = -1;
    for (const int candidate : offered) {
        const int64_t distance = std::llabs(static_cast<int64_t>(candidate) - rate);
        // A negative best marks that no candidate was seen yet. The tie rule makes the result
        // independent of the list's order: 46050 is 1950 away from both 44100 and 48000 and gives
        // 44100.
        if (best < 0 || distance < best || (distance == best && candidate < nearest)) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

std::vector<int> SampleRateChoices(OutputFormat format, int bitrateIndex) {
    std::vector<int> rates = SupportedSampleRates(FormatInfoFor(format).encoderName);
    // The trimming below cuts by rank and by lower bound, so it needs ascending order.
    std::sort(rates.begin(), rates.end());
    const int b = bitrateIndex;
    int lowerBound = 0;
    auto dropLargest = [&rates](size_t count) {
        // Clamped at zero because an encoder missing from the build leaves the list empty.
        rates.resize(rates.size() > count ? rates.size() - count : 0);
    };
    switch (format) {
    case OutputFormat::Mp3:
        lowerBound = b == 0 ? 0 : 32000;
        break;
    case OutputFormat::Mp2:
        if (b >= 2) {
            lowerBound = 48000;
        } else {
            dropLargest(3);
            lowerBound = 24000;
        }
        break;
    case OutputFormat::M4a:
        if (b == 0) {
            dropLargest(2);
            lowerBound = 22050;
        } else if (b == 1) {
            lowerBound = 44100;
        } else {
            lowerBound = 64000;
        }
        break;
    case OutputFormat::Wma:
        if (b == 2 && rates.size() > 3) {
            // In the sorted fixed list for "wmav2" the entry at index 3 is 22050.
            rates.erase(rates.begin() + 3);
        }
        break;
    default:
        break;
    }
    const auto first = std::find_if(rates.begin(), rates.end(),
                                    [lowerBound](int rate) { return rate >= lowerBound; });
    // When no rate reaches the bound the list stays as it is instead of becoming empty.
    if (first != rates.end()) {
        rates.erase(rates.begin(), first);
    }
    return rates;
}
