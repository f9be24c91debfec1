#pragma once
// The record shared by the player, its decoder thread and its output callback: the played
// format, the queue of decoded samples with its lock, and the playback state word.
#include "engine/FfmpegPtr.h"

#include <atomic>
#include <cstdint>
#include <mutex>

enum class PlaybackState : int32_t {
    Decoding = 0,      // the decoder thread runs
    Starting = 1,      // Play launched the decoder thread
    StopRequested = 2, // the decoder thread is asked to end
    Finished = 3,      // no decoder thread runs (initially, and after it ended)
};

struct PlaybackContext {
    // Room of the queue in frames; the decoder never queues more.
    static constexpr int kQueueFrames = 1048576;

    int channels = 0;
    int sampleRate = 0;
    std::mutex playLock;   // guards playFifo
    AudioFifoPtr playFifo; // signed 16-bit interleaved, `channels` channels
    std::atomic<PlaybackState> playState{PlaybackState::Finished};
};
