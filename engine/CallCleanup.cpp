#include "engine/CallCleanup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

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
        referenceRing_.assign(static_cast<size_t>(sampleRate) *
                                  (EchoDelayFinder::kMaxDelayMs + kReplayMs + 100) / 1000,
                              0.0f);
        micRing_.assign(static_cast<size_t>(block_) * static_cast<size_t>(kReplayMs / 10), 0.0f);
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
    micRing_.clear();
    micRingPos_ = 0;
    blocksSeen_ = 0;
    cancellingAtMs_.reset();
    echoDelayFrames_ = 0.0;
    referenceLag_ = 0.0;
}

int CallCleanup::EchoDelayMs() const {
    return cancellingAtMs_ ? static_cast<int>(echoDelayFrames_ * 1000.0 / rate_) : -1;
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

void CallCleanup::PlaceReference(size_t blocksAgo, double lag, float* reference) const {
    // Windowed-sinc interpolation between the ring's samples, for a lag with a fraction (the
    // canceller can take out no more of the echo than the reference matches it, up to the top
    // of the voice's band: a short polynomial would blur its upper octaves and leave them in).
    const size_t ring = referenceRing_.size();
    const auto whole = static_cast<size_t>(std::floor(lag));
    const double t = lag - static_cast<double>(whole);
    const size_t back = blocksAgo * static_cast<size_t>(block_) + whole;
    // The wanted instant lies t behind the sample `whole` frames back; tap j reads the sample j
    // frames after that one, at a distance of j + t from the instant.
    std::array<float, 2 * kInterpolationHalfWidth> taps{};
    double sum = 0.0;
    for (int j = -kInterpolationHalfWidth + 1; j <= kInterpolationHalfWidth; ++j) {
        const double d = j + t;
        const double sinc =
            std::fabs(d) < 1e-9 ? 1.0 : std::sin(std::numbers::pi * d) / (std::numbers::pi * d);
        const double x = d / kInterpolationHalfWidth; // -1..1 across the window
        const double window = 0.42 + 0.5 * std::cos(std::numbers::pi * x) +
                              0.08 * std::cos(2.0 * std::numbers::pi * x);
        const double weight = std::fabs(x) < 1.0 ? sinc * window : 0.0;
        taps[static_cast<size_t>(j + kInterpolationHalfWidth - 1)] = static_cast<float>(weight);
        sum += weight;
    }
    for (float& tap : taps) {
        tap = static_cast<float>(tap / sum);
    }
    for (int n = 0; n < block_; ++n) {
        // The sample `whole` frames behind block sample n, and the taps around it.
        const size_t first = (ringPos_ + 2 * ring + static_cast<size_t>(n) - back -
                              static_cast<size_t>(kInterpolationHalfWidth - 1)) %
                             ring;
        float value = 0.0f;
        for (size_t tap = 0; tap < taps.size(); ++tap) {
            value += taps[tap] * referenceRing_[(first + tap) % ring];
        }
        reference[n] = value;
    }
}

double CallCleanup::ReferenceLag(double echoDelayFrames) const {
    // Far enough behind that the interpolation's taps ahead of the lag are already there.
    return std::max(static_cast<double>(kInterpolationHalfWidth),
                    echoDelayFrames - rate_ * kReferenceLeadMs / 1000.0);
}

void CallCleanup::StartCanceller(double lag) {
    std::unique_ptr<EchoCanceller> fresh = MakeEchoCanceller(rate_);
    if (!fresh) {
        return; // the one made at the start goes on
    }
    canceller_ = std::move(fresh);
    // The kept past before the current block, oldest first, with the reference where the echo
    // was found: the canceller learns the room from the talk that revealed the echo, and takes
    // it out from here on.
    const size_t kept = std::min(blocksSeen_, micRing_.size() / static_cast<size_t>(block_));
    std::vector<float> mic(static_cast<size_t>(block_));
    const size_t micRing = micRing_.size();
    for (int pass = 0; pass < kReplayPasses; ++pass) {
        for (size_t ago = kept; ago >= 2; --ago) {
            PlaceReference(ago, lag, reference_.data());
            const size_t from =
                (micRingPos_ + micRing - ago * static_cast<size_t>(block_)) % micRing;
            std::copy_n(micRing_.begin() + static_cast<long>(from), block_, mic.begin());
            canceller_->AnalyzeReference(reference_.data());
            canceller_->ProcessMicrophone(mic.data());
        }
    }
}

size_t CallCleanup::RefineWindowFrames() const {
    return std::min(
        {static_cast<size_t>(rate_), blocksSeen_ * static_cast<size_t>(block_), micRing_.size()});
}

CallCleanup::EchoPeak CallCleanup::RefineDelay(double roughMs, double reachMs) const {
    // The microphone against the system sound at full rate over the last second, at every
    // delay within `reachMs` of the rough one: the room's direct path stands out there, and a
    // parabola through the best delay and its neighbours places it between samples.
    const auto rough = static_cast<long>(std::lround(roughMs * rate_ / 1000.0));
    const auto reach = static_cast<long>(std::lround(reachMs * rate_ / 1000.0));
    const size_t ring = referenceRing_.size();
    const size_t micRing = micRing_.size();
    const size_t window = RefineWindowFrames();
    const auto matchAt = [&](long delay) {
        if (delay < 0 || static_cast<size_t>(delay) + window >= ring) {
            return 0.0;
        }
        double cross = 0.0;
        double energy = 0.0;
        for (size_t age = 0; age < window; ++age) {
            const float mic = micRing_[(micRingPos_ + micRing - 1 - age) % micRing];
            const float sys =
                referenceRing_[(ringPos_ + ring - 1 - age - static_cast<size_t>(delay)) % ring];
            cross += static_cast<double>(mic) * sys;
            energy += static_cast<double>(sys) * sys;
        }
        return energy > 0.0 ? cross / std::sqrt(energy) : 0.0;
    };
    long best = std::max(0L, rough);
    double bestValue = 0.0;
    for (long delay = std::max(0L, rough - reach); delay <= rough + reach; ++delay) {
        const double value = matchAt(delay);
        if (value > bestValue) {
            bestValue = value;
            best = delay;
        }
    }
    double frames = static_cast<double>(best);
    if (bestValue > 0.0 && best > 0) {
        const double before = matchAt(best - 1);
        const double after = matchAt(best + 1);
        const double curve = before - 2.0 * bestValue + after;
        if (curve < 0.0) {
            frames += std::clamp(0.5 * (before - after) / curve, -0.5, 0.5);
        }
    }
    return EchoPeak{frames, bestValue};
}

void CallCleanup::CleanMicrophone(float* mono) {
    if (canceller_) {
        DownMix(echoBlock_.data(), block_, channels_, systemMono_.data());
        finder_->Push(mono, systemMono_.data(), block_);
        const size_t ring = referenceRing_.size();
        for (int i = 0; i < block_; ++i) {
            referenceRing_[(ringPos_ + static_cast<size_t>(i)) % ring] =
                systemMono_[static_cast<size_t>(i)];
        }
        std::copy_n(mono, block_, micRing_.begin() + static_cast<long>(micRingPos_));
        ringPos_ = (ringPos_ + static_cast<size_t>(block_)) % ring;
        micRingPos_ = (micRingPos_ + static_cast<size_t>(block_)) % micRing_.size();
        ++blocksSeen_;
        // The reference is the system sound placed shortly before where the echo was found,
        // so the canceller's filter covers the room's response from its start. The streams
        // keep the echo a fixed number of frames late (the engine aligns them, and starts the
        // stage afresh when a stream moves), so once found the delay stays: the finder's later
        // wandering over double talk or a talker's repetitions would only throw a working
        // model away.
        const std::optional<double> foundMs = finder_->PreciseDelayMs();
        if (foundMs && !cancellingAtMs_) {
            cancellingAtMs_ = foundMs;
            echoDelayFrames_ = RefineDelay(*foundMs).frames;
            StartCanceller(ReferenceLag(echoDelayFrames_));
        }
        if (cancellingAtMs_) {
            referenceLag_ = ReferenceLag(echoDelayFrames_);
        }
        // Only where the microphone carries the system sound's echo is its sound replaced:
        // a headset's microphone comes out as it went in. Until then the canceller waits.
        if (cancellingAtMs_) {
            PlaceReference(1, referenceLag_, reference_.data());
            canceller_->AnalyzeReference(reference_.data());
            canceller_->ProcessMicrophone(mono);
        }
    }
    if (noise_) {
        hum_->Process(mono, block_);
        noise_->Process(mono);
    }
}
