#pragma once
// Plays one finished recording on the sound server's default sink, through a playback
// stream on the program's sound server session (SoundServer), so the desktop's volume control shows
// it as the program's
// ("Sonaverk", with its icon). A decoder thread reads and decodes the file into a queue of
// signed 16-bit samples; the stream takes them from the queue whenever the server wants
// more, and plays silence where the queue runs short. When the file has been played to its
// end the listener hears of it once, from the connection's thread, after the queue's lock
// is released; nothing waits for the listener.
//
// Threads: Open, Play, Stop and the destructor on the controlling thread (the main
// window's); the decoder thread; the session's loop thread (PulseMainloop).
#include "engine/IPlaybackListener.h"
#include "engine/PlaybackContext.h"
#include "engine/PlaybackDecoder.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class PulsePlaybackStream;
class SoundServer;

class MusicPlay {
public:
    MusicPlay();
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
    // opened, as when no sound server answers (the decoder thread then ends by itself).
    bool Play();
    // Ends playback; returns when the decoder thread has ended. No end is reported.
    void Stop();

    // The played format (valid after a successful Open).
    int Channels() const { return context_.channels; }
    int SampleRate() const { return context_.sampleRate; }
    PlaybackState State() const { return context_.playState.load(); }
    // Frames of the file handed to the output since Play (silence not counted).
    long long FramesPlayed() const { return framesPlayed_.load(); }
    // Frames waiting in the queue.
    int QueuedFrames();

private:
    // The stream's fill and drained functions (PulsePlaybackStream).
    static size_t OnPlaybackBuffer(void* user, int16_t* out, size_t frames, bool& last);
    static void OnPlaybackDrained(void* user);
    // Joins the sound server session and opens the stream; false when either fails.
    bool OpenOutput();
    // Ends the stream and lets go of the session: afterwards no callback runs.
    void CloseOutput();
    void DecodeLoop();
    // Queues `frames` frames, waiting for room unless a stop is requested.
    void Enqueue(const int16_t* samples, int frames);
    bool StopRequested() const;
    // Stops and releases everything of the current playback.
    void Release();

    std::atomic<IPlaybackListener*> listener_{nullptr};
    PlaybackContext context_;
    std::unique_ptr<PlaybackDecoder> decoder_;
    // The session of the current playback, held while its stream lives.
    std::shared_ptr<SoundServer> soundServer_;
    std::unique_ptr<PulsePlaybackStream> playStream_;
    std::thread decoderThread_;
    // Wakes the decoder waiting for room in the queue when a stop is requested.
    std::mutex wakeLock_;
    std::condition_variable wake_;
    std::atomic<long long> framesPlayed_{0};
};
