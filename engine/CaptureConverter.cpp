#include "engine/CaptureConverter.h"

#include "engine/Gain.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

bool CaptureConverter::PrepareOutput(const AVChannelLayout& outLayout, int outRate) {
    Release();
    if (av_channel_layout_copy(&outLayout_, &outLayout) < 0) {
        return false;
    }
    outRate_ = outRate;
    frame_.reset(av_frame_alloc());
    if (!frame_) {
        return false;
    }
    frame_->format = AV_SAMPLE_FMT_S16;
    frame_->sample_rate = outRate;
    frame_->nb_samples = kCapacityFrames;
    if (av_channel_layout_copy(&frame_->ch_layout, &outLayout) < 0 ||
        av_frame_get_buffer(frame_.get(), 1) < 0) {
        frame_.reset();
        return false;
    }
    return true;
}

bool CaptureConverter::PrepareInput(int inChannels, int inRate, bool steerable) {
    swr_.reset();
    steerable_ = steerable;
    inChannels_ = 0;
    inRate_ = 0;
    if (!frame_ || inChannels <= 0 || inRate <= 0) {
        return false;
    }
    AVChannelLayout inLayout{};
    av_channel_layout_default(&inLayout, inChannels);
    SwrContext* swr = nullptr;
    const int result = swr_alloc_set_opts2(&swr, &outLayout_, AV_SAMPLE_FMT_S16, outRate_,
                                           &inLayout, AV_SAMPLE_FMT_S16, inRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    SwrPtr owner(swr);
    if (result < 0 ||
        (steerable && av_opt_set_int(owner.get(), "flags", SWR_FLAG_RESAMPLE, 0) < 0) ||
        swr_init(owner.get()) < 0) {
        return false;
    }
    scratch_.assign(static_cast<size_t>(kStepFrames) * inChannels, 0);
    swr_ = std::move(owner);
    inChannels_ = inChannels;
    inRate_ = inRate;
    return true;
}

void CaptureConverter::Release() {
    swr_.reset();
    frame_.reset();
    scratch_.clear();
    scratch_.shrink_to_fit();
    av_channel_layout_uninit(&outLayout_);
    outRate_ = 0;
    inChannels_ = 0;
    inRate_ = 0;
    convertedFrames_ = 0;
    steerable_ = false;
}

int64_t CaptureConverter::DelayFrames() const {
    return swr_ ? swr_get_delay(swr_.get(), outRate_) : 0;
}

double CaptureConverter::PreciseDelayFrames() const {
    // The resampler counts its position between input samples: asked in thousandths of an
    // output frame, it tells where between two output frames the next one falls.
    constexpr int64_t kParts = 1000;
    return swr_ ? static_cast<double>(swr_get_delay(swr_.get(), outRate_ * kParts)) / kParts : 0.0;
}

void CaptureConverter::SetCompensation(int frames) {
    // Set on every block, even when unchanged: the resampler spreads the correction over
    // one second of output and then stops correcting.
    if (!swr_ || !steerable_) {
        return;
    }
    swr_set_compensation(swr_.get(), frames, outRate_);
}

const int16_t* CaptureConverter::Converted() const {
    return reinterpret_cast<const int16_t*>(frame_->data[0]);
}

int CaptureConverter::StepFor(int frames) const {
    // Keep the output of one resampler call within the conversion frame; whatever the
    // resampler still holds comes out through DrainStep.
    int step = frames < kStepFrames ? frames : kStepFrames;
    while (step > 16 && swr_get_out_samples(swr_.get(), step) > kCapacityFrames) {
        step /= 2;
    }
    return step;
}

int32_t CaptureConverter::ConvertStep(const int16_t* samples, int frames, int32_t gain) {
    const long count = static_cast<long>(frames) * inChannels_;
    std::memcpy(scratch_.data(), samples, static_cast<size_t>(count) * sizeof(int16_t));
    ApplyGain(scratch_.data(), count, gain);
    int32_t peak = 0;
    for (long i = 0; i < count; ++i) {
        const int32_t magnitude = std::abs(static_cast<int32_t>(scratch_[i]));
        peak = magnitude > peak ? magnitude : peak;
    }
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(scratch_.data())};
    const int converted = swr_convert(swr_.get(), frame_->data, kCapacityFrames, in, frames);
    convertedFrames_ = converted > 0 ? converted : 0;
    return peak > 32767 ? 32767 : peak;
}

bool CaptureConverter::DrainStep() {
    // An input of zero frames (not a null input, which would end the stream) hands out what
    // the resampler kept back.
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(scratch_.data())};
    const int converted = swr_convert(swr_.get(), frame_->data, kCapacityFrames, in, 0);
    convertedFrames_ = converted > 0 ? converted : 0;
    return convertedFrames_ > 0;
}
