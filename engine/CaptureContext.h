#pragma once
// The record shared by the engine, the capture callbacks and the engine's worker: the state
// word, the clock of encoded audio, and the two lanes by which the sources reach the mixer,
// the microphone lane and the system lane. Each lane has its FIFO (with its own lock), its
// capture converter, its drift steering, its gain and its level meter. A recording of one
// source uses that source's lane alone; the worker mixes silence in place of the other.
//
// Each captured block may carry the time its first frame was captured, on the recording's
// monotonic clock. Such a block is placed on the recording's time line by that time (see
// SampleFifo), and the lane's resampler is steered so that its samples keep to their times
// (DriftSteering). A block without a time follows the lane's previous block.
#include "engine/CaptureConverter.h"
#include "engine/CaptureEchoStage.h"
#include "engine/DriftSteering.h"
#include "engine/Gain.h"
#include "engine/ICaptureClock.h"
#include "engine/RecordState.h"
#include "engine/RecordTypes.h"
#include "engine/RecordingTimeline.h"
#include "engine/SampleFifo.h"
#include "engine/WorkerWake.h"

#include <atomic>
#include <cstdint>
#include <mutex>

extern "C" {
#include <libavutil/channel_layout.h>
}

// Microphone and System are the recorded sides. Reference is the whole system sound, read
// only as the echo canceller's reference when the System lane does not hold it (it holds the
// chosen applications alone, or the system sound is not recorded); it is never written.
enum class CaptureLane { Microphone, System, Reference };

// One source's way to the mixer. The FIFO has its own lock; the converter and the steering
// belong to the lane's one capture callback at a time.
struct CaptureLaneState {
    SampleFifo fifo;
    CaptureConverter converter;
    DriftSteering steering;
    // Gain in 1/256 units; may change while recording (read by the callback, no lock).
    std::atomic<int32_t> gain{kUnityGain};
    // Level meter: the largest absolute sample (0..32767, after the gain) of the latest
    // buffer. Read by the UI's timer.
    std::atomic<int32_t> peak{0};
    // The largest peak of the buffers since the silence watch last took it (TakeLoudest), so
    // that a short sound between two looks is not missed.
    std::atomic<int32_t> loudest{0};
    // Channel count of the lane's stream.
    std::atomic<int32_t> channels{0};
    // Frames (at the stream's rate) the stream ran on without handing them over before the
    // next block, when it said so (OnCaptureSkipped); -1 otherwise.
    std::atomic<int64_t> skippedFrames{-1};
    // The stream was moved to another source since its last block (OnCaptureMoved).
    std::atomic<bool> moved{false};
};

class CaptureContext {
public:
    // Initial FIFO room, in frames (they grow when needed). A FIFO is a ring: every page of
    // it is first touched (a page fault on the capture thread) when the writer reaches it,
    // so the ring is kept to a few seconds, well above the worker's hold-back window of a
    // second, which is what a FIFO holds while its source delivers on time.
    static constexpr int kFifoFrames = 131072;
    // Most a FIFO holds, in seconds of audio: whatever a source does, memory stays bounded.
    static constexpr int kFifoMaxSeconds = 30;
    // A block whose capture time differs from where it would follow the block before by no
    // more than this is taken as following it (timing noise; the resampler is steered).
    // Sound servers' timing reports step by 20-60 ms when a sink's latency changes (a
    // large-buffer player starts, a sink wakes), with no audio lost; a real gap (a stall, a
    // lost stretch) is longer.
    static constexpr int kPlacementToleranceMs = 100;

    CaptureContext() = default;
    CaptureContext(const CaptureContext&) = delete;
    CaptureContext& operator=(const CaptureContext&) = delete;

    CaptureLaneState& Lane(CaptureLane lane) {
        return lane == CaptureLane::Microphone ? microphone
               : lane == CaptureLane::System   ? system
                                               : reference;
    }
    const CaptureLaneState& Lane(CaptureLane lane) const {
        return lane == CaptureLane::Microphone ? microphone
               : lane == CaptureLane::System   ? system
                                               : reference;
    }
    // Whether the lane takes part in the recording of `source` (the reference lane never does).
    static bool Records(RecordSource source, CaptureLane lane) {
        switch (lane) {
        case CaptureLane::Microphone:
            return source != RecordSource::SystemSound;
        case CaptureLane::System:
            return source != RecordSource::Microphone;
        case CaptureLane::Reference:
            return false;
        }
        return false;
    }

    // Allocates the lanes' FIFOs and conversion frames for the encoder's rate and layout (once
    // per recording, on the controlling thread, before any stream exists); the reference
    // lane's only when wantsReference is set.
    bool PrepareBuffers(const AVChannelLayout& encoderLayout, int encoderRate);
    // Builds the converter of a lane from its stream's channel count and rate (called by the
    // device side while opening the stream). `steerable`: the stream's blocks carry capture
    // times and its rate is corrected to keep to them.
    bool PrepareInput(CaptureLane lane, int channels, int sampleRate, bool steerable = false);
    // At the end of the recording, with no stream running: appends what the echo stage and
    // the resamplers still hold to the FIFOs.
    void FlushConverters();
    // Frees FIFOs, converters and frames. No stream may be running.
    void ReleaseBuffers();

    // Seconds of audio encoded since the capture started, over all split files.
    std::atomic<double> totalSeconds{0.0};
    CaptureLaneState microphone;
    CaptureLaneState system;
    CaptureLaneState reference;
    // Set by the engine before PrepareBuffers and Open (controlling thread): the recording's
    // echo canceller wants the whole system sound. A device side that can read it beside the
    // chosen applications, or without recording the system sound, prepares the reference lane
    // in Open and feeds it.
    bool wantsReference = false;
    // While the echo is taken out: the lane whose source is its reference (set before the
    // streams start; only read there when it is not recorded), and the stage that cleans the
    // microphone's blocks against it before they enter their lane.
    std::atomic<CaptureLaneState*> echoReference{nullptr};
    std::atomic<bool> echoReferenceOnly{false};
    CaptureEchoStage echoStage;
    // Starts the echo stage for the microphone's stream as prepared (before the streams start);
    // false when it cannot work.
    bool ArmEchoStage();
    std::atomic<RecordState> state{RecordState::Idle};
    std::atomic<RecordSource> source{RecordSource::SystemSound};
    // Positions of capture times on the recording's time line.
    RecordingTimeline timeline;
    // The clock capture times are read on (set by the engine before capture starts); the
    // callbacks read it to tell how late a block arrived.
    std::atomic<const ICaptureClock*> clock{nullptr};
    // Woken by every captured block and by a stop request.
    WorkerWake workerWake;
};

// The capture callbacks' work for one captured buffer of `frames` frames of `channels`
// interleaved signed 16-bit samples at `sampleRate` Hz from the stream of `lane`: applies the
// lane's gain, converts to the encoder's format and appends to the lane's FIFO, and never waits
// for anything but the FIFO's lock (and the echo stage's). While the echo stage works, the
// microphone's buffers pass it first (they may reach the lane later, cleaned), and the
// reference's feed it. If the buffer's format differs from the one the stream was
// prepared with, the converter is rebuilt (the only case in which it allocates).
// `captureTimeNs`: when the buffer's first frame was captured, on the recording's clock, or
// RecordingTimeline::kNoTime.
void OnCapture(CaptureContext& context, CaptureLane lane, const int16_t* samples, int frames,
               int channels, int sampleRate, int64_t captureTimeNs = RecordingTimeline::kNoTime);
// Before the first block after a pause: the stream of `lane` ran on through the pause and
// `frames` frames lie between the last block it handed over and the next one. That block then
// lands exactly where the lane's audio continues, less the paused span, rather than by its
// capture time alone, so both lanes come back from a pause in step with each other.
void OnCaptureSkipped(CaptureContext& context, CaptureLane lane, int64_t frames);
// The stream of `lane` was moved to another source (its device went away, the user switched
// it): what the old source handed out ahead of its time will not be heard, so the next block
// replaces whatever the lane holds from its capture time on and lands there, and the lane's
// steering starts afresh. The next block then allocates (a move is rare).
void OnCaptureMoved(CaptureContext& context, CaptureLane lane);
