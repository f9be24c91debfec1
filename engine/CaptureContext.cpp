#include "engine/CaptureContext.h"

#include <algorithm>
#include <cmath>

bool CaptureContext::PrepareBuffers(const AVChannelLayout& encoderLayout, int encoderRate) {
    const int channels = encoderLayout.nb_channels;
    const int maxFrames = kFifoMaxSeconds * encoderRate;
    steeringA.Reset();
    steeringB.Reset();
    timeline.Begin(0, encoderRate);
    return fifoIn1.Allocate(channels, kFifoFrames, maxFrames, CaptureConverter::kCapacityFrames) &&
           fifoIn0.Allocate(channels, kFifoFrames, maxFrames, CaptureConverter::kCapacityFrames) &&
           converterA.PrepareOutput(encoderLayout, encoderRate) &&
           converterB.PrepareOutput(encoderLayout, encoderRate);
}

bool CaptureContext::PrepareInput(CaptureInput input, int channels, int sampleRate,
                                  bool steerable) {
    // A stream that keeps time may be stood in for by silence from the start: a device that
    // never delivers does not hold up the recording.
    if (steerable) {
        (input == CaptureInput::A ? fifoIn0 : fifoIn1).SetKeepsTime();
        if (input == CaptureInput::A && source.load() != RecordSource::Both) {
            fifoIn1.SetKeepsTime();
        }
    }
    if (input == CaptureInput::A) {
        channelsA = channels;
        steeringA.Reset();
        return converterA.PrepareInput(channels, sampleRate, steerable);
    }
    channelsB = channels;
    steeringB.Reset();
    return converterB.PrepareInput(channels, sampleRate, steerable);
}

void CaptureContext::FlushConverters() {
    const bool single = source.load() != RecordSource::Both;
    converterA.Flush([this, single](const int16_t* out, int n) {
        fifoIn0.Write(out, n);
        if (single) {
            fifoIn1.WriteSilence(n);
        }
    });
    converterB.Flush([this](const int16_t* out, int n) { fifoIn1.Write(out, n); });
    workerWake.Notify();
}

void CaptureContext::ReleaseBuffers() {
    fifoIn0.Release();
    fifoIn1.Release();
    converterA.Release();
    converterB.Release();
    channelsA = 0;
    channelsB = 0;
    micPeak = 0;
    systemPeak = 0;
}

int32_t GainForSlider(int position) {
    return static_cast<int32_t>(position / 50.0 * 255.0);
}

void ApplyGain(int16_t* samples, long count, int32_t gain) {
    for (long i = 0; i < count; ++i) {
        int32_t v = (gain * static_cast<int32_t>(samples[i]) + 128) >> 8;
        if (v < -32768) {
            v = -32768;
        } else if (v > 32767) {
            v = 32767;
        }
        samples[i] = static_cast<int16_t>(v);
    }
}

namespace {

// Converts one captured buffer of a stream into `fifo` (and as much silence into `filler`,
// when given), placed by its capture time when it has one. Returns the buffer's peak.
int32_t ConvertBlock(CaptureContext& context, CaptureConverter& converter, DriftSteering& steering,
                     SampleFifo& fifo, SampleFifo* filler, const int16_t* samples, int frames,
                     int32_t gain, int64_t captureTimeNs) {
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
    bool first = timed;
    const int32_t peak = converter.Process(samples, frames, gain, [&](const int16_t* out, int n) {
        if (!first) {
            fifo.Write(out, n);
            if (filler != nullptr) {
                filler->WriteSilence(n);
            }
            return;
        }
        first = false;
        // A block moved to its position (the first after a start or a pause, or after a gap)
        // lands where the source's recent blocks say its capture times stand against its
        // audio, and the steering carries on from there.
        const auto landingOffset = static_cast<int64_t>(std::llround(steering.SmoothedError()));
        const SampleFifo::Placement placement =
            fifo.WriteAt(out, n, position, tolerance, landingOffset);
        if (filler != nullptr) {
            filler->WriteAt(nullptr, n, position, tolerance, landingOffset);
        }
        if (converter.Steerable() && !placement.jumped) {
            converter.SetCompensation(
                steering.Update(placement.errorFrames, outFrames, converter.OutputRate()));
        }
    });
    context.workerWake.Notify();
    return peak;
}

} // namespace

void OnCaptureA(CaptureContext& context, const int16_t* samples, int frames, int channels,
                int sampleRate, int64_t captureTimeNs) {
    if (frames <= 0 || samples == nullptr) {
        return;
    }
    CaptureConverter& converter = context.converterA;
    if (!converter.InputMatches(channels, sampleRate) &&
        !context.PrepareInput(CaptureInput::A, channels, sampleRate, converter.Steerable())) {
        return;
    }
    const RecordSource source = context.source.load();
    const bool microphone = source == RecordSource::Microphone;
    const int32_t gain = microphone ? context.micGain.load() : context.systemGain.load();
    // With one source, the other mixer input gets as much silence at the same place, so
    // both inputs always hold the same length.
    SampleFifo* filler = source != RecordSource::Both ? &context.fifoIn1 : nullptr;
    const int32_t peak = ConvertBlock(context, converter, context.steeringA, context.fifoIn0,
                                      filler, samples, frames, gain, captureTimeNs);
    (microphone ? context.micPeak : context.systemPeak).store(peak);
}

void OnCaptureB(CaptureContext& context, const int16_t* samples, int frames, int channels,
                int sampleRate, int64_t captureTimeNs) {
    if (frames <= 0 || samples == nullptr) {
        return;
    }
    CaptureConverter& converter = context.converterB;
    if (!converter.InputMatches(channels, sampleRate) &&
        !context.PrepareInput(CaptureInput::B, channels, sampleRate, converter.Steerable())) {
        return;
    }
    const int32_t peak =
        ConvertBlock(context, converter, context.steeringB, context.fifoIn1, nullptr, samples,
                     frames, context.micGain.load(), captureTimeNs);
    context.micPeak.store(peak);
}
