#include "engine/CaptureContext.h"

#include <algorithm>
#include <cmath>

bool CaptureContext::PrepareBuffers(const AVChannelLayout& encoderLayout, int encoderRate) {
    const int channels = encoderLayout.nb_channels;
    const int maxFrames = kFifoMaxSeconds * encoderRate;
    timeline.Begin(0, encoderRate);
    for (CaptureLaneState* lane : {&microphone, &system, &reference}) {
        if (lane == &reference && !wantsReference) {
            continue;
        }
        lane->steering.Reset();
        if (!lane->fifo.Allocate(channels, kFifoFrames, maxFrames,
                                 CaptureConverter::kCapacityFrames) ||
            !lane->converter.PrepareOutput(encoderLayout, encoderRate)) {
            return false;
        }
    }
    return true;
}

bool CaptureContext::PrepareInput(CaptureLane lane, int channels, int sampleRate, bool steerable) {
    CaptureLaneState& state = Lane(lane);
    // A stream that keeps time may be stood in for by silence from the start: a device that
    // never delivers does not hold up the recording.
    if (steerable) {
        state.fifo.SetKeepsTime();
    }
    state.channels = channels;
    state.steering.Reset();
    return state.converter.PrepareInput(channels, sampleRate, steerable);
}

void CaptureContext::FlushConverters() {
    echoStage.Flush();
    for (CaptureLaneState* lane : {&microphone, &system, &reference}) {
        lane->converter.Flush([lane](const int16_t* out, int n) { lane->fifo.Write(out, n); });
    }
    workerWake.Notify();
}

void CaptureContext::ReleaseBuffers() {
    for (CaptureLaneState* lane : {&microphone, &system, &reference}) {
        lane->fifo.Release();
        lane->converter.Release();
        lane->channels = 0;
        lane->peak = 0;
        lane->loudest = 0;
    }
}

namespace {

// What a lane's stream said before one of its blocks: the frames it ran on without handing them
// over (-1: nothing said), and whether it moved.
struct StreamNotes {
    int64_t skipped = -1;
    bool moved = false;
};

// Converts one captured buffer of a lane's stream into the lane's FIFO, placed by its capture
// time when it has one. Returns the buffer's peak.
int32_t ConvertBlock(CaptureContext& context, CaptureLaneState& lane, const int16_t* samples,
                     int frames, int64_t captureTimeNs, const StreamNotes& notes) {
    CaptureConverter& converter = lane.converter;
    DriftSteering& steering = lane.steering;
    SampleFifo& fifo = lane.fifo;
    const bool timed = captureTimeNs != RecordingTimeline::kNoTime && context.timeline.Rate() > 0;
    // The first frame the resampler gives for this buffer was taken in before it, by as
    // long as the resampler holds back.
    const int64_t position =
        timed ? context.timeline.PositionOf(captureTimeNs) - converter.DelayFrames() : 0;
    const int64_t tolerance =
        static_cast<int64_t>(converter.OutputRate()) * CaptureContext::kPlacementToleranceMs / 1000;
    const int outFrames = static_cast<int>(static_cast<int64_t>(frames) * converter.OutputRate() /
                                           std::max(converter.InputRate(), 1));
    if (timed) {
        // How far behind the clock this block's end arrives: the worker waits that long for
        // this source from now on.
        if (const ICaptureClock* clock = context.clock.load()) {
            const int64_t arrivedAt = context.timeline.PositionAt(clock->NowNs());
            fifo.NoteLateness(arrivedAt - (position + outFrames));
        }
    }
    if (timed && notes.moved) {
        fifo.DropFrom(position);
        fifo.Restart();
        steering.Reset();
    }
    bool first = timed;
    const int32_t peak =
        converter.Process(samples, frames, lane.gain.load(), [&](const int16_t* out, int n) {
            if (!first) {
                fifo.Write(out, n);
                return;
            }
            first = false;
            // A block moved to its position (the first after a start or a pause, or after a gap)
            // lands where the source's recent blocks say its capture times stand against its
            // audio, and the steering carries on from there.
            auto landingOffset = static_cast<int64_t>(std::llround(steering.SmoothedError()));
            int64_t landing = position;
            const int64_t skipped = notes.skipped;
            const bool resumed = skipped >= 0 && fifo.Restarting();
            if (resumed) {
                // The stream ran on through the pause: its audio continues where it ended
                // before it, less the paused span.
                landing = fifo.ContinuationEnd() +
                          skipped * converter.OutputRate() / std::max(converter.InputRate(), 1) -
                          context.timeline.LastPauseFrames();
                landingOffset = 0;
            }
            const SampleFifo::Placement placement =
                fifo.WriteAt(out, n, landing, tolerance, landingOffset);
            if (!converter.Steerable()) {
                return;
            }
            if (placement.jumped) {
                // Placed by its capture time (a start, a move, a gap): the next second of
                // blocks settles where the source stands. After a pause the audio continues
                // where it was, and so does the steering.
                if (!resumed) {
                    steering.Placed();
                    converter.SetCompensation(0);
                }
                return;
            }
            const DriftSteering::Steer steer =
                steering.Update(placement.errorFrames, outFrames, converter.OutputRate());
            if (steer.stepFrames != 0) {
                fifo.Step(steer.stepFrames);
            }
            converter.SetCompensation(steer.compensation);
        });
    context.workerWake.Notify();
    return peak;
}

} // namespace

namespace {

// A block into its lane: converted, placed, metered. `notes`: what its stream said before it.
void IntoLane(CaptureContext& context, CaptureLane lane, const int16_t* samples, int frames,
              int channels, int sampleRate, int64_t captureTimeNs, const StreamNotes& notes) {
    CaptureLaneState& state = context.Lane(lane);
    if (!state.converter.InputMatches(channels, sampleRate) &&
        !context.PrepareInput(lane, channels, sampleRate, state.converter.Steerable())) {
        return;
    }
    const int32_t peak = ConvertBlock(context, state, samples, frames, captureTimeNs, notes);
    state.peak.store(peak);
    int32_t loudest = state.loudest.load(std::memory_order_relaxed);
    while (peak > loudest &&
           !state.loudest.compare_exchange_weak(loudest, peak, std::memory_order_relaxed)) {
    }
}

// What the stream of `lane` said since its last block, taken. A block without a capture time
// is not placed, and leaves it for the next one that is.
StreamNotes TakeNotes(CaptureContext& context, CaptureLaneState& lane, int64_t captureTimeNs) {
    StreamNotes notes;
    if (captureTimeNs != RecordingTimeline::kNoTime && context.timeline.Rate() > 0) {
        notes.skipped = lane.skippedFrames.exchange(-1);
        notes.moved = lane.moved.exchange(false);
    }
    return notes;
}

// The echo stage hands on a cleaned microphone block: into the microphone's lane, with what its
// stream said before it.
void DeliverCleaned(void* owner, const CaptureEchoStage::Block& block) {
    auto& context = *static_cast<CaptureContext*>(owner);
    IntoLane(context, CaptureLane::Microphone, block.samples, block.frames, block.channels,
             block.rate, block.timeNs, StreamNotes{block.skipped, block.moved});
}

} // namespace

bool CaptureContext::ArmEchoStage() {
    const CaptureConverter& converter = microphone.converter;
    return echoStage.Arm(converter.InputChannels(), converter.InputRate(), DeliverCleaned, this);
}

void OnCapture(CaptureContext& context, CaptureLane lane, const int16_t* samples, int frames,
               int channels, int sampleRate, int64_t captureTimeNs) {
    if (frames <= 0 || samples == nullptr) {
        return;
    }
    CaptureLaneState& state = context.Lane(lane);
    if (context.echoStage.Armed()) {
        CaptureEchoStage::Block block;
        block.samples = samples;
        block.frames = frames;
        block.channels = channels;
        block.rate = sampleRate;
        block.timeNs = captureTimeNs;
        const StreamNotes notes = TakeNotes(context, state, captureTimeNs);
        block.skipped = notes.skipped;
        block.moved = notes.moved;
        if (lane == CaptureLane::Microphone) {
            // Cleaned of the echo first: the worker has the stage hand it on to the lane when
            // the reference of its moments is there.
            context.echoStage.Microphone(block);
            context.workerWake.Notify();
            return;
        }
        if (&state == context.echoReference.load()) {
            context.echoStage.Reference(block);
            if (context.echoReferenceOnly.load()) {
                context.workerWake.Notify();
                return; // read for the echo stage alone: its lane is not recorded
            }
        }
        IntoLane(context, lane, samples, frames, channels, sampleRate, captureTimeNs, notes);
        return;
    }
    IntoLane(context, lane, samples, frames, channels, sampleRate, captureTimeNs,
             TakeNotes(context, state, captureTimeNs));
}

void OnCaptureSkipped(CaptureContext& context, CaptureLane lane, int64_t frames) {
    context.Lane(lane).skippedFrames.store(frames);
}

void OnCaptureMoved(CaptureContext& context, CaptureLane lane) {
    context.Lane(lane).moved.store(true);
}
