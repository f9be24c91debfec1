#include "engine/CaptureContext.h"

bool CaptureContext::PrepareBuffers(const AVChannelLayout& encoderLayout, int encoderRate) {
    const int channels = encoderLayout.nb_channels;
    return fifoIn1.Allocate(channels, kFifoFrames, CaptureConverter::kCapacityFrames) &&
           fifoIn0.Allocate(channels, kFifoFrames, CaptureConverter::kCapacityFrames) &&
           converterA.PrepareOutput(encoderLayout, encoderRate) &&
           converterB.PrepareOutput(encoderLayout, encoderRate);
}

bool CaptureContext::PrepareInput(CaptureInput input, int channels, int sampleRate) {
    if (input == CaptureInput::A) {
        channelsA = channels;
        return converterA.PrepareInput(channels, sampleRate);
    }
    channelsB = channels;
    return converterB.PrepareInput(channels, sampleRate);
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

void OnCaptureA(CaptureContext& context, const int16_t* samples, int frames, int channels,
                int sampleRate) {
    if (frames <= 0 || samples == nullptr) {
        return;
    }
    CaptureConverter& converter = context.converterA;
    if (!converter.InputMatches(channels, sampleRate) &&
        !context.PrepareInput(CaptureInput::A, channels, sampleRate)) {
        return;
    }
    const RecordSource source = context.source.load();
    const bool microphone = source == RecordSource::Microphone;
    const int32_t gain = microphone ? context.micGain.load() : context.systemGain.load();
    const bool single = source != RecordSource::Both;
    const int32_t peak =
        converter.Process(samples, frames, gain, [&context, single](const int16_t* out, int n) {
            context.fifoIn0.Write(out, n);
            // With one source, the other mixer input gets as much silence, so both inputs
            // always hold the same length.
            if (single) {
                context.fifoIn1.WriteSilence(n);
            }
        });
    (microphone ? context.micPeak : context.systemPeak).store(peak);
}

void OnCaptureB(CaptureContext& context, const int16_t* samples, int frames, int channels,
                int sampleRate) {
    if (frames <= 0 || samples == nullptr) {
        return;
    }
    CaptureConverter& converter = context.converterB;
    if (!converter.InputMatches(channels, sampleRate) &&
        !context.PrepareInput(CaptureInput::B, channels, sampleRate)) {
        return;
    }
    const int32_t peak =
        converter.Process(samples, frames, context.micGain.load(),
                          [&context](const int16_t* out, int n) { context.fifoIn1.Write(out, n); });
    context.micPeak.store(peak);
}
