#pragma once
// The recording's time line, mixed. The lanes of the capture record (CaptureContext) are read by
// their role: the microphone lane and the system lane, each when the recording records it (the
// microphone's already cleaned of the echo on its way in: the mixer chooses the echo reference's
// lane and starts the capture record's echo stage). Span by span, at the same position of the time
// line (silence where a lane has nothing there), they pass the call's sound clean-up (CallCleanup)
// and go into the two-input mixer (MixGraph); out come mixed frames in the encoder's format and
// frame size (Pull), and each side's span exactly as the mix takes it (to an ISideSpans: the side
// track files). The mixer also tells how far the time line can be mixed now: as far as every lane
// it waits for has delivered, and for a lane that keeps time, at least up to its hold-back window
// behind the clock. It writes no files and has no thread of its own.
//
// Threads: Prepare, Build, AllocateFrames, ChooseReference, Begin and Release on the controlling
// thread while the worker does not run; everything else that changes it on the worker only.
// KeepsTime, DropFrom and RestartLanes may be called from any thread while the worker runs (the
// lanes' FIFOs lock themselves; which lanes are read is fixed before the worker starts).
#include "engine/CallCleanup.h"
#include "engine/CaptureContext.h"
#include "engine/FfmpegPtr.h"
#include "engine/ISideSpans.h"
#include "engine/MixGraph.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class TimelineMixer {
public:
    // How long the mixer waits for the later lane before it mixes a span without it: the span
    // then holds silence for that lane. Long enough for a sound server that hands the monitor
    // of a sink out in bursts, short enough that a killed recording loses little. A lane whose
    // blocks arrive later than that (a bursty server) gets a longer window, as long as its
    // latest block was late plus a margin, up to kMaxHoldBackMs: each second of window costs a
    // second of audio held in its FIFO (192 KB at 48 kHz stereo) and a second more that a killed
    // recording loses. A lane that has delivered nothing yet gets the longest window: its first
    // burst may be its latest.
    static constexpr int64_t kHoldBackMs = 1000;
    static constexpr int64_t kHoldBackMarginMs = 250;
    static constexpr int64_t kMaxHoldBackMs = 5000;

    // `context`: the lanes read (not owned; outlives the mixer).
    explicit TimelineMixer(CaptureContext& context) : context_(context) {}
    TimelineMixer(const TimelineMixer&) = delete;
    TimelineMixer& operator=(const TimelineMixer&) = delete;

    // --- Controlling thread, before the worker starts. ---
    // For a recording of `source` at `sampleRate` Hz in `channels` channels: the lanes read,
    // and the call's clean-up with `cleanup` (echo removal only when the system sound's device
    // exists or the system sound is recorded: `loopbackFound`). Sets the context's
    // wantsReference when the echo canceller wants the whole system sound and the device side
    // reads it on a stream of its own (`deviceReadsReference`); otherwise, when the system
    // sound is not recorded, its lane is captured for the reference alone (CaptureSource).
    void Prepare(RecordSource source, int sampleRate, int channels,
                 const CallCleanupOptions& cleanup, bool loopbackFound, bool deviceReadsReference);
    // Builds the mixer to the encoder's layout, sample format and frame size (`stereoSplit`:
    // microphone left, system sound right). `sides` (not owned, may be null) takes each side's
    // spans until Release.
    bool Build(const AVChannelLayout& layout, AVSampleFormat format, int frameSize,
               bool stereoSplit, ISideSpans* sides);
    // The frames the spans and the mix are handed in; false when one cannot be allocated.
    bool AllocateFrames();
    // What the device side opens: the recorded source, or both when the system lane is
    // captured for the echo reference alone.
    RecordSource CaptureSource() const { return referenceOnly_ ? RecordSource::Both : source_; }
    // Once the streams are open, before they start: the lane the echo canceller's reference is
    // read from, and the echo stage started for the microphone's stream; none when the device
    // side could not open the reference stream or the stage cannot work at the microphone's
    // rate (the recording goes on, its echo kept).
    void ChooseReference();
    // The time line starts at position 0.
    void Begin();
    // Frees the mixer, the clean-up and the frames; the context wants no reference any more.
    void Release();

    // --- Any thread. ---
    // The recorded lanes keep time (their blocks carry capture times).
    bool KeepsTime() const;
    // Pause: what the lanes read hold from `position` on is dropped. Resume: they land where
    // their next blocks were captured.
    void DropFrom(int64_t position);
    void RestartLanes();

    // --- Worker only. ---
    // How far the time line can be mixed with the clock at time-line position `now`: as far as
    // every recorded lane has delivered, and for a lane that keeps
    // time, at least up to its hold-back window behind the clock.
    int64_t MixableEnd(int64_t now) const;
    // The longest hold-back window of the recorded lanes, in frames.
    int64_t HoldBackWindow() const;
    // Where on the time line mixing stands.
    int64_t Position() const { return mixPosition_; }
    // Where the last thing a recorded lane delivered ends (not before Position()).
    int64_t DeliveredEnd() const;
    // Hands the next `frames` frames of the time line from each lane to the clean-up and the
    // mixer (and the sides), silence where a lane has nothing there.
    void Fill(int frames);
    // At the end: the clean-up's held block into the mixer and the sides.
    void FlushCleanup();
    // Ends the mixer's (and the sides') input, so they give out what they still hold.
    void End();
    // The next mixed frame (the mixer's, valid until the next Pull), null when none is ready.
    AVFrame* Pull();
    // Samples mixed since Begin.
    int64_t MixedSamples() const { return mixedSamples_; }

private:
    // The lanes of the recorded sources.
    std::span<CaptureLaneState* const> RecordedLanes() const {
        return {recordedLanes_.data(), recordedLaneCount_};
    }
    // How far behind the clock the mixer waits for `fifo`'s lane.
    int64_t HoldBackFrames(const SampleFifo& fifo) const;
    bool PrepareFrame(AVFrame* frame, int frames) const;
    // Stamps the spans with the next position and hands them to the sides and the mixer.
    void Push(int frames);

    // Thread contracts. "Before the worker" is the controlling thread while no worker runs
    // (Prepare, Build, AllocateFrames, ChooseReference, Begin, Release); read-only after.
    CaptureContext& context_;                          // not owned; lanes lock themselves
    RecordSource source_ = RecordSource::SystemSound;  // before the worker (Prepare)
    int rate_ = 0;                                     // before the worker (Prepare)
    std::array<CaptureLaneState*, 2> recordedLanes_{}; // before the worker (Prepare)
    size_t recordedLaneCount_ = 0;                     // before the worker (Prepare)
    // Before the worker (Prepare): the system lane is captured for the echo reference alone
    // (the microphone is recorded alone, and the device side reads no reference stream).
    bool referenceOnly_ = false;
    ISideSpans* sides_ = nullptr; // before the worker (Build); not owned
    // Before the worker (ChooseReference): the lane the echo canceller's reference is read
    // from (nullptr when none): the system lane, or the reference lane fed by the device side.
    CaptureLaneState* referenceLane_ = nullptr;
    bool echoCancel_ = false;  // before the worker (Prepare): the echo is taken out
    CallCleanup cleanup_;      // prepared before the worker, then worker only
    MixGraph graph_;           // built before the worker, then worker only
    FramePtr microphone_;      // allocated before the worker, then worker only
    FramePtr system_;          // allocated before the worker, then worker only
    FramePtr mixed_;           // allocated before the worker, then worker only
    int64_t graphPts_ = 0;     // zeroed before the worker (Begin), then worker only
    int64_t mixPosition_ = 0;  // zeroed before the worker, then worker only: mixing stands here
    int64_t mixedSamples_ = 0; // zeroed before the worker, then worker only: mixed since Begin
};
