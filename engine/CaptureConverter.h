#pragma once
// Turns the buffers of one capture stream into the encoder's rate and channel layout:
// applies the source's gain to a copy of each buffer and resamples it into a conversion
// frame of fixed capacity. Everything is allocated up front, so processing a captured buffer
// allocates nothing. Used by one capture callback at a time.
#include "engine/FfmpegPtr.h"
#include "engine/Gain.h"

#include <atomic>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

class CaptureConverter {
public:
    // Conversion output capacity per resampler call, in frames.
    static constexpr int kCapacityFrames = 4000;
    // Frames of one captured buffer that are gained and converted in one step.
    static constexpr int kStepFrames = 2048;

    CaptureConverter() = default;
    CaptureConverter(const CaptureConverter&) = delete;
    CaptureConverter& operator=(const CaptureConverter&) = delete;

    // Allocates the conversion frame for the encoder's format (once per recording).
    bool PrepareOutput(const AVChannelLayout& outLayout, int outRate);
    // Builds the resampler from a stream of `inChannels` channels at `inRate` Hz (default
    // channel layout, signed 16-bit interleaved) to the prepared output. A steerable one
    // always runs the resampling filter, so that its rate can be corrected at any moment
    // without a seam (SetCompensation); otherwise equal rates are copied as they are.
    bool PrepareInput(int inChannels, int inRate, bool steerable = false);
    bool InputMatches(int inChannels, int inRate) const {
        return inChannels == inChannels_ && inRate == inRate_ && swr_ != nullptr;
    }
    bool Ready() const { return swr_ != nullptr && frame_ != nullptr; }
    bool Steerable() const { return steerable_; }
    int InputChannels() const { return inChannels_; }
    int OutputRate() const { return outRate_; }
    // Output frames the resampler still holds back (the first frame it gives next was taken
    // in that long ago).
    int64_t DelayFrames() const;
    // The same to a fraction of a frame.
    double PreciseDelayFrames() const;
    // Adds `frames` output frames (takes them away when negative) spread over the next
    // second of output. Only on a steerable converter.
    void SetCompensation(int frames);
    // Hands out what the resampler still holds (the end of the stream); afterwards the
    // converter takes no more input until it is prepared again.
    template <typename Sink> void Flush(Sink&& sink);
    int InputRate() const { return inRate_; }
    const AVChannelLayout& OutputLayout() const { return outLayout_; }
    void Release();

    // Gains and converts `frames` frames of `samples` (inChannels interleaved); hands each
    // block of converted frames to sink(const int16_t* samples, int frames). Returns the
    // largest absolute sample after the gain (0..32767).
    template <typename Sink>
    int32_t Process(const int16_t* samples, int frames, int32_t gain, Sink&& sink);

    // One resampler call on `frames` frames (at most kStepFrames) at unity gain.
    template <typename Sink> void ConvertOnce(const int16_t* samples, int frames, Sink&& sink);

private:
    // Frames of the next step: at most kStepFrames, and few enough that the resampler's
    // output fits the conversion frame.
    int StepFor(int frames) const;
    // Gains one step into scratch_ and converts it; returns the peak of the step.
    int32_t ConvertStep(const int16_t* samples, int frames, int32_t gain);
    // Frames converted by the last ConvertStep or DrainStep.
    int convertedFrames_ = 0;
    // Takes more converted frames the resampler kept back; false when it has none.
    bool DrainStep();
    const int16_t* Converted() const;

    SwrPtr swr_;
    FramePtr frame_;
    std::vector<int16_t> scratch_;
    AVChannelLayout outLayout_{};
    int outRate_ = 0;
    int inChannels_ = 0;
    int inRate_ = 0;
    bool steerable_ = false;
};

template <typename Sink>
void CaptureConverter::ConvertOnce(const int16_t* samples, int frames, Sink&& sink) {
    if (!Ready() || samples == nullptr || frames <= 0 || frames > kStepFrames) {
        return;
    }
    ConvertStep(samples, frames, kUnityGain);
    if (convertedFrames_ > 0) {
        sink(Converted(), convertedFrames_);
    }
}

template <typename Sink>
int32_t CaptureConverter::Process(const int16_t* samples, int frames, int32_t gain, Sink&& sink) {
    int32_t peak = 0;
    if (!Ready() || samples == nullptr) {
        return 0;
    }
    while (frames > 0) {
        const int step = StepFor(frames);
        const int32_t stepPeak = ConvertStep(samples, step, gain);
        peak = stepPeak > peak ? stepPeak : peak;
        if (convertedFrames_ > 0) {
            sink(Converted(), convertedFrames_);
        }
        while (convertedFrames_ == kCapacityFrames && DrainStep()) {
            sink(Converted(), convertedFrames_);
        }
        samples += static_cast<long>(step) * inChannels_;
        frames -= step;
    }
    return peak;
}

template <typename Sink> void CaptureConverter::Flush(Sink&& sink) {
    if (!Ready()) {
        return;
    }
    for (int guard = 0; guard < 64; ++guard) {
        const int converted = swr_convert(swr_.get(), frame_->data, kCapacityFrames, nullptr, 0);
        if (converted <= 0) {
            break;
        }
        sink(Converted(), converted);
    }
    swr_.reset();
}
