#pragma once
// The record shared by the engine, the capture callbacks and the engine's worker: the state
// word, the clock of encoded audio, the two FIFOs feeding the mixer (each with its own lock),
// the per-source gains and level meters, and the two capture converters.
//
// Mixer input "in0" (fifoIn0) carries stream A: the system sound, or the microphone when only
// the microphone is recorded. Mixer input "in1" (fifoIn1) carries stream B, the microphone,
// when both are recorded; with one source it receives as many samples of silence as in0.
//
// Each captured block may carry the time its first frame was captured, on the recording's
// monotonic clock. Such a block is placed on the recording's time line by that time (see
// SampleFifo), and the source's resampler is steered so that its samples keep to their times
// (DriftSteering). A block without a time follows the source's previous block.
#include "engine/CaptureConverter.h"
#include "engine/ICaptureClock.h"
#include "engine/DriftSteering.h"
#include "engine/RecordState.h"
#include "engine/RecordTypes.h"
#include "engine/RecordingTimeline.h"
#include "engine/SampleFifo.h"
#include "engine/WorkerWake.h"

#include <atomic>
#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
}

enum class CaptureInput { A, B };

class CaptureContext {
public:
    // Initial FIFO room, in frames (they grow when needed). A FIFO is a ring: every page of
    // it is first touched (a page fault on the capture thread) when the writer reaches it,
    // so the ring is kept to a few seconds, well above the worker's hold-back window of a
    // second, which is the most a FIFO holds while both sources deliver.
    static constexpr int kFifoFrames = 131072;
    // Most a FIFO holds, in seconds of audio: whatever a source does, memory stays bounded.
    static constexpr int kFifoMaxSeconds = 30;
    // A block whose capture time differs from where it would follow the block before by no
    // more than this is taken as following it (timing noise; the resampler is steered).
    // PipeWire's timing reports step by 20-30 ms while a large-buffer player plays, with no
    // audio lost; a real gap (a stall, a lost stretch) is longer.
    static constexpr int kPlacementToleranceMs = 100;
    // Gain of a slider at its middle position: unity, in 1/256 units.
    static constexpr int32_t kUnityGain = 255;

    CaptureContext() = default;
    CaptureContext(const CaptureContext&) = delete;
    CaptureContext& operator=(const CaptureContext&) = delete;

    // Allocates both FIFOs and both conversion frames for the encoder's rate and layout
    // (once per recording, on the controlling thread, before any stream exists).
    bool PrepareBuffers(const AVChannelLayout& encoderLayout, int encoderRate);
    // Builds the converter of a stream from its channel count and rate (called by the device
    // side while opening the stream). `steerable`: the stream's blocks carry capture times
    // and its rate is corrected to keep to them.
    bool PrepareInput(CaptureInput input, int channels, int sampleRate, bool steerable = false);
    // At the end of the recording, with no stream running: appends what both resamplers
    // still hold to the FIFOs.
    void FlushConverters();
    // Frees FIFOs, converters and frames. No stream may be running.
    void ReleaseBuffers();

    // Seconds of audio encoded since the capture started, over all split files.
    std::atomic<double> totalSeconds{0.0};
    // Channel counts of stream A and stream B.
    std::atomic<int32_t> channelsA{0};
    std::atomic<int32_t> channelsB{0};
    SampleFifo fifoIn1; // mixer input "in1"
    SampleFifo fifoIn0; // mixer input "in0"
    std::atomic<RecordState> state{RecordState::Idle};
    std::atomic<RecordSource> source{RecordSource::SystemSound};
    // Gains in 1/256 units; may change while recording (read by the callbacks, no lock).
    std::atomic<int32_t> micGain{kUnityGain};
    std::atomic<int32_t> systemGain{kUnityGain};
    // Level meters: the largest absolute sample (0..32767, after the gain) of the latest
    // buffer captured from the microphone and from the system sound. Read by the UI's timer.
    std::atomic<int32_t> micPeak{0};
    std::atomic<int32_t> systemPeak{0};
    CaptureConverter converterA;
    CaptureConverter converterB;
    DriftSteering steeringA;
    DriftSteering steeringB;
    // Positions of capture times on the recording's time line.
    RecordingTimeline timeline;
    // The clock capture times are read on (set by the engine before capture starts); the
    // callbacks read it to tell how late a block arrived.
    std::atomic<const ICaptureClock*> clock{nullptr};
    // Woken by every captured block and by a stop request.
    WorkerWake workerWake;
};

// A slider position (1..100) as a gain in 1/256 units: trunc(position / 50 x 255); 1 gives
// 5, 50 gives 255, 100 gives 510.
int32_t GainForSlider(int position);

// Multiplies each sample by gain / 256 with rounding, saturating at -32768 and 32767.
void ApplyGain(int16_t* samples, long count, int32_t gain);

// The capture callbacks' work for one captured buffer of `frames` frames of `channels`
// interleaved signed 16-bit samples at `sampleRate` Hz. They apply the gain, convert to the
// encoder's format and append to the FIFOs, and never wait for anything but a FIFO's lock.
// If the buffer's format differs from the one the stream was prepared with, the converter is
// rebuilt (the only case in which they allocate). `captureTimeNs`: when the buffer's first
// frame was captured, on the recording's clock, or RecordingTimeline::kNoTime.
//
// Stream A: gain micGain when the source is Microphone, systemGain otherwise; appends to
// fifoIn0, and, when the source is not Both, as many frames of silence to fifoIn1.
void OnCaptureA(CaptureContext& context, const int16_t* samples, int frames, int channels,
                int sampleRate, int64_t captureTimeNs = RecordingTimeline::kNoTime);
// Stream B (the microphone when recording both): gain micGain; appends to fifoIn1.
// A full-duplex device stream fills its own output buffer with silence.
void OnCaptureB(CaptureContext& context, const int16_t* samples, int frames, int channels,
                int sampleRate, int64_t captureTimeNs = RecordingTimeline::kNoTime);
