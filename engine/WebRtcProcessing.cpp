// EchoCanceller and NoiseSuppressor on webrtc-audio-processing 0.3: one AudioProcessing
// instance each, fed deinterleaved float frames of 10 ms.
#include "engine/EchoCanceller.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <cstddef>

namespace {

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
    const float* source[1] = {frame};
    float* dest[1] = {frame};
    processing.ProcessStream(source, config, config, dest);
}

// Echo removal: the adaptive filter with the extended (longer) tail and delay-agnostic mode,
// so the filter follows the room without reported delays; moderate suppression of what the
// filter leaves, which keeps the user's own voice while both talk.
class WebRtcEchoCanceller final : public EchoCanceller {
public:
    WebRtcEchoCanceller(ProcessingPtr processing, int sampleRate)
        : processing_(std::move(processing)), config_(sampleRate, 1) {}
    int FrameSamples() const override { return static_cast<int>(config_.num_frames()); }
    void AnalyzeReference(const float* frame) override {
        const float* source[1] = {frame};
        float* dest[1] = {reverseScratch_};
        processing_->ProcessReverseStream(source, config_, config_, dest);
    }
    void ProcessMicrophone(float* frame) override {
        // The reference was already placed in time (pre-delayed) by the caller.
        processing_->set_stream_delay_ms(0);
        processing_->echo_cancellation()->set_stream_drift_samples(0);
        ProcessInPlace(*processing_, config_, frame);
    }

private:
    ProcessingPtr processing_;
    webrtc::StreamConfig config_;
    float reverseScratch_[480 * 1] = {};
};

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

ProcessingPtr MakeProcessing(int sampleRate, bool echo) {
    webrtc::Config config;
    if (echo) {
        // Config takes over these option objects.
        config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
        config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    }
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    ProcessingPtr processing(webrtc::AudioProcessing::Create(config));
    if (!processing) {
        return nullptr;
    }
    const webrtc::ProcessingConfig streams = {
        {webrtc::StreamConfig(sampleRate, 1), webrtc::StreamConfig(sampleRate, 1),
         webrtc::StreamConfig(sampleRate, 1), webrtc::StreamConfig(sampleRate, 1)}};
    if (processing->Initialize(streams) != webrtc::AudioProcessing::kNoError) {
        return nullptr;
    }
    return processing;
}

} // namespace

bool CallProcessingRate(int sampleRate) {
    return sampleRate == 8000 || sampleRate == 16000 || sampleRate == 32000 ||
           sampleRate == 44100 || sampleRate == 48000;
}

std::unique_ptr<EchoCanceller> MakeEchoCanceller(int sampleRate) {
    if (!CallProcessingRate(sampleRate)) {
        return nullptr;
    }
    ProcessingPtr processing = MakeProcessing(sampleRate, true);
    if (!processing) {
        return nullptr;
    }
    webrtc::EchoCancellation* echo = processing->echo_cancellation();
    if (echo->enable_drift_compensation(false) != 0 ||
        echo->set_suppression_level(webrtc::EchoCancellation::kModerateSuppression) != 0 ||
        echo->Enable(true) != 0) {
        return nullptr;
    }
    return std::make_unique<WebRtcEchoCanceller>(std::move(processing), sampleRate);
}

std::unique_ptr<NoiseSuppressor> MakeNoiseSuppressor(int sampleRate) {
    if (!CallProcessingRate(sampleRate)) {
        return nullptr;
    }
    ProcessingPtr processing = MakeProcessing(sampleRate, false);
    if (!processing) {
        return nullptr;
    }
    if (processing->high_pass_filter()->Enable(true) != 0 ||
        processing->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh) != 0 ||
        processing->noise_suppression()->Enable(true) != 0) {
        return nullptr;
    }
    return std::make_unique<WebRtcNoiseSuppressor>(std::move(processing), sampleRate);
}
