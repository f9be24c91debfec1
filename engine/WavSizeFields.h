#pragma once
// Keeps the size fields of a WAV file current while it is being written, so that a file whose
// end is never written (a killed process) opens with the audio written up to the last update.
//
// The file is written by FFmpeg's WAV muxer with rf64=auto, which reserves room for a "ds64"
// chunk (as a "JUNK" chunk) right after "WAVE". While the RIFF size fits in 32 bits the
// header stays plain RIFF; past that it becomes RF64: "RF64", 32-bit sizes of -1 and the true
// 64-bit sizes in "ds64", so recordings past 4 GiB keep their whole length.
#include <cstdint>

extern "C" {
#include <libavformat/avio.h>
}

class WavSizeFields {
public:
    // Largest RIFF size (file size - 8) written as plain RIFF.
    static constexpr int64_t kRiffLimitBytes = 0xFFFFFFFFLL;

    // `riffLimitBytes` lower than kRiffLimitBytes turns to RF64 sooner (tests).
    explicit WavSizeFields(int64_t riffLimitBytes = kRiffLimitBytes)
        : riffLimitBytes_(riffLimitBytes) {}

    // After the header is written: the audio data starts at the current position; each frame
    // of samples takes `blockAlign` bytes. False (and Update does nothing) when the header has
    // no room for RF64 or the file cannot be rewritten in place.
    bool Begin(AVIOContext* pb, int blockAlign);
    // Writes the sizes of everything written so far and returns to the end of the file.
    void Update(AVIOContext* pb) const;

private:
    int64_t riffLimitBytes_;
    int64_t dataStart_ = 0;
    int blockAlign_ = 0;
    bool active_ = false;
};
