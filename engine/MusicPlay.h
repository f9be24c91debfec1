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
// The file can be paused (the stream is corked and keeps what it holds) and positioned
// anywhere (Seek): the decoder thread stays after the end of the file until Stop, so a seek
// also works once everything is decoded, as long as the stream has not finished.
//
// Threads: Open, Play, Seek, SetPaused, Stop and the destructor on the controlling thread (the
// main window's); the decoder thread; the session's loop thread (PulseMainloop).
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
    // Plays from `milliseconds` into the file: what the stream holds is dropped and the next
    // sound heard is the file's at that moment. Before Play it sets where Play begins.
    void Seek(long long milliseconds);
    // Holds playback where it is, or goes on from there.
    void SetPaused(bool paused);
    bool Paused() const { return paused_.load(); }
    // Where playback stands in the file as it is heard: the moment of the last seek plus the
    // frames handed to the output since, less what the stream holds (its buffer's length).
    long long PositionMs() const;

    // The played format (valid after a successful Open).
    int Channels() const { return context_.channels; }
    int SampleRate() const { return context_.sampleRate; }
    PlaybackState State() const { return context_.playState.load(); }
    // Frames of the file handed to the output since Play or the last seek (silence not
    // counted).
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
    // Whether the decoder holds no request to seek and has decoded the file to its end.
    bool DecodedToEnd();
    // Decoder thread: carries out a requested seek; false when none was requested.
    bool ServeSeek();

    // Wakes the decoder waiting for room in the queue, or after the end of the file, when a
    // stop or a seek is requested.
    std::mutex wakeLock_;
    std::condition_variable wake_;
    std::atomic<long long> framesPlayed_{0};
    // Where the last seek went (or 0), in frames of the file.
    std::atomic<long long> positionBase_{0};
    // Guarded by context_.playLock: the seek the decoder has still to carry out (-1: none),
    // and whether the decoder has queued the file to its end (since the last seek).
    long long seekRequestMs_ = -1;
    bool decodedToEnd_ = false;
    std::atomic<bool> paused_{false};
    // The stream has played the file's last frames: the decoder thread ends.
    std::atomic<bool> streamDone_{false};
};
