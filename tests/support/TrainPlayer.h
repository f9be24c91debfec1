#pragma once
// Plays a buffer of 16-bit stereo samples into a sink once, through libpulse on a thread of its
// own, at a latency of the caller's choice (20 ms as a call's program plays; 2000 ms as a music
// player does), and says when the server started the stream: when its sink first took the
// stream's audio, which is when the first frame is heard. A sink that rendered far ahead
// before the stream came makes the stream wait until it catches up; the start time tells.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TrainPlayer {
public:
    // `latencyMs` kServerDefaultBuffer: the stream asks for no latency at all, as paplay does
    // (the server's two-second buffer, and a sink that renders as far ahead as it may).
    static constexpr int kServerDefaultBuffer = 0;
    TrainPlayer(std::string sink, std::vector<int16_t> stereo, int latencyMs, int rate = 48000);
    ~TrainPlayer();
    TrainPlayer(const TrainPlayer&) = delete;
    TrainPlayer& operator=(const TrainPlayer&) = delete;

    // The player's thread runs at a real-time priority, as a call program's sound thread does
    // (it asks the system for one), so that a busy machine does not make it run dry. Before
    // Start.
    void SetRealtime(bool realtime) { realtime_ = realtime; }
    // Starts playing; false when the server refused the stream.
    bool Start();
    // Starts both players in the same instant: each connects corked and fills its buffer, then
    // both are uncorked at once, so their first frames are heard together whatever their
    // buffers. False when the server refused either stream.
    static bool StartTogether(TrainPlayer& first, TrainPlayer& second);
    // Waits up to `seconds` until everything was played; false on a timeout.
    bool WaitDone(double seconds);
    // When the server started the stream (CLOCK_MONOTONIC, ns), or 0 while it has not.
    int64_t StartedNs() const { return startedNs_.load(); }
    // The stream ran dry after it started while it still had sound to play.
    bool Underran() const { return underran_.load(); }

private:
    struct Session;
    void Run();

    std::string sink_;
    std::vector<int16_t> samples_;
    int latencyMs_;
    int rate_;
    std::atomic<int> state_{0}; // 0 starting, 1 playing, 2 done, -1 failed
    std::atomic<int64_t> startedNs_{0};
    std::atomic<bool> underran_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> holdCorked_{false}; // connect corked, fill, wait for release_
    std::atomic<bool> release_{false};
    bool realtime_ = false;
    std::thread thread_;
};

} // namespace testsupport
