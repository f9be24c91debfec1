#pragma once
// Decodes an audio file with FFmpeg, for checking what a recording really holds.
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct DecodedAudio {
    bool ok = false;
    std::string error;            // FFmpeg's text when ok is false
    std::string codecName;        // decoder name, e.g. "mp3float", "pcm_s16le", "vorbis"
    std::string encoderCodecName; // codec id name as stored in the stream, e.g. "mp3", "aac"
    std::string formatName;       // container, e.g. "mp3", "wav", "ogg"
    int sampleRate = 0;
    int channels = 0;
    long long bitRate = 0;    // stream bit rate as stored (0 when unknown)
    std::string sampleFormat; // the decoder's native sample format name
    int bitsPerRawSample = 0;
    double containerSeconds = 0.0;           // duration the container reports
    std::map<std::string, std::string> tags; // container and stream tags, keys upper-cased
    std::vector<float> samples;              // interleaved, -1..1, at sampleRate / channels
    double Seconds() const {
        return channels > 0 && sampleRate > 0
                   ? static_cast<double>(samples.size()) / channels / sampleRate
                   : 0.0;
    }
};

// Opens and decodes the whole first audio stream. With `decodeSamples` false only the
// stream facts and tags are read.
DecodedAudio DecodeAudioFile(const std::string& path, bool decodeSamples = true);

} // namespace testsupport
