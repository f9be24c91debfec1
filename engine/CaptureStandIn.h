#pragma once
// Stands in for capture streams lost in the middle of a recording (their device or the
// sound server went away): while capture runs, it hands each lost stream's delivery function
// silence at that stream's own pace, so the other source goes on being recorded and the
// recording's clock keeps time, and every couple of seconds it tries to open the stream
// again (the sound server may come back after a restart). A stream that has not been lost is
// left alone.
// Thread: its own thread delivers; Configure/Launch/Start/Stop/Shutdown on the controlling
// thread (Start/Stop also on the engine's worker).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CaptureStandIn {
public:
    static constexpr int kLanes = 3;
    // `captureTimeNs`: the time on MonotonicClock the silence stands for.
    using DeliverFn = void (*)(void* user, const int16_t* samples, unsigned long frames,
                               int64_t captureTimeNs);

    CaptureStandIn() = default;
    ~CaptureStandIn();
    CaptureStandIn(const CaptureStandIn&) = delete;
    CaptureStandIn& operator=(const CaptureStandIn&) = delete;

    // How often a lost stream is opened again.
    static constexpr std::chrono::milliseconds kReconnectPeriod{2000};

    // Describes the stream of `lane` (0 to kLanes - 1), before Launch. `isLost` tells whether
    // the stream was lost; `deliver` takes silence in its place (nullptr: nothing stands in
    // for it, it is only opened again); `reconnect` (may be empty) opens and starts the stream
    // again, true when it runs. It is called on this object's thread while capture runs and
    // no other operation of the streams can run.
    void Configure(int lane, int sampleRate, int channels, unsigned long framesPerBuffer,
                   DeliverFn deliver, void* user, std::function<bool()> isLost,
                   std::function<bool()> reconnect = {});
    // Starts the thread, not yet delivering.
    void Launch();
    // Delivering allowed (capture runs).
    void Start();
    // When it returns, nothing is being or will be delivered until the next Start.
    void Stop();
    // Ends the thread and forgets the lanes.
    void Shutdown();

private:
    using Clock = std::chrono::steady_clock;
    struct Lane {
        bool configured = false;
        int sampleRate = 0;
        unsigned long framesPerBuffer = 0;
        DeliverFn deliver = nullptr;
        void* user = nullptr;
        std::function<bool()> isLost;
        std::function<bool()> reconnect;
        Clock::time_point nextReconnect;
        std::vector<int16_t> silence;
        bool standingIn = false;
        Clock::time_point since;
        long long framesDelivered = 0;
    };
    void Run();
    void FeedLocked(Lane& lane, Clock::time_point now);

    std::mutex lock_; // held while delivering
    std::condition_variable wake_;
    Lane lanes_[kLanes];
    bool running_ = false;
    bool quit_ = false;
    std::thread thread_;
};
