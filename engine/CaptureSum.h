#pragma once
// Sums the timed blocks of several capture streams into one timed stream for a lane: the
// streams of the applications whose sound makes up the system sound. Each stream's blocks
// are placed by their capture times on a common line of frames (a block that follows its
// stream's previous one within the lane's placement tolerance is taken as following it, so
// timing noise never tears a stream), added up, and handed on, clipped to 16 bits, in
// buffers of at most a fixed number of frames with the capture time of their first frame.
//
// A span is handed on once every stream that delivers has delivered it; a stream that has
// delivered nothing for kStallMs (its application paused it, or its sink renders in bursts)
// holds nothing back. A stream's block that starts well after everything held (the first
// after a silence, or after a pause) is handed on at its own time, so the lane sees the gap
// and stands in silence for it; a block that starts before what was handed on already adds
// only its rest. Nothing held is older than kHeldSeconds.
//
// Not thread-safe: every call with the capture connection's loop lock held (the streams'
// callbacks run under it). Only Prepare allocates.
#include <array>
#include <cstdint>
#include <vector>

class CaptureSum {
public:
    // The receiver of the summed stream (same shape as a capture stream's).
    using DeliverFn = void (*)(void* user, const int16_t* samples, unsigned long frames,
                               int64_t captureTimeNs);
    // Before the first buffer after a Pause, when a stream ran on through it: `frames` frames
    // lie between the last frame handed on before the pause and the next one.
    using SkippedFn = void (*)(void* user, int64_t frames);

    static constexpr int kMaxStreams = 16;
    static constexpr int kStallMs = 300;
    static constexpr int kHeldSeconds = 5;
    // As the lane's (CaptureContext::kPlacementToleranceMs).
    static constexpr int kToleranceMs = 100;

    // Sets the format and the receiver, and allocates; forgets every stream. False when the
    // format is not usable.
    bool Prepare(int sampleRate, int channels, unsigned long framesPerBuffer, DeliverFn deliver,
                 SkippedFn skipped, void* user);

    // A new stream, added at `nowNs`; its slot, or -1 when all are taken. Until it delivers
    // (for kStallMs at most) nothing more is handed on, so that its first block is not cut.
    int AddStream(int64_t nowNs);
    // The stream ended: what it delivered is handed on as soon as the others allow.
    void RemoveStream(int slot, int64_t nowNs);
    // `frames` frames of interleaved samples in the prepared format, the first captured at
    // `timeNs`, arriving at `nowNs` (both on the same monotonic clock).
    void Write(int slot, const int16_t* samples, unsigned long frames, int64_t timeNs,
               int64_t nowNs);
    // The stream ran on through a pause (see PulseCaptureStream::SetSkippedCallback): its
    // next block follows its last one after `frames` frames.
    void Skipped(int slot, int64_t frames);
    // Hands on what stalled streams hold back no longer (call now and then).
    void Flush(int64_t nowNs);
    // Capture pauses: everything held is handed on now; the first buffer after the pause
    // is announced through the skipped function when a stream ran on through it.
    void Pause();

    int ActiveStreams() const;

private:
    struct Stream {
        bool used = false;
        bool placed = false; // has delivered since it was added
        int64_t end = 0;     // position after its last frame
        int64_t lastNs = 0;  // when its last block arrived
        int64_t pendingSkip = -1;
    };
    int64_t PositionOf(int64_t timeNs) const;
    // Hands on the frames before `bound`.
    void EmitTo(int64_t bound);
    void Emit(int64_t nowNs);
    bool Idle() const { return high_ <= emitted_; }

    int rate_ = 0;
    int channels_ = 0;
    unsigned long framesPerBuffer_ = 0;
    DeliverFn deliver_ = nullptr;
    SkippedFn skipped_ = nullptr;
    void* user_ = nullptr;
    std::vector<int32_t> ring_; // sums, capacity_ frames; positions modulo capacity_
    std::vector<int16_t> out_;  // one buffer handed on
    int64_t capacity_ = 0;
    bool started_ = false;
    int64_t epochNs_ = 0;  // the time of position 0
    int64_t emitted_ = 0;  // everything before it is handed on (and its ring room clear)
    int64_t high_ = 0;     // the end of everything held
    bool paused_ = false;  // paused since the last buffer handed on
    int64_t pausedAt_ = 0; // emitted_ at the pause
    bool resumeSkip_ = false;
    std::array<Stream, kMaxStreams> streams_{};
};
