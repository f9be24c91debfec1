// NoiseSuppressor on webrtc-audio-processing 0.3: one AudioProcessing instance, fed mono float
// frames of 10 ms.
#include "engine/EchoCanceller.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <cstddef>

namespace {

// Lets ProcessingPtr own an instance whose deletion is kept in one place.
struct ProcessingDeleter {
    void operator()(webrtc::AudioProcessing* processing) const {
        // The library's objects are made by its factory and freed through their interface.
        std::unique_ptr<webrtc::AudioProcessing> owner(processing);
    }
};
using ProcessingPtr = std::unique_ptr<webrtc::AudioProcessing, ProcessingDeleter>;

// Runs one mono near-end frame through `processing` in place.
void ProcessInPlace(webrtc::AudioProcessing& processing, const webrtc::StreamConfig& config,
                    float* frame) {
    // The library takes one pointer per channel; both lists name the same buffer, so the result
    // replaces the input.
    const float* source[1] = {frame};
    float* dest[1] = {frame};
    processing.ProcessStream(source, config, config, dest);
}

// Owns its processing instance. The caller must hand Process exactly FrameSamples() floats, which
// is 480 at 48000 Hz, since the length is not passed along.
class WebRtcNoiseSuppressor final : public NoiseSuppressor {
public:
    WebRtcNoiseSuppressor(ProcessingPtr processing, int sampleRate)
        : processing_(std::move(processing)), config_(sampleRate, 1) {}
    int FrameSamples() const override { return static_cast<int>(config_.num_frames()); }
    void Process(float* frame) override { ProcessInPlace(*processing_, config_, frame); }

private:
    ProcessingPtr processing_;
    webrtc::StreamConfig config_;
};

// Gives an initialised instance or null; on a failed Initialize the smart pointer frees it.
ProcessingPtr MakeProcessing(int sampleRate) {
    webrtc::Config config;
    // The config takes ownership of the object made here.
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    ProcessingPtr processing(webrtc::AudioProcessing::Create(config));
    if (!processing) {
        return nullptr;
    }
    // Input, output and the two reverse streams all get the same mono format, so one StreamConfig
    // serves both sides of ProcessStream.
    const webrtc::ProcessingConfig streams = {
        {webrtc::StreamConfig(sampleRate, 1), webrtc::StreamConfig(sampleRate, 1),
         webrtc::StreamConfig(sampleRate, 1), webrtc::StreamConfig(sampleRate, 1)}};
    if (processing->Initialize(streams) != webrtc::AudioProcessing::kNoError) {
        return nullptr;
    }
    return processing;
}

} // namespace

// At each of these rates 10 ms is a whole number of samples, such as 441 at 44100 Hz.
bool CallProcessingRate(int sampleRate) {
    return sampleRate == 8000 || sampleRate == 16000 || sampleRate == 32000 ||
           sampleRate == 44100 || sampleRate == 48000;
}

// Null means no suppressor at this rate or a failed set-up, so callers must test the result.
std::unique_ptr<NoiseSuppressor> MakeNoiseSuppressor(int sampleRate) {
    if (!CallProcessingRate(sampleRate)) {
        return nullptr;
    }
    ProcessingPtr processing = MakeProcessing(sampleRate);
    if (!processing) {
        return nullptr;
    }
    // The first step that fails ends the chain, and the instance is freed instead of being handed
    // out partly configured.
    if (processing->high_pass_filter()->Enable(true) != 0 ||
        processing->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh) != 0 ||
        processing->noise_suppression()->Enable(true) != 0) {
        return nullptr;
    }
    return std::make_unique<WebRtcNoiseSuppressor>(std::move(processing), sampleRate);
}
