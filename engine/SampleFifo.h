#pragma once
// An audio FIFO of interleaved signed 16-bit samples with its own lock, placed on the
// recording's time line: every frame it holds has a position (frames since the recording
// began, at the encoder's rate). A capture callback writes, the engine's worker reads the
// span it mixes next; each call holds the lock for that call alone.
//
// A block written with its position lands there: when it would start later than the data
// before it ends, the gap is silence; when it would start earlier, the part that overlaps
// what is already held (or already mixed) is dropped. Differences up to the caller's
// tolerance are taken as timing noise and the block simply follows the data before it; the
// caller steers its resampler with the difference. A block without a position follows the
// data before it (the first one lands where mixing stands).
//
// The FIFO never holds more than its capacity: what does not fit is dropped.
#include "engine/FfmpegPtr.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class SampleFifo {
public:
    // Where a written block landed against where its position said.
    struct Placement {
        int64_t errorFrames = 0; // the block's position minus where it would have followed
        bool jumped = false;     // the block was moved to its position (gap filled or cut)
    };

    SampleFifo() = default;
    SampleFifo(const SampleFifo&) = delete;
    SampleFifo& operator=(const SampleFifo&) = delete;

    // Allocates the FIFO for `channels` channels with room for `capacityFrames` frames, at
    // most `maxFrames` held, and a block of silence of `silenceFrames` frames. Starts at
    // position 0 with nothing placed.
    bool Allocate(int channels, int capacityFrames, int maxFrames, int silenceFrames);
    // Frees the FIFO. No writer or reader may be running.
    void Release();

    // Appends `frames` frames after the data held; returns the frames taken.
    int Write(const int16_t* samples, int frames);
    // Appends `frames` frames of silence.
    int WriteSilence(int frames);
    // Writes `frames` frames (silence when `samples` is null) meant for `position`. When
    // the block is moved to its position, it lands `landingOffsetFrames` before it: the
    // caller's estimate of how far its capture times run ahead of where its audio belongs,
    // so that a source restarted after a pause keeps its place against the other one
    // instead of taking on the timing noise of one block.
    Placement WriteAt(const int16_t* samples, int frames, int64_t position, int64_t toleranceFrames,
                      int64_t landingOffsetFrames = 0);
    // Moves what is written next `frames` later on the time line (silence in between), or,
    // when negative, earlier (that many of the next frames written are dropped).
    void Step(int64_t frames);
    // Takes up to `frames` frames from the head into `dest`; returns the frames read.
    int Read(int16_t* dest, int frames);
    // Fills `dest` with the span [position, position + frames): the data held there,
    // silence where there is none. Data before the span is dropped; afterwards the FIFO
    // holds only what lies after the span.
    void ReadSpan(int16_t* dest, int frames, int64_t position);
    // Drops what is held at `position` and later (audio captured for a span that is not
    // recorded), when the source keeps time. Not on a capture callback: it may allocate.
    // Remembers where the data held ended before (ContinuationEnd).
    void DropFrom(int64_t position);
    // Where the data held before the last DropFrom ended: where the source's next frame would
    // have landed had nothing been dropped.
    int64_t ContinuationEnd() const;
    // The next block with a position lands exactly there, as the first one does (its stream
    // was restarted, so it does not continue the block before).
    void Restart();
    // A Restart is pending: the next block with a position lands exactly there.
    bool Restarting() const;
    // Frames held.
    int Size() const;
    // The position just after the last frame held (where mixing stands when nothing is).
    int64_t EndPosition() const;
    // The source keeps time (its blocks carry capture times), so the worker may stand in
    // silence for a span it did not deliver. Set by SetKeepsTime or the first WriteAt.
    bool KeepsTime() const;
    void SetKeepsTime();
    // The most any block of this source arrived behind the recording's clock: how far behind
    // the clock's position its last frame was when it was written, in frames. The worker waits
    // that long for the source before it stands in silence for it, so that a source that
    // delivers in late bursts loses nothing.
    void NoteLateness(int64_t frames);
    // A block with a position was written since Allocate.
    bool Delivered() const { return delivered_.load(std::memory_order_relaxed); }
    int64_t Lateness() const { return lateness_.load(std::memory_order_relaxed); }
    int Channels() const { return channels_; }

private:
    // With the lock held.
    int AppendLocked(const int16_t* samples, int frames);
    int64_t EndLocked() const;

    mutable std::mutex lock_;
    AudioFifoPtr fifo_;
    std::vector<int16_t> silence_;
    int silenceFrames_ = 0;
    int channels_ = 0;
    int maxFrames_ = 0;
    int64_t headPosition_ = 0; // position of the first frame held
    int64_t readEnd_ = 0;      // end of the span last read
    bool placed_ = false;      // something was written since Allocate
    bool keepsTime_ = false;
    bool timedBefore_ = false; // a block with a position was written
    std::atomic<int64_t> lateness_{0};
    std::atomic<bool> delivered_{false};
    int64_t continuationEnd_ = 0;
    bool restarting_ = false; // Restart was called and no block with a position came since
    int64_t cut_ = 0;         // frames of what is written next to drop (a step back)
};
