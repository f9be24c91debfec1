// EchoCanceller on speexdsp's echo canceller: a multi-delay block frequency-domain adaptive
// filter that models the room's response from the reference to the microphone and subtracts
// its estimate of the echo. It is linear only (no suppression of what the filter leaves), so
// the user's voice passes untouched while both talk; its learning rate follows how much of
// the microphone the filter explains, which keeps it from unlearning the room while the user
// talks, and a reference that is silent teaches it nothing, so what it learned holds through
// the user's turns and the pauses.
#include "engine/EchoCanceller.h"

#include <speex/speex_echo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The room's response the filter models, from the reference's placement (a little before the
// echo's direct path) on: reflections of a living room or an office fade within this.
constexpr int kFilterMs = 200;

struct EchoStateDeleter {
    void operator()(SpeexEchoState* state) const { speex_echo_state_destroy(state); }
};

int16_t ToSample(float v) {
    return static_cast<int16_t>(std::clamp(std::lround(v * 32768.0f), -32768L, 32767L));
}

class SpeexEchoCanceller final : public EchoCanceller {
public:
    SpeexEchoCanceller(SpeexEchoState* state, int frameSamples)
        : state_(state), reference_(static_cast<size_t>(frameSamples)),
          microphone_(static_cast<size_t>(frameSamples)), out_(static_cast<size_t>(frameSamples)) {}
    int FrameSamples() const override { return static_cast<int>(reference_.size()); }
    void AnalyzeReference(const float* frame) override {
        std::transform(frame, frame + reference_.size(), reference_.begin(), ToSample);
    }
    void ProcessMicrophone(float* frame) override {
        std::transform(frame, frame + microphone_.size(), microphone_.begin(), ToSample);
        speex_echo_cancellation(state_.get(), microphone_.data(), reference_.data(), out_.data());
        for (size_t i = 0; i < out_.size(); ++i) {
            frame[i] = static_cast<float>(out_[i]) / 32768.0f;
        }
    }

private:
    std::unique_ptr<SpeexEchoState, EchoStateDeleter> state_;
    std::vector<spx_int16_t> reference_;
    std::vector<spx_int16_t> microphone_;
    std::vector<spx_int16_t> out_;
};

} // namespace

std::unique_ptr<EchoCanceller> MakeEchoCanceller(int sampleRate) {
    if (!CallProcessingRate(sampleRate)) {
        return nullptr;
    }
    const int frame = sampleRate / 100;
    SpeexEchoState* state = speex_echo_state_init(frame, sampleRate * kFilterMs / 1000);
    if (state == nullptr) {
        return nullptr;
    }
    int rate = sampleRate;
    speex_echo_ctl(state, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    return std::make_unique<SpeexEchoCanceller>(state, frame);
}
