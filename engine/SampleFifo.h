#pragma once
// An audio FIFO of interleaved signed 16-bit samples with its own lock. A capture callback
// writes, the engine's worker reads; each call holds the lock for that call alone.
#include "engine/FfmpegPtr.h"

#include <cstdint>
#include <mutex>
#include <vector>

class SampleFifo {
public:
    SampleFifo() = default;
    SampleFifo(const SampleFifo&) = delete;
    SampleFifo& operator=(const SampleFifo&) = delete;

    // Allocates the FIFO for `channels` channels with room for `capacityFrames` frames (it
    // grows when needed), and a block of silence of `silenceFrames` frames for WriteSilence.
    bool Allocate(int channels, int capacityFrames, int silenceFrames);
    // Frees the FIFO. No writer or reader may be running.
    void Release();

    // Appends `frames` frames; returns the frames taken (fewer only when growing failed).
    int Write(const int16_t* samples, int frames);
    // Appends `frames` frames of silence.
    int WriteSilence(int frames);
    // Takes up to `frames` frames into `dest`; returns the frames read.
    int Read(int16_t* dest, int frames);
    // Frames held.
    int Size() const;
    int Channels() const { return channels_; }

private:
    mutable std::mutex lock_;
    AudioFifoPtr fifo_;
    std::vector<int16_t> silence_;
    int silenceFrames_ = 0;
    int channels_ = 0;
};
