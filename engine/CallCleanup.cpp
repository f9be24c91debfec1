#include "engine/CallCleanup.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kScale = 1.0f / 32768.0f;

void AppendSamples(std::vector<float>& to, const int16_t* from, size_t count) {
    const size_t at = to.size();
    to.resize(at + count);
    for (size_t i = 0; i < count; ++i) {
        to[at + i] = from != nullptr ? from[i] * kScale : 0.0f;
    }
}

void TakeSamples(std::vector<float>& from, int16_t* to, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const float v = std::round(from[i] * 32768.0f);
        to[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    from.erase(from.begin(), from.begin() + static_cast<long>(count));
}

void DownMix(const float* interleaved, int frames, int channels, float* mono) {
    for (int i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c) {
            sum += interleaved[i * channels + c];
        }
        mono[i] = sum / static_cast<float>(channels);
    }
}
} // namespace

bool CallCleanup::Prepare(const CallCleanupOptions& options, int sampleRate, int channels,
                          bool microphone, bool system) {
    Release();
    rate_ = sampleRate;
    channels_ = channels;
    microphone_ = microphone;
    system_ = system;
    const bool processingRate = CallProcessingRate(sampleRate);
    block_ = processingRate ? sampleRate / 100 : std::max(1, sampleRate / 100);
    if (microphone && options.echoCancel && processingRate) {
        canceller_ = MakeEchoCanceller(sampleRate);
        if (!canceller_) {
            return false;
        }
        finder_ = std::make_unique<EchoDelayFinder>(sampleRate);
        referenceRing_.assign(
            static_cast<size_t>(sampleRate) * (EchoDelayFinder::kMaxDelayMs + 100) / 1000, 0.0f);
    }
    if (microphone && options.noiseReduce && processingRate) {
        noise_ = MakeNoiseSuppressor(sampleRate);
        if (!noise_) {
            return false;
        }
        hum_ = std::make_unique<HumFilter>(sampleRate);
    }
    if (options.levelSides) {
        if (microphone) {
            micLeveller_ = std::make_unique<SideLeveller>(channels, sampleRate);
        }
        if (system) {
            systemLeveller_ = std::make_unique<SideLeveller>(channels, sampleRate);
        }
        if ((micLeveller_ && !micLeveller_->Ok()) || (systemLeveller_ && !systemLeveller_->Ok())) {
            return false;
        }
    }
    active_ = canceller_ || noise_ || micLeveller_ || systemLeveller_;
    if (!active_) {
        return true;
    }
    const size_t blockSamples = static_cast<size_t>(block_) * channels;
    // Each side's output starts one block of silence ahead: the stage's latency.
    micOut_.assign(blockSamples, 0.0f);
    systemOut_.assign(blockSamples, 0.0f);
    micBlock_.resize(blockSamples);
    systemBlock_.resize(blockSamples);
    echoBlock_.resize(canceller_ ? blockSamples : 0);
    micMono_.resize(static_cast<size_t>(block_));
    systemMono_.resize(static_cast<size_t>(block_));
    cancelled_.resize(static_cast<size_t>(block_));
    reference_.resize(static_cast<size_t>(block_));
    return true;
}

void CallCleanup::Release() {
    active_ = false;
    canceller_.reset();
    finder_.reset();
    hum_.reset();
    noise_.reset();
    micLeveller_.reset();
    systemLeveller_.reset();
    micIn_.clear();
    systemIn_.clear();
    echoIn_.clear();
    micOut_.clear();
    systemOut_.clear();
    referenceRing_.clear();
    ringPos_ = 0;
}

int CallCleanup::EchoDelayMs() const {
    return finder_ && finder_->DelayMs() ? *finder_->DelayMs() : -1;
}

void CallCleanup::Process(int16_t* microphone, int16_t* system, int frames,
                          const int16_t* reference) {
    if (!active_ || frames <= 0) {
        return;
    }
    const size_t count = static_cast<size_t>(frames) * channels_;
    AppendSamples(micIn_, microphone, count);
    AppendSamples(systemIn_, system, count);
    if (canceller_) {
        AppendSamples(echoIn_, reference != nullptr ? reference : system, count);
    }
    const size_t blockSamples = static_cast<size_t>(block_) * channels_;
    while (micIn_.size() >= blockSamples) {
        std::copy_n(micIn_.begin(), blockSamples, micBlock_.begin());
        std::copy_n(systemIn_.begin(), blockSamples, systemBlock_.begin());
        micIn_.erase(micIn_.begin(), micIn_.begin() + static_cast<long>(blockSamples));
        systemIn_.erase(systemIn_.begin(), systemIn_.begin() + static_cast<long>(blockSamples));
        if (canceller_) {
            std::copy_n(echoIn_.begin(), blockSamples, echoBlock_.begin());
            echoIn_.erase(echoIn_.begin(), echoIn_.begin() + static_cast<long>(blockSamples));
        }
        ProcessBlock();
        micOut_.insert(micOut_.end(), micBlock_.begin(), micBlock_.end());
        systemOut_.insert(systemOut_.end(), systemBlock_.begin(), systemBlock_.end());
    }
    // The first block of silence keeps enough processed samples for every span.
    if (microphone != nullptr) {
        TakeSamples(micOut_, microphone, count);
    } else {
        micOut_.erase(micOut_.begin(), micOut_.begin() + static_cast<long>(count));
    }
    if (system != nullptr && system_) {
        TakeSamples(systemOut_, system, count);
    } else {
        systemOut_.erase(systemOut_.begin(), systemOut_.begin() + static_cast<long>(count));
    }
}

void CallCleanup::Flush(int16_t* microphone, int16_t* system) {
    const int frames = HeldFrames();
    if (frames <= 0) {
        return;
    }
    // Silence after the end pushes the held block out.
    const size_t count = static_cast<size_t>(frames) * channels_;
    if (microphone != nullptr) {
        std::fill_n(microphone, count, int16_t{0});
    }
    if (system != nullptr) {
        std::fill_n(system, count, int16_t{0});
    }
    Process(microphone, system, frames);
}

void CallCleanup::ProcessBlock() {
    if (microphone_ && (canceller_ || noise_)) {
        DownMix(micBlock_.data(), block_, channels_, micMono_.data());
        CleanMicrophone(micMono_.data());
        for (int i = 0; i < block_; ++i) {
            for (int c = 0; c < channels_; ++c) {
                micBlock_[static_cast<size_t>(i * channels_ + c)] =
                    micMono_[static_cast<size_t>(i)];
            }
        }
    }
    if (micLeveller_) {
        micLeveller_->Process(micBlock_.data(), block_);
    }
    if (systemLeveller_) {
        systemLeveller_->Process(systemBlock_.data(), block_);
    }
}

void CallCleanup::CleanMicrophone(float* mono) {
    if (canceller_) {
        DownMix(echoBlock_.data(), block_, channels_, systemMono_.data());
        finder_->Push(mono, systemMono_.data(), block_);
        // The reference is the system sound placed shortly before where the echo was found,
        // so the canceller's filter covers the room's response from its start.
        const size_t ring = referenceRing_.size();
        for (int i = 0; i < block_; ++i) {
            referenceRing_[(ringPos_ + static_cast<size_t>(i)) % ring] =
                systemMono_[static_cast<size_t>(i)];
        }
        const int delayMs = EchoDelayMs();
        const size_t lag = delayMs > kReferenceLeadMs
                               ? static_cast<size_t>(rate_) * (delayMs - kReferenceLeadMs) / 1000
                               : 0;
        for (int i = 0; i < block_; ++i) {
            reference_[static_cast<size_t>(i)] =
                referenceRing_[(ringPos_ + ring + static_cast<size_t>(i) - lag) % ring];
        }
        ringPos_ = (ringPos_ + static_cast<size_t>(block_)) % ring;
        canceller_->AnalyzeReference(reference_.data());
        std::copy_n(mono, block_, cancelled_.begin());
        canceller_->ProcessMicrophone(cancelled_.data());
        // Only where the microphone carries the system sound's echo is its sound replaced:
        // a headset's microphone comes out as it went in.
        if (delayMs >= 0) {
            std::copy_n(cancelled_.begin(), block_, mono);
        }
    }
    if (noise_) {
        hum_->Process(mono, block_);
        noise_->Process(mono);
    }
}
