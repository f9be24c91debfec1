#pragma once
// Plays one finished recording through the default output device. A decoder thread reads
// and decodes the file into a queue of signed 16-bit samples; PortAudio's output callback
// takes them from the queue, and plays silence where the queue runs short. When the file has
// been played to its end the listener hears of it once, from a PortAudio thread, after the
// queue's lock is released; nothing waits for the listener.
//
// Threads: Open, Play, Stop and the destructor on the controlling thread (the main
// window's); the decoder thread; PortAudio's callback thread.
#include "engine/IPlaybackListener.h"
#include "engine/PaLibrary.h"
#include "engine/PaStreamHandle.h"
#include "engine/PlaybackContext.h"
#include "engine/PlaybackDecoder.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class MusicPlay {
public:
    MusicPlay() = default;
    // Ends any playback (as Stop).
    ~MusicPlay();
    MusicPlay(const MusicPlay&) = delete;
    MusicPlay& operator=(const MusicPlay&) = delete;

    // Who hears of the end of playback (not owned; nullptr: nobody).
    void SetListener(IPlaybackListener* listener) { listener_.store(listener); }

    // Opens `path` for playing; releases a previous playback first. False when FFmpeg
    // cannot open or decode the file or the queue cannot be made (nothing will play).
    bool Open(const std::wstring& path);
    // Starts decoding and playing the opened file; false when the output stream cannot be
    // opened (the decoder thread then ends by itself).
    bool Play();
    // Ends playback; returns when the decoder thread has ended. No end is reported.
    void Stop();

    // The played format (valid after a successful Open).
    int Channels() const { return context_.channels; }
    int SampleRate() const { return context_.sampleRate; }
    PlaybackState State() const { return context_.playState.load(); }
    // PortAudio's default output device at the last Open.
    int OutputDevice() const { return playOutputDevice_; }
    // Frames of the file handed to the output since Play (silence not counted).
    long long FramesPlayed() const { return framesPlayed_.load(); }
    // Frames waiting in the queue.
    int QueuedFrames();

private:
    static int OnPlaybackBuffer(const void* input, void* output, unsigned long frames,
                                const PaStreamCallbackTimeInfo* timeInfo,
                                PaStreamCallbackFlags flags, void* userData);
    static void OnStreamFinished(void* userData);
    void DecodeLoop();
    // Queues `frames` frames, waiting for room unless a stop is requested.
    void Enqueue(const int16_t* samples, int frames);
    bool StopRequested() const;
    // Stops and releases everything of the current playback.
    void Release();

    std::atomic<IPlaybackListener*> listener_{nullptr};
    PlaybackContext context_;
    std::unique_ptr<PlaybackDecoder> decoder_;
    int playOutputDevice_ = -1;
    std::optional<PaLibrary> library_;
    PaStreamHandle playStream_;
    std::thread decoderThread_;
    // Wakes the decoder waiting for room in the queue when a stop is requested.
    std::mutex wakeLock_;
    std::condition_variable wake_;
    // Set by the callback when it handed out the last samples; the end is reported once.
    std::atomic<bool> endReached_{false};
    std::atomic<bool> endReported_{false};
    std::atomic<long long> framesPlayed_{0};
};
