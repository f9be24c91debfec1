#pragma once
// One libpulse record stream (PulseStream) on a PulseContext (which must outlive it); hands the
// captured audio on in buffers of a fixed number of frames of interleaved signed 16-bit
// samples, the way an audio library's capture callback receives them.
// Thread: Open/Start/Stop/Close on the controlling thread; the delivery function runs on
// the loop's thread and must neither allocate nor wait on anything but its own short locks.
#include "engine/PulseContext.h"
#include "engine/PulseStream.h"

#include <pulse/stream.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PulseCaptureStream : private PulseStream {
public:
    // `frames` frames of `channels` interleaved samples; `captureTimeNs`: when the first of
    // them was captured (for a sink's monitor: when it is played), on MonotonicClock.
    using DeliverFn = void (*)(void* user, const int16_t* samples, unsigned long frames,
                               int64_t captureTimeNs);

    explicit PulseCaptureStream(PulseContext& context);
    ~PulseCaptureStream();
    PulseCaptureStream(const PulseCaptureStream&) = delete;
    PulseCaptureStream& operator=(const PulseCaptureStream&) = delete;

    // Before Open: the stream records only what the sink input `sinkInput` plays, from its
    // sink's monitor (`source` at Open), and the server may not move it elsewhere
    // (PA_STREAM_DONT_MOVE): when the sink input goes or moves, the stream ends (lost).
    void SetMonitorStream(uint32_t sinkInput) { monitorOf_ = sinkInput; }

    // Connects a corked record stream to `source` at the source's rate and channel count,
    // named `mediaName` in the desktop's volume control. False when the server refused or did
    // not answer within the timeout.
    bool Open(const PulseSourceInfo& source, unsigned long framesPerBuffer, DeliverFn deliver,
              void* user, int timeoutMs, const char* mediaName = "System sound");
    // Buffers start to arrive (the stream is uncorked the first time). After Listen, the frames
    // kept meanwhile that are captured (for a sink's monitor: played) from now on are handed on
    // first.
    bool Start(int timeoutMs);
    // Uncorks the stream without handing anything on: what arrives is kept for a second (as
    // after a Stop), so that a Start soon after begins with the sound of its own moment even
    // where a sink handed its monitor that sound out ahead of time, before the Start.
    bool Listen(int timeoutMs);
    // When it returns no buffer is being or will be delivered until the next Start; what
    // arrives meanwhile is dropped.
    bool Stop(int timeoutMs);
    void Close();

    // True once the stream failed or was killed (its source or the server went away).
    using PulseStream::IsLost;
    int SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }

    // --- On the loop's thread only (callbacks of the same context), or with its lock. ---
    using EventFn = void (*)(void* user);
    // Called when the server moved the stream to another source.
    void SetMovedCallback(EventFn moved, void* user);
    // Called (with Open's `user`) at a Start after a Stop, before anything is delivered: how
    // many frames the stream ran on through without handing them over.
    using SkippedFn = void (*)(void* user, int64_t frames);
    void SetSkippedCallback(SkippedFn skipped) { skipped_ = skipped; }
    // The source the stream reads now (empty when it is not connected).
    std::string SourceName() const;
    // The stream's index on the server (PA_INVALID_INDEX when not connected).
    uint32_t Index() const;
    // While muted, what arrives is dropped (the engine stands in silence for the span).
    void SetMuted(bool muted) { muted_ = muted; }
    // Ends the stream; it counts as lost.
    void Disconnect();
    // The largest absolute sample (0..32767) of what arrived while nothing was handed on, since
    // the last call (any thread): a level meter's reading of a stream that runs ahead.
    int32_t TakeHeldPeak() { return heldPeak_.exchange(0); }

private:
    static void OnReadable(pa_stream* stream, size_t nbytes, void* userdata);
    static void OnOperationDone(pa_stream* stream, int success, void* userdata);
    static void OnMoved(pa_stream* stream, void* userdata);
    static void OnTimingUpdate(pa_stream* stream, void* userdata);
    // On every timing report: where the stream's time stands against our clock.
    void Anchor();
    int64_t BytesToNs(int64_t bytes) const;
    bool Cork(bool corked, int timeoutMs);
    // `timeNs`: the capture time of the first frame of `data`.
    void Consume(const uint8_t* data, size_t bytes, int64_t timeNs);
    // The capture time of the frame at the stream's read index (loop's thread).
    int64_t ReadIndexTime(size_t readableBytes) const;
    // Asks the server for fresh timing when the last ask is kTimingRefreshNs old.
    void RefreshTiming();
    // `timeNs` kept within what is physically possible for a frame that waits in the queue
    // before `readableBytes` bytes of it, at `nowNs` (see ReadIndexTime).
    int64_t Bounded(int64_t timeNs, int64_t nowNs, size_t readableBytes) const;
    // Takes everything the stream's queue holds: delivered while delivering, else dropped
    // (loop's thread or lock).
    void Drain();
    // Hands on the frames gathered so far, however few (loop's lock held).
    void DeliverPartial();
    // While not delivering: keeps the latest frames that arrived, of which the first is
    // captured at `timeNs` (null `data`: silence), in held_ (loop's lock held).
    void Hold(const uint8_t* data, size_t bytes, int64_t timeNs);
    // At a Start after a Stop: hands on the held frames captured at `nowNs` or later (a
    // sink's monitor hands audio out ahead of when it is played), then forgets them all.
    void DeliverHeldFrom(int64_t nowNs);

    DeliverFn deliver_ = nullptr;
    void* user_ = nullptr;
    int sampleRate_ = 0;
    int channels_ = 0;
    size_t frameBytes_ = 0;
    unsigned long framesPerBuffer_ = 0;
    std::vector<int16_t> buffer_; // one delivery; allocated by Open
    // What arrived while not delivering, the latest kHeldMs of it, as a ring; allocated by
    // Open. held_ holds heldFrames_ frames ending at heldEnd_ (a frame index into the ring).
    static constexpr int kHeldMs = 1000;
    std::vector<int16_t> held_;
    size_t heldCapacity_ = 0; // frames
    size_t heldFrames_ = 0;
    size_t heldEnd_ = 0;
    int64_t heldEndNs_ = 0; // capture time of the frame after the last held one
    size_t bufferedBytes_ = 0;
    int64_t bufferTimeNs_ = 0;              // capture time of the first frame gathered in buffer_
    std::atomic<int32_t> heldPeak_{0};      // see TakeHeldPeak
    bool delivering_ = false;               // guarded by the loop's lock
    bool muted_ = false;                    // guarded by the loop's lock
    bool corked_ = true;                    // guarded by the loop's lock
    bool monitor_ = false;                  // the source is a sink's monitor
    uint32_t monitorOf_ = PA_INVALID_INDEX; // the sink input recorded alone, if any
    int64_t timingAskedNs_ = 0;             // when fresh timing was last asked of the server
    int64_t waitingSinceNs_ = 0;            // when audio first waited for the first timing report
    // How long audio waits for the server's first timing report after the start or a move.
    static constexpr int64_t kFirstReportWaitNs = 250000000;
    // Bytes taken from the stream's queue since it was connected (holes too): the stream
    // index of the frame at the read index. Loop's thread.
    int64_t readBytes_ = 0;
    // The latest timing report: at anchorNs_ (our clock) the stream's time stood at
    // anchorPositionNs_ (its index in time, plus what the source held, less the sink's
    // latency for a monitor). Loop's thread.
    bool anchored_ = false;
    int64_t anchorNs_ = 0;
    int64_t anchorPositionNs_ = 0;
    EventFn moved_ = nullptr;
    SkippedFn skipped_ = nullptr;
    int64_t framesWhileStopped_ = 0; // taken from the queue since the last Stop
    void* movedUser_ = nullptr;
};
