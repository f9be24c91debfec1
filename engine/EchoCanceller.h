#pragma once
// The call's echo canceller and noise suppressor behind interfaces of our own, so that the
// audio-processing library behind them (webrtc-audio-processing 0.3 on Debian 12; other
// platforms ship a newer, incompatible API) can be swapped without touching their users.
// Both work on 10 ms frames of mono float samples in [-1, 1]. One thread (the engine's worker).
#include <memory>

class EchoCanceller {
public:
    virtual ~EchoCanceller() = default;
    // Samples per frame (a tenth of the rate's hundredth: 480 at 48 kHz).
    virtual int FrameSamples() const = 0;
    // The next frame of what the speakers played (the echo's source), before the matching
    // microphone frame.
    virtual void AnalyzeReference(const float* frame) = 0;
    // Takes the echo of the reference out of the next microphone frame, in place.
    virtual void ProcessMicrophone(float* frame) = 0;
};

class NoiseSuppressor {
public:
    virtual ~NoiseSuppressor() = default;
    virtual int FrameSamples() const = 0;
    // Takes steady noise and rumble out of the next frame, in place.
    virtual void Process(float* frame) = 0;
};

// nullptr when `sampleRate` is not one the library can work at in whole 10 ms frames
// (8, 16, 32, 44.1 and 48 kHz are).
std::unique_ptr<EchoCanceller> MakeEchoCanceller(int sampleRate);
std::unique_ptr<NoiseSuppressor> MakeNoiseSuppressor(int sampleRate);
// Whether MakeEchoCanceller and MakeNoiseSuppressor work at `sampleRate`.
bool CallProcessingRate(int sampleRate);
